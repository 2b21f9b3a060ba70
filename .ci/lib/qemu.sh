# shellcheck shell=bash
# Sourced by the CI steps that run programs built for other processors.
# register_qemu NAME... lets the kernel hand the programs of those targets
# (tools/targets.tsv) to qemu-user, from the files of qemu-user-binfmt;
# targets this machine runs itself are passed over.  want_qemu notes
# (tools/apt.sh) the packages it needs.
want_qemu() {
  want /usr/lib/binfmt.d/qemu-aarch64.conf qemu-user qemu-user-binfmt
}

register_qemu() {
  local binfmt=/proc/sys/fs/binfmt_misc name qemu
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" || cannot_run "binfmt_misc cannot be mounted"
  fi
  if [ "$(cat "$binfmt/status")" != enabled ]; then
    echo 1 >"$binfmt/status" || cannot_run "binfmt_misc cannot be enabled"
  fi
  for name in "$@"; do
    qemu=$(target_field "$name" qemu)
    if [ "$qemu" = - ]; then continue; fi
    if [ ! -e "$binfmt/qemu-$qemu" ]; then
      cat "/usr/lib/binfmt.d/qemu-$qemu.conf" >"$binfmt/register" ||
        cannot_run "qemu-$qemu cannot be registered with binfmt_misc"
    fi
    if [ "$(head -n 1 "$binfmt/qemu-$qemu")" != enabled ]; then
      echo 1 >"$binfmt/qemu-$qemu" || cannot_run "qemu-$qemu cannot be enabled in binfmt_misc"
    fi
  done
}

cannot_run() {
  echo "ci: $1: the programs built for other processors cannot run here" >&2
  exit 1
}
