#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real nimbrel under a private Xvfb and a private D-Bus session, read
# over AT-SPI as a screen reader reads it (atspi_names.py): every control
# and picture of the main window must have a name, none shared and none
# that is only what the control holds (the drive list's "/"); the same for
# the picker's window (nimbrel --pick). Skipped
# (exit 77) when Xvfb, D-Bus, the AT-SPI bus or pyatspi is missing.
#   x11_accessibility.sh PATH/TO/nimbrel
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$here/x11_lib.sh"
program=$(x11_program "$1")
x11_require "accessibility" Xvfb dbus-daemon
[ -x /usr/libexec/at-spi-bus-launcher ] || {
  echo "SKIP: at-spi2-core is not installed; the accessibility test needs it."
  exit 77
}
# The system's Python, where the distribution installs pyatspi.
python=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || {
  echo "SKIP: python3-pyatspi is not installed; the accessibility test needs it."
  exit 77
}
x11_start
x11_tags

# Qt speaks AT-SPI only when asked to or when a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# On the test's own session bus (x11_start's), which starts the
# accessibility bus when Qt asks for it.
status=0
"$program" >"$work/nimbrel.log" 2>&1 &
pids+=($!)
timeout 60 "$python" "$here/atspi_names.py" Nimbrel / tags.txt "*.txt" \
  tagline tag_outp.txt 2>"$work/atspi.log" || status=$?
case $status in
  0) echo "ok: every control and picture of Nimbrel has a name of its own" ;;
  2) cat "$work/atspi.log" "$work/dbus.log" >&2; fail "nimbrel could not be read over AT-SPI" ;;
  *) fail "controls without names of their own (above)" ;;
esac

# The picker: its filter box and list named, not by a tagline.
"$program" --pick "$work/tags/tags.txt" >"$work/nimbrel.log" 2>&1 &
pids+=($!)
status=0
timeout 60 "$python" "$here/atspi_names.py" "Pick a Tagline" pear apple \
  tags.txt 2>"$work/atspi.log" || status=$?
case $status in
  0) echo "ok: every control of the picker has a name of its own" ;;
  2) cat "$work/atspi.log" >&2; fail "the picker could not be read over AT-SPI" ;;
  *) fail "controls of the picker without names of their own (above)" ;;
esac
