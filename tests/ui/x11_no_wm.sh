#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real nimbrel under a private Xvfb with no window manager (a kiosk, a
# remote X server): nothing else gives the window the focus, so the window
# must take it itself when it first appears. Ctrl+A, with no click first
# and the pointer outside the window, must open the About box. Skipped
# (exit 77) when Xvfb or xdotool is not installed.
#   x11_no_wm.sh PATH/TO/nimbrel
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
x11_require "no window manager" Xvfb xdotool
x11_start
x11_tags
timeout 5 xdotool mousemove 0 0
"$program" >"$work/nimbrel.log" 2>&1 &
pids+=($!)
main=$(wait_for_window Nimbrel 20) || fail "the Nimbrel window did not appear"
# The focus, once the window has taken it, is the window's.
for _ in $(seq 20); do
  [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$main" ] && break
  sleep 0.1
done
echo "the X focus is on window $(timeout 5 xdotool getwindowfocus 2>/dev/null)" \
  "(Nimbrel is $main)"
timeout 5 xdotool key ctrl+a
wait_for_window "About Nimbrel" 5 >/dev/null ||
  fail "Ctrl+A before any click did not open the About box"
echo "ok: with no window manager the first key reaches the window"
