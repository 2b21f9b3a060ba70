# Build with zig (the version of tools/versions.env) as the C and C++
# compiler (zig cc, zig c++), with zig's own C and C++ libraries, for a Linux
# or macOS target that zig names:
#   cmake -S . -B build/musl -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake \
#         -DAPSOLUTNA_ZIG_TARGET=x86_64-linux-musl
# zig is taken from PATH unless named with -DAPSOLUTNA_ZIG=<path to zig>.
# CI builds the zig targets of tools/targets.tsv.  zig links
# programs for musl statically: they need nothing of the target system but
# its kernel.  ZIG_GLOBAL_CACHE_DIR and ZIG_LOCAL_CACHE_DIR, where set at
# configure time, hold for the build as well.
set(APSOLUTNA_ZIG_TARGET "$ENV{APSOLUTNA_ZIG_TARGET}" CACHE STRING
    "zig's name of the target, such as x86_64-linux-musl or aarch64-macos")
if(NOT APSOLUTNA_ZIG_TARGET)
  message(FATAL_ERROR "Name the target: -DAPSOLUTNA_ZIG_TARGET=<target>, such as x86_64-linux-musl")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/versions.cmake)
if(NOT APSOLUTNA_ZIG AND DEFINED ENV{APSOLUTNA_ZIG})
  set(APSOLUTNA_ZIG "$ENV{APSOLUTNA_ZIG}" CACHE FILEPATH "The zig ${APSOLUTNA_ZIG_VERSION} program" FORCE)
endif()
find_program(APSOLUTNA_ZIG zig DOC "The zig ${APSOLUTNA_ZIG_VERSION} program")
if(NOT APSOLUTNA_ZIG OR NOT EXISTS "${APSOLUTNA_ZIG}")
  message(FATAL_ERROR "zig was not found: put zig ${APSOLUTNA_ZIG_VERSION} on PATH or name it with -DAPSOLUTNA_ZIG=<path to zig>")
endif()
# The checks that configure compiles in projects of their own see both too.
set(ENV{APSOLUTNA_ZIG_TARGET} "${APSOLUTNA_ZIG_TARGET}")
set(ENV{APSOLUTNA_ZIG} "${APSOLUTNA_ZIG}")

# The system and processor from the target's first two parts.
string(REPLACE "-" ";" apsolutna_zig_parts "${APSOLUTNA_ZIG_TARGET}")
list(GET apsolutna_zig_parts 0 CMAKE_SYSTEM_PROCESSOR)
list(LENGTH apsolutna_zig_parts apsolutna_zig_length)
if(apsolutna_zig_length GREATER 1)
  list(GET apsolutna_zig_parts 1 apsolutna_zig_os)
endif()
if(apsolutna_zig_os STREQUAL "linux")
  set(CMAKE_SYSTEM_NAME Linux)
elseif(apsolutna_zig_os MATCHES "^macos")
  set(CMAKE_SYSTEM_NAME Darwin)
  # What macOS calls the 64-bit ARM processor.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CMAKE_SYSTEM_PROCESSOR arm64)
  endif()
else()
  message(FATAL_ERROR "cmake/zig.cmake builds for Linux and macOS: name a target such as x86_64-linux-musl or aarch64-macos")
endif()

# zig's caches: where the environment names them at configure time, the build
# uses them too, and so do the re-runs of configure that it starts.
set(apsolutna_zig_env "")
foreach(name IN ITEMS ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR)
  set(APSOLUTNA_${name} "" CACHE PATH "${name} for the build; empty for zig's own")
  if(DEFINED ENV{${name}})
    set_property(CACHE APSOLUTNA_${name} PROPERTY VALUE "$ENV{${name}}")
  endif()
  if(APSOLUTNA_${name})
    string(APPEND apsolutna_zig_env "${name}='${APSOLUTNA_${name}}'\nexport ${name}\n")
  endif()
endforeach()

