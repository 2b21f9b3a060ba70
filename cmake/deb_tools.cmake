# Stops when a tool cpack needs for a right .deb is missing: without
# dpkg-shlibdeps it writes a package with no Depends line, one that installs
# where the program cannot start; without file it cannot tell the programs.
# Read at configure time of a build that makes the .deb and by cpack itself,
# whose old default policies would take a file one may not run for a program.
cmake_policy(PUSH)
cmake_policy(SET CMP0109 NEW)
find_program(APSOLUTNA_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(APSOLUTNA_FILE file)
cmake_policy(POP)
if(NOT APSOLUTNA_DPKG_SHLIBDEPS OR NOT APSOLUTNA_FILE)
  message(FATAL_ERROR "The .deb needs dpkg-shlibdeps and file: install the packages "
                      "dpkg-dev and file (apt-get install dpkg-dev file).")
endif()
