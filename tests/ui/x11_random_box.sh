#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Random Tagline in the real nimbrel under a private Xvfb, on a file whose
# one tagline is 34,890 characters long: the box "Your tagline:" must lie
# within the screen, its OK button included, and Enter must close it.
# Skipped (exit 77) when Xvfb or xdotool is not installed.
#   x11_random_box.sh PATH/TO/nimbrel PATH/TO/screen_probe
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
probe=$(x11_program "$2")
x11_require "X11 Random box" Xvfb xdotool xwininfo
x11_start
{
  for _ in $(seq 1090); do printf 'A rolling stone gathers no moss. '; done
  printf 'The end.\r\n'
} >"$work/tags/long.txt"
cd "$work/tags"
"$program" >"$work/nimbrel.log" 2>&1 &
pids+=($!)
main=$(wait_for_window Nimbrel 20) || fail "the Nimbrel window did not appear"
click_find_box "$main"
timeout 5 xdotool key ctrl+r
box=$(wait_for_window "Your tagline:" 10) ||
  fail "Ctrl+R did not show \"Your tagline:\""
sleep 0.5
timeout 5 xdotool mousemove 0 0
photograph_screen "$work/shot" random-box
client_geometry "$box"
echo "the box: ${WIDTH}x$HEIGHT at $X,$Y on a 1024x768 screen"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] &&
  [ $((Y + HEIGHT)) -le 768 ] || fail "the box does not fit the screen"
timeout 5 xdotool windowfocus --sync "$box" || true
timeout 5 xdotool key Return
wait_until_gone "Your tagline:" || fail "Enter did not close the box"
echo "ok: the box of a 34,890-character tagline fits the screen"
