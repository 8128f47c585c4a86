#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real `nimbrel --pick` on Wayland: a private weston on its X11 backend
# inside a private Xvfb, so that it has a seat and X key events typed into
# its window reach the picker as Wayland keys. A filter, Enter, and
# wl-paste reads the tagline after the picker's window has gone: handed to
# wl-copy where that is installed (the picker ends at once), served by the
# picker itself through Qt's wayland client where it is not (it ends once
# another program has taken the selection). Skipped (exit 77) when weston,
# wl-clipboard or Qt's wayland platform is missing.
#   wayland_picker.sh PATH/TO/nimbrel
set -euo pipefail
program=$(readlink -f "$1")
[ -x "$program" ] || { echo "FAIL: no program at $1" >&2; exit 1; }

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
x11_require "Wayland picker" Xvfb xdotool weston wl-copy wl-paste
x11_start
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland* >/dev/null 2>&1 || {
  echo "SKIP: Qt's wayland platform is not installed."
  exit 77
}
weston --backend=x11-backend.so --socket=nimbrel-picker --idle-time=0 \
  --width=800 --height=600 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/nimbrel-picker" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/nimbrel-picker" ] || {
  cat "$work/weston.log" >&2
  fail "weston did not start"
}
export WAYLAND_DISPLAY=nimbrel-picker
# Without Qt's own window decorations: the plugin that draws them keeps
# memory that a sanitized build reports at the end, from a module already
# unloaded, which no suppression can name. The clipboard is what counts.
export QT_WAYLAND_DISABLE_WINDOWDECORATION=1

printf 'Apple pie\nCherry tart\n' >"$work/tags/t.txt"
cd "$work/tags"
paste_now() { timeout 5 wl-paste --no-newline 2>/dev/null || true; }

# Starts the picker (with PATH $1), types "cherry" and Enter into it.
pick_cherry() {
  : >"$work/wayland.log"
  PATH=$1 QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    "$program" --pick "$work/tags/t.txt" >"$work/wayland.log" 2>&1 &
  picker=$!
  pids+=("$picker")
  # The compositor focuses the new window. X sends the keys to the window
  # under the pointer (there is no X window manager): weston's, at a corner
  # of its desktop that no window or panel covers.
  timeout 5 xdotool mousemove 795 595
  # The keyboard's focus reaches the picker's surface (its first event).
  # libwayland 1.23 and later write an object as interface#id, older ones
  # as interface@id (as wayland_weston.sh reads them).
  local _ entered='wl_keyboard[@#][0-9]*\.enter('
  for _ in $(seq 200); do
    grep -q "$entered" "$work/wayland.log" && break
    sleep 0.05
  done
  grep -q "$entered" "$work/wayland.log" ||
    fail "the picker's window did not get the keyboard"
  # Qt hands the focus to the filter box once the window is active.
  sleep 0.5
  timeout 5 xdotool type --delay 40 "cherry"
  sleep 0.3
  timeout 5 xdotool key Return
}
# Waits up to ten seconds for the picker to end; sets ended.
wait_for_end() {
  x11_wait_for_exit "$picker"
  # What the picker said, the protocol's lines left out, for a failure's
  # report.
  grep -v '^\[' "$work/wayland.log" >>"$work/nimbrel.log" || true
}

# wl-copy installed: it takes the text over, and the picker ends.
pick_cherry "$PATH"
wait_for_end
[ "$ended" = 0 ] || fail "the picker did not end once wl-copy had the text"
[ "$(paste_now)" = "Cherry tart" ] ||
  fail "wl-paste read '$(paste_now)', not 'Cherry tart'"
printf 'taken' | timeout 5 wl-copy
[ "$(paste_now)" = taken ] || fail "another program could not take it"
echo "ok: the tagline handed to wl-copy outlived the picker"

# No wl-copy: the picker serves the selection itself until it is taken.
pick_cherry /nonexistent
for _ in $(seq 50); do
  [ "$(paste_now)" = "Cherry tart" ] && break
  sleep 0.1
done
[ "$(paste_now)" = "Cherry tart" ] ||
  fail "without wl-copy wl-paste read '$(paste_now)', not 'Cherry tart'"
kill -0 "$picker" 2>/dev/null || fail "the picker ended while it held the text"
printf 'taken again' | timeout 5 wl-copy
wait_for_end
[ "$ended" = 0 ] || fail "the picker did not end once the selection was taken"
[ "$(paste_now)" = "taken again" ] || fail "the picker took the selection back"
echo "ok: the picker served the selection on Wayland until it was taken"
