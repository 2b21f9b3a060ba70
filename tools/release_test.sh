#!/usr/bin/env bash
# The cases of the release machine (tools/buildinfo.sh): which machines
# tools/downloads refuses, naming what, and what BUILDINFO and its pins
# say of the packages.  Each case is a machine of its own for apt and dpkg,
# through the variables they read themselves (APT_CONFIG, DPKG_ADMINDIR):
# a repository in a scratch folder with the suites of Debian's release
# (their Release files and package lists, no package itself), apt's
# sources naming some of them, its lists read from there, and dpkg's
# status of the installed packages.  Nothing of this machine's apt or dpkg
# is read or changed, and nothing is fetched.  tools/downloads runs in a
# copy of tools/ alone, so that a machine it did not refuse stops it
# before a build, for want of the checkout.  Run from anywhere; .ci/style
# runs it.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
. tools/builds.sh
. tools/buildinfo.sh
export LC_ALL=C
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
native=$(dpkg --print-architecture)
release=$DEBIAN_RELEASE
mkdir -p "$scratch/tree"
cp -R tools "$scratch/tree/"

# package NAME VERSION [ARCH]: a package's stanza, of this machine's
# architecture unless ARCH is given.
package() {
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: M <m@example.org>\nDescription: d\n' \
    "$1" "$2" "${3:-$native}"
}

# suite SUITE CODENAME ORIGIN STANZA...: the suite SUITE of the
# repository, with its packages, as its Release file names it.
suite() {
  local folder=$scratch/repo/dists/$1 codename=$2 origin=$3
  shift 3
  mkdir -p "$folder/main/binary-$native"
  for stanza in "$@"; do printf '%s\nFilename: pool/x.deb\nSize: 1\n\n' "$stanza"; done \
    >"$folder/main/binary-$native/Packages"
  {
    printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\n' "$origin" "$origin" "${folder##*/}" "$codename"
    printf 'Date: Tue, 20 May 2025 08:00:00 UTC\nArchitectures: %s\nComponents: main\nSHA256:\n' "$native"
    printf ' %s %s main/binary-%s/Packages\n' "$(sha256sum <"$folder/main/binary-$native/Packages" | cut -d' ' -f1)" \
      "$(stat -c %s "$folder/main/binary-$native/Packages")" "$native"
  } >"$folder/Release"
}
clang=clang-$LLVM_MAJOR
suite "$release" "$release" Debian "$(package libc6-dev 2.36-9+deb12u14)" "$(package "$clang" "1:19.1.7-3~deb12u1")" \
  "$(package binutils 2.40-2)" "$(package vim 2:9.0.1378-2)" "$(package mingw-w64-i686-dev 10.0.0-3 all)"
suite "$release-security" "$release-security" Debian "$(package libc6-dev 2.36-9+deb12u15)" \
  "$(package vim 2:9.0.1378-2+deb12u2)"
suite "$release-updates" "$release-updates" Debian "$(package tzdata 2025b-0+deb12u1 all)"
# A suite of another origin that takes the security suite's name is not
# the release's.
suite other "$release-security" Other "$(package binutils 2.41-6)"

# machine NAME SUITES INSTALLED: the machine NAME, whose apt lists the
# suites SUITES (main, the release's own, security, updates, other) and
# whose dpkg has the packages INSTALLED (NAME[:ARCH]=VERSION words, of this
# machine's architecture unless ARCH is given).
machine() {
  local root=$scratch/$1 name package
  mkdir -p "$root/parts" "$root/sources.list.d" "$root/preferences.d" "$root/state/lists/partial" \
    "$root/cache/archives/partial" "$root/dpkg/info" "$root/dpkg/updates"
  for name in $2; do
    case $name in main) name=$release ;; other) ;; *) name=$release-$name ;; esac
    echo "deb [trusted=yes] file:$scratch/repo $name main"
  done >"$root/sources.list"
  for name in $3; do
    package=${name%%=*}
    printf 'Package: %s\nStatus: install ok installed\nArchitecture: %s\nVersion: %s\n' "${package%%:*}" \
      "$(if [ "$package" != "${package#*:}" ]; then echo "${package#*:}"; else echo "$native"; fi)" "${name#*=}"
    printf 'Maintainer: M <m@example.org>\nDescription: d\n\n'
  done >"$root/dpkg/status"
  cat >"$root/apt.conf" <<EOF
Dir::Etc::main "$root/apt.conf.main";
Dir::Etc::parts "$root/parts";
Dir::Etc::sourcelist "$root/sources.list";
Dir::Etc::sourceparts "$root/sources.list.d";
Dir::Etc::preferences "$root/preferences";
Dir::Etc::preferencesparts "$root/preferences.d";
Dir::State "$root/state";
Dir::State::status "$root/dpkg/status";
Dir::Cache "$root/cache";
APT::Architecture "$native";
APT::Architectures { "$native"; };
APT::Sandbox::User "$(id -un)";
EOF
  APT_CONFIG=$root/apt.conf apt-get -qq update >"$root/update.log" 2>&1 || { cat "$root/update.log" >&2; exit 1; }
}

