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
#   libc6 ARCH VERSION         the libc6 of each other Debian architecture
#                              whose symbols file gave its .deb's Depends
#                              (tools/packages fetches it into build/libc6)
# The packages come from tools/buildinfo.py, which follows what the command
# runs; nothing here depends on the time or the folder it runs in.

# The tools the command runs other than through its build folders' commands:
# CMake and cpack; tar and gzip, which pack the archives; llvm-lipo, which
# joins the macOS programs; file and dpkg-shlibdeps, which cpack runs for the
# .deb's Depends; objdump, dpkg-query and gcc (for the machine's triplet),
# which dpkg-shlibdeps runs; and for tools/packages dpkg-architecture
# (each architecture's library folder), dpkg-deb, which unpacks each
# architecture's libc6 and reads its version, and rpmbuild, which packs the
# .rpm files.  apt-get, which fetches those libc6 packages, decides no byte
# itself (NOT_SHAPING in tools/buildinfo.py): the libc6 lines name what it
# fetched.
buildinfo_tools=(cmake cpack tar gzip "llvm-lipo-$LLVM_MAJOR" file dpkg-shlibdeps objdump dpkg-query gcc
  dpkg-architecture dpkg-deb rpmbuild)

# buildinfo_packages: the suite and package lines, and on standard error a
# warning that names the packages not at their candidate version.  Before
# the build it knows the tools and the build folders already made.
buildinfo_packages() {
  local args=() tool target programs
  programs=$(IFS=,; echo "${download_programs[*]}")
  for tool in "${buildinfo_tools[@]}"; do args+=(--tool "$tool"); done
  args+=(--build build/package --build build/mingw-i686)
  for target in "${linux[@]}"; do args+=(--build "build/cross-$target=$programs"); done
  for target in "${macos[@]}"; do args+=(--build "build/zig-$target=$programs"); done
  # The packages' own builds (tools/packages): a .deb's, with the library
  # of its -dev package, for each other Debian architecture, and an .rpm's,
  # which rpmbuild makes in the source tree it unpacks there.
  for target in $(targets deb yes); do
    [ "$target" = amd64 ] || args+=(--build "build/deb-$target=$programs,numtext")
  done
  for target in $(targets rpm yes); do
    for folder in build/rpm-"$target"/apsolutna-*/build; do args+=(--build "$folder=$programs"); done
  done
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
  buildinfo_libc6
}

# buildinfo_libc6: the libc6 line of each other Debian architecture whose
# libc6 tools/packages unpacked in build/libc6 (it notes the package's path
# in build/libc6/ARCH.unpacked).
buildinfo_libc6() {
  local target deb
  for target in $(targets deb yes); do
    [ -f "build/libc6/$target.unpacked" ] || continue
    deb=$(cat "build/libc6/$target.unpacked")
    echo "libc6 $target $(dpkg-deb -f "$deb" Version)"
  done
}
