# shellcheck shell=bash disable=SC2154 # linux and macos are the sourcing script's
# Sourced by tools/downloads, after tools/builds.sh, with linux and macos
# set to its targets: BUILDINFO, what the downloads are made with
# (doc/downloads.md), one "KEY VALUE..." a line:
#   commit HASH [modified]     the commit ("modified": tracked files changed)
#   SOURCE_DATE_EPOCH SECONDS  the time inside the archives
#   debian RELEASE             /etc/debian_version
#   zig VERSION PACKAGE SHA512 zig, as tools/versions.env pins it
#   suite URI SUITE COMPONENT DATE
#                              each apt source that a package's version
#                              came from, with the Date of its Release file
#   package NAME VERSION SUITES
#                              each package whose files the downloads command
#                              runs or reads, with the suites that hold that
#                              version (- where none of apt's lists does)
# The packages come from tools/buildinfo.py, which follows what the command
# runs; nothing here depends on the time or the folder it runs in.

# The tools the command runs other than through its build folders' commands:
# CMake and cpack; tar and gzip, which pack the archives; llvm-lipo, which
# joins the macOS programs; file and dpkg-shlibdeps, which cpack runs for the
# .deb's Depends; objdump, dpkg-query and gcc (for the machine's triplet),
# which dpkg-shlibdeps runs.
buildinfo_tools=(cmake cpack tar gzip "llvm-lipo-$LLVM_MAJOR" file dpkg-shlibdeps objdump dpkg-query gcc)

# buildinfo_packages: the suite and package lines, and on standard error a
# warning that names the packages not at their candidate version.  Before
# the build it knows the tools and the build folders already made.
buildinfo_packages() {
  local args=() tool target programs=apsolutna,apsolutna_cmd,apsolutna_docs
  for tool in "${buildinfo_tools[@]}"; do args+=(--tool "$tool"); done
  args+=(--build build/package --build build/mingw-i686)
  for target in "${linux[@]}"; do args+=(--build "build/cross-$target=$programs"); done
  for target in "${macos[@]}"; do args+=(--build "build/zig-$target=$programs"); done
  python3 tools/buildinfo.py packages "${args[@]}"
}

buildinfo() {
  local commit
  commit=$(git rev-parse HEAD)
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then commit="$commit modified"; fi
  echo "commit $commit"
  echo "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
  echo "debian $(cat /etc/debian_version)"
  echo "zig $ZIG_VERSION $ZIG_NPM_PACKAGE $ZIG_SHA512"
  buildinfo_packages
}
