# The host's clang of tools/versions.env (clang-<LLVM_MAJOR>, clang++-<LLVM_MAJOR>)
# as the compilers, for the fuzz preset and, through linux-cross.cmake, the
# builds for other processors:
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/clang.cmake
# Compilers named on the command line are kept.
include(${CMAKE_CURRENT_LIST_DIR}/versions.cmake)
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER clang-${APSOLUTNA_LLVM_MAJOR})
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER clang++-${APSOLUTNA_LLVM_MAJOR})
endif()
