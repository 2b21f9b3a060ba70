# shellcheck shell=bash
# Sourced by the CI steps that run programs built for other processors.
# register_qemu NAME... lets the kernel hand the programs of those targets
# (tools/targets.tsv) to qemu-user; targets this machine runs itself are
# passed over.  want_qemu notes (tools/apt.sh) the packages it needs.
#
# binfmt_misc's entries belong to the whole machine: one entry handles
# every program that it matches, whoever starts it, and its flags give
# rights (with C a foreign setuid program runs with its owner's).  So an
# entry that is there is used as it is, whatever registered it (update-
# binfmts of binfmt-support, systemd-binfmt from /usr/lib/binfmt.d) and
# with whatever flags: the tests skip, naming the flag, a case that needs
# one that it lacks.  One that is disabled, or binfmt_misc disabled whole,
# stops the step: that was someone's choice.  Only a missing entry is
# registered, from qemu-user-binfmt's file in /usr/lib/binfmt.d, as
# systemd-binfmt registers it where that package is installed; it is left
# there as installing the package leaves it, for another step that may be
# using it by then.  Where binfmt_misc is not mounted (no systemd started
# this machine), the step goes on in a mount namespace of its own and
# mounts it there: the kernel drops its entries with its last mount, so
# those registered then last while a step that uses them runs (two CI runs
# at once share them) and are gone after, as they were before.
want_qemu() {
  want /usr/lib/binfmt.d/qemu-aarch64.conf qemu-user qemu-user-binfmt
}

# The step and its arguments, for it to start again in its own namespace.
qemu_step=("$PWD/.ci/${0##*/}" "$@")

register_qemu() {
  local binfmt=/proc/sys/fs/binfmt_misc name qemu entry
  if [ ! -e "$binfmt/register" ]; then
    if [ -z "${APSOLUTNA_OWN_BINFMT_MISC:-}" ]; then
      [ "$(id -u)" = 0 ] ||
        cannot_run "binfmt_misc is not mounted, and only root can mount it (sudo bash .ci/${0##*/})"
      APSOLUTNA_OWN_BINFMT_MISC=1 exec unshare --mount bash "${qemu_step[@]}"
    fi
    mount -t binfmt_misc binfmt_misc "$binfmt" || cannot_run "binfmt_misc cannot be mounted"
  fi
  [ "$(cat "$binfmt/status")" = enabled ] ||
    cannot_run "binfmt_misc is disabled on this machine (echo 1 >$binfmt/status enables it)"
  for name in "$@"; do
    qemu=$(target_field "$name" qemu)
    if [ "$qemu" = - ]; then continue; fi
    entry=$binfmt/qemu-$qemu
    if [ ! -e "$entry" ] && [ "$(id -u)" != 0 ]; then
      cannot_run "qemu-$qemu is not registered with binfmt_misc, which only root can do (sudo bash .ci/${0##*/})"
    fi
    # Where another step registers it at the same moment, the write fails
    # and the entry is there.
    if [ ! -e "$entry" ] && ! cat "/usr/lib/binfmt.d/qemu-$qemu.conf" >"$binfmt/register" &&
      [ ! -e "$entry" ]; then
      cannot_run "qemu-$qemu cannot be registered with binfmt_misc"
    fi
    [ "$(head -n 1 "$entry")" = enabled ] ||
      cannot_run "the entry qemu-$qemu of binfmt_misc is disabled (echo 1 >$entry enables it)"
  done
}

cannot_run() {
  echo "ci: $1: the programs built for other processors cannot run here" >&2
  exit 1
}
