# Cross-build for Linux on another processor, with clang and Debian's cross
# libraries (libstdc++-<GCC major>-dev-<arch>-cross and binutils-<triple>):
#   cmake -S . -B build/arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake \
#         -DAPSOLUTNA_TARGET=aarch64-linux-gnu
# Any triple that clang and the cross libraries know will do; CI builds the
# cross targets of tools/targets.tsv (x86-64 and 32-bit x86 with this
# machine's own libraries and g++-multilib's).
set(APSOLUTNA_TARGET "$ENV{APSOLUTNA_TARGET}" CACHE STRING
    "Target triple of the cross-build, such as aarch64-linux-gnu")
if(NOT APSOLUTNA_TARGET)
  message(FATAL_ERROR "Name the target: -DAPSOLUTNA_TARGET=<triple>, such as aarch64-linux-gnu")
endif()
# The checks that configure compiles in projects of their own see it too.
set(ENV{APSOLUTNA_TARGET} "${APSOLUTNA_TARGET}")

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${APSOLUTNA_TARGET}")

# The clang of tools/versions.env unless another clang is named
# (-DCMAKE_CXX_COMPILER=clang++-16).
include(${CMAKE_CURRENT_LIST_DIR}/clang.cmake)
set(CMAKE_C_COMPILER_TARGET ${APSOLUTNA_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${APSOLUTNA_TARGET})

# Linked statically, the programs need nothing of the target system but its
# kernel, and run under qemu-user with no target libraries installed.
# APSOLUTNA_CROSS_LIBC=shared links the target's C library dynamically, as
# the target's own packages do (the .deb builds); the C++ runtime stays
# linked in (APSOLUTNA_STATIC_RUNTIME).
set(APSOLUTNA_CROSS_LIBC "$ENV{APSOLUTNA_CROSS_LIBC}" CACHE STRING
    "static (the default) or shared: how the programs link the C library")
set(ENV{APSOLUTNA_CROSS_LIBC} "${APSOLUTNA_CROSS_LIBC}")
if(NOT APSOLUTNA_CROSS_LIBC STREQUAL "shared")
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

# GNU strip of the target's binutils (cmake --install --strip): llvm-strip
# refuses these static programs.
find_program(APSOLUTNA_STRIP ${APSOLUTNA_TARGET}-strip)
if(APSOLUTNA_STRIP)
  set(CMAKE_STRIP "${APSOLUTNA_STRIP}" CACHE FILEPATH "GNU strip for the target" FORCE)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${APSOLUTNA_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
