# The fields of debian/copyright (the program's copyright, in the form
# Debian reads) that the Windows files show (the version
# resource and COPYRIGHT.txt), read here once:
#   apsolutna_holder   the holder, as "2026 Tevro Lindal"
#   apsolutna_contact  the contact, a name and an address
#   apsolutna_licence  the licence text, a list of its lines
set(apsolutna_copyright_file ${PROJECT_SOURCE_DIR}/debian/copyright)
set_property(DIRECTORY APPEND PROPERTY
  CMAKE_CONFIGURE_DEPENDS ${apsolutna_copyright_file})
file(STRINGS ${apsolutna_copyright_file} apsolutna_holder
  REGEX "^Copyright: " LIMIT_COUNT 1)
if(NOT apsolutna_holder)
  message(FATAL_ERROR "debian/copyright has no Copyright: line")
endif()
file(STRINGS ${apsolutna_copyright_file} apsolutna_contact
  REGEX "^Upstream-Contact: " LIMIT_COUNT 1)
file(STRINGS ${apsolutna_copyright_file} apsolutna_licence REGEX "^ ")
string(REGEX REPLACE "^Copyright: *" "" apsolutna_holder "${apsolutna_holder}")
string(REGEX REPLACE "^Upstream-Contact: *" "" apsolutna_contact "${apsolutna_contact}")
# The lines of the field without their blank, a lone "." an empty line.
list(TRANSFORM apsolutna_licence REPLACE "^ (\\.$)?" "")
