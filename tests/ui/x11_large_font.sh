#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real nimbrel with a large desktop font (14 and 18 points) on a
# 1366x768 screen under openbox: the window with its frame must lie inside
# the screen, and the two shelf pictures, grown with the layout, must meet
# as at 9 points (their shelf one unbroken plank, photographed from Xvfb's
# framebuffer). Skipped (exit 77) when Xvfb, xdotool or openbox is missing.
#   x11_large_font.sh PATH/TO/nimbrel PATH/TO/screen_probe
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
probe=$(x11_program "$2")
x11_require "large font" Xvfb xdotool xwininfo xprop openbox
x11_screen=1366x768
x11_start
x11_tags
x11_start_openbox

problems=()
for points in 14 18; do
  desktop_settings "$points"
  "$program" >"$work/nimbrel.log" 2>&1 &
  nimbrel=$!
  pids+=("$nimbrel")
  main=$(wait_for_window Nimbrel 20) || fail "$points pt: no Nimbrel window"
  timeout 5 xdotool mousemove 0 0
  x11_frame_extents "$main"
  sleep 0.3
  client_geometry "$main"
  echo "$points pt: the window is ${WIDTH}x$HEIGHT at $X,$Y," \
    "its frame $left,$right,$top,$bottom"
  [ $((X - left)) -ge 0 ] && [ $((Y - top)) -ge 0 ] &&
    [ $((X + WIDTH + right)) -le 1366 ] &&
    [ $((Y + HEIGHT + bottom)) -le 768 ] ||
    problems+=("$points pt: the window reaches past the 1366x768 screen")
  # The shelf: the pictures' brown plank, 56 of 9 points' pixels across
  # where they overlap as drawn, in the window's bottom-left corner.
  plank=$((56 * points / 9))
  corner=("$X" "$((Y + HEIGHT - 100 * points / 9))" "$((90 * points / 9))"
          "$((100 * points / 9))")
  run=0
  for _ in $(seq 30); do
    photograph_screen "$work/shot" "font-$points"
    run=$("$probe" run a05020 "${corner[@]}" "$work/shot" 2>/dev/null ||
          echo 0)
    [ "$run" -ge $((plank - 4)) ] && break
    sleep 0.1
  done
  echo "$points pt: the shelf's plank runs $run pixels (as drawn: $plank)"
  [ "$run" -ge $((plank - 4)) ] ||
    problems+=("$points pt: the shelf pictures do not meet")
  kill "$nimbrel"
  wait "$nimbrel" 2>/dev/null || true
done
[ ${#problems[@]} -eq 0 ] || fail "$(printf '%s; ' "${problems[@]}")"
echo "ok: at 14 and 18 points the window fits the screen, its pictures meet"
