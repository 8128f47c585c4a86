#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A volume (a loop-mounted ext2 image) unmounted while the real nimbrel
# runs under a private Xvfb: the drive list must drop it, but only once the
# user has left it when it is the drive shown. Read over AT-SPI (the drive
# list's entries) where that is available; either way, choosing the last
# entry after the unmount must not give "'Error' Error:  Error not found!"
# (the folder it named is gone, as a desktop's automounter removes it).
# Skipped (exit 77) unless run as root with loop devices, Xvfb and xdotool.
#   x11_unmount.sh PATH/TO/nimbrel
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$here/x11_lib.sh"
program=$(x11_program "$1")
x11_require "unmount" Xvfb xdotool mkfs.ext2 mount umount
[ "$(id -u)" -eq 0 ] || {
  echo "SKIP: mounting a volume needs root; the unmount test runs as root."
  exit 77
}
x11_start
volume="$work/volume"
mkdir "$volume"
truncate -s 4M "$work/volume.img"
mkfs.ext2 -q -F "$work/volume.img" >/dev/null 2>&1
mount -o loop "$work/volume.img" "$volume" 2>"$work/mount.log" || {
  echo "SKIP: no loop device to mount a volume on ($(cat "$work/mount.log"))."
  exit 77
}
# Unmounted at the end whatever happens, before the work folder goes.
trap 'umount "$volume" 2>/dev/null || true; x11_cleanup' EXIT
printf 'pear\r\napple\r\n' >"$work/tags/tags.txt"
cd "$work/tags"

# AT-SPI over the test's own session bus (x11_start's), where it can run.
x11_atspi
export program here work atspi volume
# shellcheck disable=SC2016  # expanded by the inner shell
inner='
  . "$here/x11_lib.sh"
  # The drive list'"'"'s entries, one a line, as a screen reader reads them.
  drives() {
    [ -n "$atspi" ] || return 0
    timeout 30 /usr/bin/python3 "$here/atspi_tree.py" Nimbrel |
      awk -F"\t" "\$2 == \"combo box\" { d = \$1; next }
                  d && \$1 <= d { d = 0 }
                  d && \$2 == \"list item\" { print \$3 }" | sort
  }
  "$program" >"$work/nimbrel.log" 2>&1 &
  nimbrel=$!
  main=$(wait_for_window Nimbrel 20) || { kill $nimbrel; exit 3; }
  timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null || true
  drives >"$work/drives.mounted"
  # Tab to the drive list; End chooses the volume, the last entry.
  timeout 5 xdotool key Tab Tab Tab End
  sleep 0.5
  umount "$volume"
  sleep 0.5
  drives >"$work/drives.shown"
  # Home moves back to the root: the volume, left, goes.
  timeout 5 xdotool key Home
  sleep 0.5
  drives >"$work/drives.left"
  rmdir "$volume"
  timeout 5 xdotool key End
  if wait_for_window "Error!" 2 >/dev/null; then echo error >"$work/error"; fi
  kill $nimbrel
  wait $nimbrel 2>/dev/null
  exit 0
'
status=0
bash -c "$inner" || status=$?
[ "$status" -eq 0 ] || fail "the Nimbrel window did not appear"
if [ -n "$atspi" ]; then
  echo "mounted: $(tr '\n' ' ' <"$work/drives.mounted")"
  echo "unmounted, shown: $(tr '\n' ' ' <"$work/drives.shown")"
  echo "unmounted, left: $(tr '\n' ' ' <"$work/drives.left")"
  grep -qxF "$volume" "$work/drives.mounted" ||
    fail "the mounted volume was not in the drive list"
  grep -qxF "$volume" "$work/drives.shown" ||
    fail "the drive shown went from the list before the user left it"
  ! grep -qxF "$volume" "$work/drives.left" ||
    fail "the unmounted volume stayed in the drive list"
else
  echo "(AT-SPI not available: the drive list's entries are not read)"
fi
[ ! -e "$work/error" ] ||
  fail "choosing the unmounted volume's entry gave \"Error!\""
echo "ok: an unmounted volume leaves the drive list once the user moves on"
