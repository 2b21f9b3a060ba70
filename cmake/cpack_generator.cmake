# Settings of one package generator, read by cpack for each of them.

# The .deb installs under the prefix the program was built for, where the
# program looks for its interpreter when it cannot tell its own folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  include(${CMAKE_CURRENT_LIST_DIR}/deb_tools.cmake)
  set(CPACK_PACKAGING_INSTALL_PREFIX "${CPACK_APSOLUTNA_INSTALL_PREFIX}")
endif()