# CMake runs one program for each tool: small scripts in the build tree that
# hand their arguments to zig, with the target and the caches.
# CMake's own checks of the C++ compiler link programs that use nothing of
# the C++ library, and zig would build its whole C++ library for them, in
# the debug form that no build here uses: a minute of one processor for
# each target.  They link without it, and without the checks of undefined
# behaviour that zig adds to a debug build, whose handlers it holds.
set(apsolutna_zig_tools "${CMAKE_BINARY_DIR}/zig-tools")
foreach(tool IN ITEMS cc c++ ar ranlib)
  set(apsolutna_zig_checks "")
  if(tool MATCHES "^c")
    set(apsolutna_zig_command "${tool} -target ${APSOLUTNA_ZIG_TARGET}")
  else()
    set(apsolutna_zig_command "${tool}")
  endif()
  if(tool STREQUAL "c++")
    set(apsolutna_zig_checks "case \"$*\" in
  *CMakeCXXCompilerId.cpp* | *CMakeCXXCompilerABI.cpp*) set -- -nostdlib++ -fno-sanitize=undefined \"$@\" ;;
esac
")
  endif()
  file(CONFIGURE OUTPUT "${apsolutna_zig_tools}/${tool}" CONTENT
"#!/bin/sh
# zig ${apsolutna_zig_command}, written by cmake/zig.cmake.
${apsolutna_zig_env}${apsolutna_zig_checks}exec '${APSOLUTNA_ZIG}' ${apsolutna_zig_command} \"$@\"
" @ONLY)
  file(CHMOD "${apsolutna_zig_tools}/${tool}" PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER "${apsolutna_zig_tools}/cc")
set(CMAKE_CXX_COMPILER "${apsolutna_zig_tools}/c++")
set(CMAKE_AR "${apsolutna_zig_tools}/ar" CACHE FILEPATH "zig ar")
set(CMAKE_RANLIB "${apsolutna_zig_tools}/ranlib" CACHE FILEPATH "zig ranlib")

if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  # zig leaves a debug map in a macOS program, symbol entries that name each
  # object file with its folder, and derives the program's UUID from all of
  # it.  Without debug information and with the symbols stripped at the link,
  # a release program is the same bytes from any build folder, and the link
  # still signs it.
  set(CMAKE_C_FLAGS_RELEASE_INIT -g0)
  set(CMAKE_CXX_FLAGS_RELEASE_INIT -g0)
  set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)
  # zig's Mach-O linker hashes the program in as many chunks as it has
  # threads, one for each processor it may use, and the UUID is the hash of
  # those hashes: the link runs on one processor, so that the UUID is the
  # same on every machine.
  file(CONFIGURE OUTPUT "${apsolutna_zig_tools}/one-processor" CONTENT
"#!/bin/sh
# Runs the command on the first processor this one may use, written by
# cmake/zig.cmake; as it is where taskset is missing.
cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: *//; s/[-,].*//')
if [ -n \"$cpu\" ]; then
  exec taskset -c \"$cpu\" \"$@\"
fi
exec \"$@\"
" @ONLY)
  file(CHMOD "${apsolutna_zig_tools}/one-processor" PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_LINKER_LAUNCHER "${apsolutna_zig_tools}/one-processor")
  set(CMAKE_CXX_LINKER_LAUNCHER "${apsolutna_zig_tools}/one-processor")
  # CMake looks at a macOS compiler with "-v -Wl,-v", and zig's linker for
  # macOS refuses -v: the compiler alone is asked, after CMake's own rules.
  file(CONFIGURE OUTPUT "${apsolutna_zig_tools}/rules.cmake" CONTENT
"set(CMAKE_C_VERBOSE_FLAG -v)
set(CMAKE_CXX_VERBOSE_FLAG -v)
" @ONLY)
  set(CMAKE_USER_MAKE_RULES_OVERRIDE "${apsolutna_zig_tools}/rules.cmake")
  # CMake wants install_name_tool for macOS, which zig has not.  Nothing here
  # has an install name to change (no shared libraries, no run paths): one
  # that is asked to says so and fails.
  file(CONFIGURE OUTPUT "${apsolutna_zig_tools}/install_name_tool" CONTENT
"#!/bin/sh
echo \"install_name_tool: not part of zig; cmake/zig.cmake builds no shared libraries\" >&2
exit 1
" @ONLY)
  file(CHMOD "${apsolutna_zig_tools}/install_name_tool" PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_INSTALL_NAME_TOOL "${apsolutna_zig_tools}/install_name_tool" CACHE FILEPATH
      "install_name_tool (none with zig)")
endif()

# The host's libraries and headers are not for the target: find_library and
# find_path look only under a root that holds nothing.  Packages are looked
# up on the host too, for the header-only ones.
set(CMAKE_FIND_ROOT_PATH "${apsolutna_zig_tools}/root")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
