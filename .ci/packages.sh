# Sourced by the CI steps: need_packages CHECK PACKAGE... installs the
# Debian packages when the command or file CHECK is missing;
# install_packages PACKAGE... installs them as they are.
install_packages() {
  echo "ci: installing $*"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
}

need_packages() {
  local check=$1
  shift
  if [ -e "$check" ] || command -v "$check" >/dev/null 2>&1; then
    return 0
  fi
  install_packages "$@"
}

# The tools every build step uses.
need_packages cmake cmake
need_packages ninja ninja-build
need_packages python3 python3

# Makes a locale whose decimal point is a comma (de_DE.UTF-8) in
# build/locale and names that folder in LOCPATH, for the test that shows the
# number reader unmoved by the C library's locale.  comma_locale big makes
# it in big-endian byte order, for programs built for such a processor, in
# build/locale-big.
comma_locale() {
  local order=${1:-} folder=$PWD/build/locale${1:+-$1}
  need_packages /usr/share/i18n/locales/de_DE locales
  if [ ! -d "$folder/de_DE.UTF-8" ]; then
    mkdir -p "$folder"
    localedef ${order:+--$order-endian} -i de_DE -f UTF-8 "$folder/de_DE.UTF-8"
  fi
  LOCPATH=$folder
  export LOCPATH
}

# check_conversion BUILD WANT: the number reader of the build folder BUILD
# converts with WANT (fast_float or std::from_chars), both as its configure
# step chose and as its code was compiled: the probe names the branch it was
# compiled with, and a probe that cannot run here has only that name in it.
check_conversion() {
  local build=$1 want=$2 configured compiled probe=$1/tests/numtext_probe
  configured=$(sed -n 's/^NUMTEXT_CONVERSION:INTERNAL=//p' "$build/CMakeCache.txt")
  case $(head -c 4 "$probe" | od -An -tx1 | tr -d ' ') in
    7f454c46) compiled=$("$probe" --conversion) ;;
    *) compiled=$(LC_ALL=C grep -aoE 'fast_float [0-9.]+|std::from_chars' "$probe" | sort -u | paste -sd,) ;;
  esac
  echo "ci: $build: configured with $configured, compiled with $compiled"
  if [[ $configured != "$want"* || $compiled != "$configured" ]]; then
    echo "ci: $build: the number reader does not convert with $want" >&2
    exit 1
  fi
}

# The command that makes the downloads: the first indented line under the
# heading "Making the downloads" of doc/downloads.md.
downloads_command() {
  awk '/^#+ /{on = ($0 ~ /^#+ Making the downloads$/); next}
       on && /^    [^ ]/{sub(/^    /, ""); print; exit}' doc/downloads.md
}

# register_qemu TARGET...: lets the kernel hand the programs of those Linux
# targets (lines of tools/builds.sh's table) to qemu-user, from the files of
# qemu-user-binfmt; targets this machine runs itself are passed over.
register_qemu() {
  local binfmt=/proc/sys/fs/binfmt_misc target qemu
  need_packages /usr/lib/binfmt.d/qemu-aarch64.conf qemu-user qemu-user-binfmt
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || cannot_run "binfmt_misc cannot be mounted"
  fi
  if [ "$(cat "$binfmt/status")" != enabled ]; then
    echo 1 >"$binfmt/status" 2>/dev/null || cannot_run "binfmt_misc cannot be enabled"
  fi
  for target in "$@"; do
    read -r _ _ _ qemu _ <<<"$target"
    if [ "$qemu" = - ]; then continue; fi
    if [ ! -e "$binfmt/qemu-$qemu" ]; then
      cat "/usr/lib/binfmt.d/qemu-$qemu.conf" >"$binfmt/register" 2>/dev/null ||
        cannot_run "qemu-$qemu cannot be registered with binfmt_misc"
    fi
    if [ "$(head -n 1 "$binfmt/qemu-$qemu")" != enabled ]; then
      echo 1 >"$binfmt/qemu-$qemu" 2>/dev/null || cannot_run "qemu-$qemu cannot be enabled in binfmt_misc"
    fi
  done
}

cannot_run() {
  echo "ci: $1: the programs built for other processors cannot run here" >&2
  exit 1
}
