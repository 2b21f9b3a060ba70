# shellcheck shell=bash
# Sourced by the CI steps of the number reader's routes.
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
