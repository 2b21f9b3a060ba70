# shellcheck shell=bash
# What the downloads are made on and with (doc/downloads.md).  Sourced by
# tools/downloads, after tools/builds.sh:
#   release_problems  one line for each way this machine would make another
#                     release than an up-to-date machine of DEBIAN_RELEASE
#                     (tools/versions.env), nothing when it makes the same
#   buildinfo         BUILDINFO, one "KEY VALUE..." a line
# Run as `bash tools/buildinfo.sh pins BUILDINFO`, it prints NAME=VERSION
# for each package of BUILDINFO whose version apt's lists hold, for
# apt-get install, and names the others on standard error.
# apt and dpkg are asked as they are configured; APT_CONFIG and
# DPKG_ADMINDIR, which they read themselves, give them a machine of another
# (tools/release_test.sh).  Nothing here depends on the clock or the folder,
# nor on /proc (no process substitution): a fresh root runs it as well.

# apt_suites: each list of packages that apt's sources name, one a line,
# its fields separated by tabs: the site, the suite as the sources name it,
# the component, the architecture, and as its Release file says (- where
# apt has none) the code name, the origin and the date, in the form that
# snapshot.debian.org names a time.
apt_suites() {
  local site suite component arch codename origin key file release date
  # The Release file is the list's, its own name (the key) left out.
  apt-get indextargets 'Identifier: Packages' \
    --format $'$(SITE)\t$(RELEASE)\t$(COMPONENT)\t$(ARCHITECTURE)\t$(CODENAME)\t$(ORIGIN)\t$(METAKEY)\t$(FILENAME)' |
  while IFS=$'\t' read -r site suite component arch codename origin key file; do
    release=${file%_"${key//\//_}"*}
    date=-
    for release in "${release}_InRelease" "${release}_Release"; do
      if [ -f "$release" ]; then
        date=$(sed -n '/^Date: /{s///p;q}' "$release")
        if [ -n "$date" ]; then date=$(date -u -d "$date" +%Y%m%dT%H%M%SZ); else date=-; fi
        break
      fi
    done
    # A field that apt has not read shows as the name of the field.
    case $codename in '$('*) codename=- origin=- date=- ;; esac
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$site" "$suite" "$component" "$arch" "$codename" "$origin" "$date"
  done
}

# installed [PATTERN...]: the installed packages (those whose names match a
# PATTERN, as dpkg-query -W matches them), one "NAME ARCH VERSION" a line.
installed() {
  { dpkg-query -W -f '${db:Status-Status}\t${Package}\t${Architecture}\t${Version}\n' "$@" 2>/dev/null || true; } |
    awk -F '\t' '$1 == "installed" { print $2, $3, $4 }' | sort -u
}

# offered: for the packages read as "NAME ARCH ..." lines, each version of
# theirs that apt's lists hold, newest first, one a line: NAME ARCH VERSION
# SITE SUITE COMPONENT, with ARCH that of the list (the machine's own for
# an arch-independent package).
offered() {
  local native names
  native=$(dpkg --print-architecture)
  names=$(awk -v native="$native" '{ print ($2 == native || $2 == "all") ? $1 : $1 ":" $2 }' | sort -u)
  [ -n "$names" ] || return 0
  mapfile -t names <<<"$names"
  apt-cache madison "${names[@]}" |
    awk -F ' *[|] *' '$3 ~ / Packages$/ {
      sub(/^ +/, "", $1); split($3, source, " "); split(source[2], suite, "/")
      print $1, source[3], $2, source[1], suite[1], suite[2] }'
}

