# shellcheck shell=bash
# Sourced by the CI steps that install packages or mount things for
# themselves alone, never on the machine's own.
#
# as_root COMMAND...: COMMAND with root's rights over what the step makes:
# as root, itself; as another user, as the root of a user namespace of its
# own (unshare --map-root-user), where the files it writes as root's are
# the user's, and a mount namespace that it makes is its own.
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else unshare --map-root-user "$@"; fi
}

# deb_root ROOT DEB...: installs the .deb files with dpkg into the folder
# ROOT, made anew, as the root of their own, whose package database knows
# only this machine's C and C++ libraries (libc6, libgcc-s1 and libstdc++6,
# which the program depends on) and the architectures of the .deb files,
# and whose dpkg log is its own: the machine's own package database and
# log, and a package of the same name installed there, are left as they
# are.
deb_root() {
  local root=$1 arch package deb other
  shift
  rm -rf "$root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
    "$root/var/log"
  arch=$(dpkg --print-architecture)
  for package in libc6 libgcc-s1 libstdc++6; do
    dpkg-query -s "$package:$arch"
    echo
    touch "$root/var/lib/dpkg/info/$package:$arch.list"
  done >"$root/var/lib/dpkg/status"
  for deb in "$@"; do
    other=$(dpkg-deb -f "$deb" Architecture)
    if [ "$other" != "$arch" ] && [ "$other" != all ]; then
      as_root dpkg --root="$root" --add-architecture "$other"
    fi
  done
  as_root dpkg --root="$root" --log="$root/var/log/dpkg.log" -i "$@"
}

# deb_root_remove ROOT PACKAGE...: removes the packages from ROOT again;
# fails where they leave anything there but dpkg's own folders.
deb_root_remove() {
  local root=$1 left
  shift
  as_root dpkg --root="$root" --log="$root/var/log/dpkg.log" -r "$@"
  left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
  if [ -n "$left" ]; then
    echo "ci: dpkg -r $* left in $root: $left" >&2
    return 1
  fi
}

# without_installed COMMAND...: COMMAND where an apsolutna installed on the
# machine is out of sight of programs built for /usr, which would start its
# cmd.exe from the prefix's libexec folder: that folder is hidden under an
# empty one in a mount namespace of COMMAND's own.  As another user, the
# mount is made as the root of a user namespace (as_root), and COMMAND runs
# in one within it that maps the user back to itself, so that the tests
# see no root.  Where none is installed, COMMAND runs as it is.
without_installed() {
  if [ ! -d /usr/libexec/apsolutna ]; then
    "$@"
    return
  fi
  local back=()
  [ "$(id -u)" = 0 ] || back=(unshare --map-user="$(id -u)" --map-group="$(id -g)")
  as_root unshare --mount sh -c 'mount -t tmpfs -o ro tmpfs /usr/libexec/apsolutna && exec "$@"' \
    sh "${back[@]}" "$@"
}