up_to_date="libc6-dev=2.36-9+deb12u15 $clang=1:19.1.7-3~deb12u1 binutils=2.40-2 mingw-w64-i686-dev:all=10.0.0-3"
machine fresh main "libc6-dev=2.36-9+deb12u14 $clang=1:19.1.7-3~deb12u1 binutils=2.40-2"
machine held "main security updates" "libc6-dev=2.36-9+deb12u14 $clang=1:19.1.7-3~deb12u1 binutils=2.40-2"
machine current "main security updates other" "$up_to_date vim=2:9.0.1378-2"
machine foreign "main security updates" "libc6-dev=2.36-9+deb12u15 binutils=2.40-2+local1 libc6-dbg=2.36-9+deb12u15"
machine other "main updates other" "$up_to_date"

failed=0
# check NAME WHAT GOT EXPECTED: the case NAME (WHAT it shows) holds when
# GOT is EXPECTED.
check() {
  if [ "$3" = "$4" ]; then
    echo "release: ok: $1: $2"
  else
    echo "release: FAILED: $1: $2; got:" >&2
    sed 's/^/  /' <<<"$3" >&2
    echo "expected:" >&2
    sed 's/^/  /' <<<"$4" >&2
    failed=1
  fi
}
# on NAME COMMAND...: COMMAND run on the machine NAME.
on() {
  local root=$scratch/$1
  shift
  APT_CONFIG=$root/apt.conf DPKG_ADMINDIR=$root/dpkg "$@"
}
# downloads NAME ARG...: the status and the lines of tools/downloads on the
# machine NAME, with nothing built: it runs in the copy of tools/, where no
# git checkout gives it the time of the archives.
downloads() {
  local status=0 out
  out=$(cd "$scratch/tree" && on "$1" env -u SOURCE_DATE_EPOCH GIT_CEILING_DIRECTORIES="$scratch" \
    bash tools/downloads "${@:2}" 2>&1) || status=$?
  [ ! -e "$scratch/tree/build" ] || echo "built in $scratch/tree/build"
  echo "status $status"
  grep '^downloads:   \|so it makes none\|^downloads: not a release' <<<"$out" || true
}

missing="apt has no lists of Debian's $release-%s main for $native: add the suite to apt's sources and run apt-get update"
# shellcheck disable=SC2059 # the format above
check fresh "the release's suite alone: both others named, nothing built" "$(downloads fresh)" "status 1
downloads:   $(printf "$missing" security)
downloads:   $(printf "$missing" updates)
downloads: so it makes none; bring the machine up to date (doc/downloads.md: \"The release machine\")"
check held "a package behind the security suite: named with both versions" "$(downloads held)" "status 1
downloads:   libc6-dev 2.36-9+deb12u14 is installed, where $release-security has 2.36-9+deb12u15
downloads: so it makes none; bring the machine up to date (doc/downloads.md: \"The release machine\")"
# shellcheck disable=SC2059 # the format above
check other "a suite of that name from another origin: not the release's" "$(on other release_problems)" \
  "$(printf "$missing" security)
libc6-dev 2.36-9+deb12u15 is installed, where $release has 2.36-9+deb12u14"
check current "up to date, a package of no download behind: no reason" "$(on current release_problems)" ""
check foreign "a version of another source, a package of no suite: both named" "$(on foreign release_problems)" \
  "binutils 2.40-2+local1 is installed, where $release has 2.40-2
libc6-dbg 2.36-9+deb12u15 is installed, and none of the suites of $release has libc6-dbg"
# Not a release: named, and on it goes (to the checks of its tools or of
# the checkout, which stop it here).
# shellcheck disable=SC2059 # the format above
check "fresh --not-a-release" "the reasons named, and no refusal" "$(downloads fresh --not-a-release | sed 1d)" \
  "downloads: not a release (--not-a-release); a release would be refused here:
downloads:   $(printf "$missing" security)
downloads:   $(printf "$missing" updates)"

# BUILDINFO's lines of the packages: each installed one with its version,
# its architecture and the suites that hold that version; and the pins of
# a BUILDINFO on a machine whose lists hold some of its versions.
check "current BUILDINFO" "every installed package, with the suites of its version" \
  "$(on current buildinfo_packages | sed "s|file:$scratch/repo|REPO|")" \
  "suite REPO $release main 20250520T080000Z
suite REPO $release-security main 20250520T080000Z
suite REPO $release-updates main 20250520T080000Z
suite REPO other main 20250520T080000Z
package binutils 2.40-2 $native $release
package $clang 1:19.1.7-3~deb12u1 $native $release
package libc6-dev 2.36-9+deb12u15 $native $release-security
package mingw-w64-i686-dev 10.0.0-3 all $release
package vim 2:9.0.1378-2 $native $release"
on current buildinfo_packages >"$scratch/BUILDINFO"
echo "package gone 1.0 $native -" >>"$scratch/BUILDINFO"
check "fresh pins" "the versions its lists hold, for apt-get install; the others named" \
  "$(on fresh bash tools/buildinfo.sh pins "$scratch/BUILDINFO" 2>"$scratch/pins.err"; cat "$scratch/pins.err")" \
  "binutils=2.40-2
$clang=1:19.1.7-3~deb12u1
mingw-w64-i686-dev=10.0.0-3
vim=2:9.0.1378-2
buildinfo: these versions are in none of the suites apt lists; they stay at what apt installs unless they come from snapshot.debian.org: libc6-dev=2.36-9+deb12u15 gone=1.0"
exit "$failed"