# parts NAME TEXT...: each TEXT after a line "@NAME", for an awk that reads
# them in turn, one stream.
parts() {
  while [ $# -gt 0 ]; do
    echo "@$1"
    if [ -n "$2" ]; then printf '%s\n' "$2"; fi
    shift 2
  done
}

# toolchain_patterns: the names of tools/toolchain-packages.txt, one a line.
toolchain_patterns() {
  sed -e 's/#.*//' -e "s/{LLVM_MAJOR}/$LLVM_MAJOR/g" -e "s/{GCC_MAJOR}/$GCC_MAJOR/g" tools/toolchain-packages.txt |
    awk 'NF { print $1 }'
}

# release_problems: what would make this machine's release another than
# an up-to-date machine's: another system or release, a suite of the
# release that apt has no lists of, a package of
# tools/toolchain-packages.txt at another version than the newest of the
# release's suites; one line each, nothing where there is none.
release_problems() {
  local codename name native suites installed patterns
  # shellcheck disable=SC1091 # the machine's own file
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  name=$(. /etc/os-release && echo "${PRETTY_NAME:-an unknown system}")
  if [ "$codename" != "$DEBIAN_RELEASE" ]; then
    echo "this machine runs $name, not Debian $DEBIAN_RELEASE"
    return 0
  fi
  native=$(dpkg --print-architecture)
  suites=$(apt_suites)
  # The suites: each must be Debian's, of the main component, for this
  # machine's architecture, with its lists read (apt-get update).
  for name in "$DEBIAN_RELEASE" "$DEBIAN_RELEASE-security" "$DEBIAN_RELEASE-updates"; do
    awk -F '\t' -v name="$name" -v native="$native" '
      $5 == name && $6 == "Debian" && $3 == "main" && $4 == native { found = 1 } END { exit !found }' <<<"$suites" ||
      echo "apt has no lists of Debian's $name main for $native: add the suite to apt's sources and run apt-get update"
  done
  # The packages: each at the newest version that those suites hold.
  patterns=$(toolchain_patterns)
  # shellcheck disable=SC2086 # the patterns, one a word
  installed=$(set -f && installed $patterns)
  parts suites "$suites" offered "$(offered <<<"$installed")" installed "$installed" |
    awk -v release="$DEBIAN_RELEASE" -v native="$native" '
    /^@/ { part = substr($0, 2); next }
    part == "suites" {
      split($0, f, "\t")
      if (f[6] == "Debian" && (f[5] == release || f[5] == release "-security" || f[5] == release "-updates"))
        ours[f[1] " " f[2] " " f[3]] = f[5]
      next
    }
    part == "offered" {
      key = $1 " " $2
      if (!(key in newest) && ($4 " " $5 " " $6) in ours) { newest[key] = $3; from[key] = ours[$4 " " $5 " " $6] }
      next
    }
    {
      key = $1 " " ($2 == "all" ? native : $2)
      if (!(key in newest)) print $1 " " $3 " is installed, and none of the suites of " release " has " $1
      else if (newest[key] != $3) print $1 " " $3 " is installed, where " from[key] " has " newest[key]
    }'
}

# buildinfo_packages: the suite lines and the package lines of BUILDINFO.
buildinfo_packages() {
  local installed
  apt_suites | awk -F '\t' '{ print "suite", $1, $2, $3, $7 }' | sort -u
  installed=$(installed)
  parts offered "$(offered <<<"$installed")" installed "$installed" | awk -v native="$(dpkg --print-architecture)" '
    /^@/ { part = substr($0, 2); next }
    part == "offered" {
      key = $1 " " $2 " " $3
      if (index("," held[key] ",", "," $5 ",") == 0) held[key] = (held[key] == "") ? $5 : held[key] "," $5
      next
    }
    {
      key = $1 " " ($2 == "all" ? native : $2) " " $3
      print "package", $1, $3, $2, (held[key] == "") ? "-" : held[key]
    }'
}

# buildinfo DIST RELEASE: BUILDINFO for the downloads in the folder DIST,
# made as a release (RELEASE yes) or not (no, --not-a-release).
buildinfo() {
  local commit file
  commit=$(git rev-parse HEAD)
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then commit="$commit modified"; fi
  echo "commit $commit"
  echo "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
  echo "release $2"
  echo "debian $(cat /etc/debian_version)"
  echo "zig $ZIG_VERSION $ZIG_NPM_PACKAGE $ZIG_SHA512"
  buildinfo_packages
  buildinfo_host_packages
  for file in "$1"/*; do
    case ${file##*/} in BUILDINFO | SHA256SUMS) ;; *) echo "download ${file##*/} $(sha256sum <"$file" | cut -d' ' -f1)" ;; esac
  done
}

# buildinfo_host_packages: the libc6, libstdc++6 and libgcc-s1 lines of
# each other Debian architecture whose packages tools/packages unpacked in
# build/libc6 (it notes each package's path in
# build/libc6/ARCH/PACKAGE.unpacked).
buildinfo_host_packages() {
  local target package deb
  for target in $(targets deb yes); do
    for package in libc6 libstdc++6 libgcc-s1; do
      [ -f "build/libc6/$target/$package.unpacked" ] || continue
      deb=$(cat "build/libc6/$target/$package.unpacked")
      echo "$package $target $(dpkg-deb -f "$deb" Version)"
    done
  done
}

# pins BUILDINFO: NAME=VERSION (NAME:ARCH=VERSION for another
# architecture's) for each package line of BUILDINFO whose version apt's
# lists hold; on standard error, those they do not hold.
pins() {
  local native wanted
  native=$(dpkg --print-architecture)
  wanted=$(awk '$1 == "package" { print $2, $4, $3 }' "$1")
  parts offered "$(offered <<<"$wanted")" wanted "$wanted" | awk -v native="$native" '
    /^@/ { part = substr($0, 2); next }
    part == "offered" { held[$1 " " $2 " " $3] = 1; next }
    {
      pin = ($2 == native || $2 == "all") ? $1 "=" $3 : $1 ":" $2 "=" $3
      if (($1 " " ($2 == "all" ? native : $2) " " $3) in held) print pin
      else absent = absent " " pin
    }
    END {
      if (absent != "")
        print "buildinfo: these versions are in none of the suites apt lists; they stay at what apt installs" \
          " unless they come from snapshot.debian.org:" absent > "/dev/stderr"
    }'
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  shopt -s inherit_errexit
  if [ $# != 2 ] || [ "$1" != pins ]; then
    echo "usage: bash tools/buildinfo.sh pins BUILDINFO" >&2
    exit 2
  fi
  pins "$2"
fi
