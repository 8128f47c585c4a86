#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real nimbrel under every widget style Qt offers on this machine
# (nimbrel -style NAME, as a desktop's style setting would choose it) and
# photographs the screen: the window must be painted, and the program must
# then sit idle rather than spin.
# Skipped (exit 77) when Xvfb or xdotool is not installed.
#   x11_styles.sh PATH/TO/nimbrel PATH/TO/screen_probe
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
probe=$(x11_program "$2")
x11_require "X11 styles" Xvfb xdotool xwininfo
# Room for the window at twice the scale as drawn, lists and all.
x11_screen=1600x1200
x11_start
x11_tags

mapfile -t styles < <(QT_QPA_PLATFORM=offscreen "$probe" styles)
[ ${#styles[@]} -gt 0 ] || fail "Qt offers no style"
echo "styles: ${styles[*]}"
ticks_per_second=$(getconf CLK_TCK)

for style in "${styles[@]}"; do
  "$program" -style "$style" >"$work/nimbrel.log" 2>&1 &
  nimbrel=$!
  pids+=("$nimbrel")
  main=$(wait_for_window Nimbrel 20) || fail "$style: no Nimbrel window"
  # shellcheck disable=SC2034  # set by the eval below
  X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$main")"
  # The pointer, which Xvfb draws into its screen, is put outside the window.
  timeout 5 xdotool mousemove 0 0
  # Painted: the window shows the many colours of its pictures and text,
  # not the one colour of a window nothing was drawn into.
  colours=0
  for _ in $(seq 100); do
    photograph_screen "$work/shot" "style-$style"
    colours=$("$probe" region "$X" "$Y" "$WIDTH" "$HEIGHT" "$work/shot" |
              cut -d' ' -f2)
    [ "$colours" != - ] && [ "$colours" -ge 16 ] && break
    sleep 0.1
  done
  [ "$colours" != - ] && [ "$colours" -ge 16 ] ||
    fail "$style: the window is not painted ($colours colours)"
  # Idle: a window with nothing to do uses (almost) no processor time.
  sleep 0.5
  before=$(cpu_ticks "$nimbrel")
  sleep 2
  used=$(($(cpu_ticks "$nimbrel") - before))
  echo "$style: painted in $colours colours; $used ticks" \
    "(of $ticks_per_second a second) used in 2 s idle"
  [ $((used * 10)) -le $((2 * ticks_per_second)) ] ||
    fail "$style: the idle window used $used ticks in 2 s"
  kill "$nimbrel"
  wait "$nimbrel" 2>/dev/null || true
done
echo "ok: every style paints the window and leaves it idle"

# At twice the scale the pictures are drawn in their 2x forms: each of the
# icon's pixels a clean 2 x 2 block, not smoothed into its neighbours. The
# open book lies at 16, 8 on the controls' surface, below the menu bar.
QT_SCALE_FACTOR=2 "$program" >"$work/nimbrel.log" 2>&1 &
nimbrel=$!
pids+=("$nimbrel")
main=$(wait_for_window Nimbrel 20) || fail "2x: no Nimbrel window"
timeout 5 xdotool mousemove 0 0
client_geometry "$main"
menu=$((HEIGHT - 2 * 387))
book=("$((X + 32))" "$((Y + menu + 16))" 64 64)
mixed=
for _ in $(seq 50); do
  photograph_screen "$work/shot" "scale-2"
  mixed=$("$probe" blocks 2 "${book[@]}" "$work/shot")
  colours=$("$probe" region "${book[@]}" "$work/shot" | cut -d' ' -f2)
  [ "$colours" != - ] && [ "$colours" -ge 4 ] && break
  sleep 0.1
done
echo "2x: $mixed of 1024 blocks of the open book are not one colour"
[ "$mixed" -eq 0 ] || fail "2x: the pictures are smoothed, not drawn in 2x forms"
echo "ok: the pictures are sharp at twice the scale"
kill "$nimbrel"
wait "$nimbrel" 2>/dev/null || true

# A large-font setting: the desktop's logical DPI at 144 (Xft.dpi, as the
# desktops' font settings set it). The window is half as large again, 393
# pixels across become 590, and shows its texts whole. An X server forgets
# the setting when its last client leaves, so a client stays meanwhile.
xprop -root -spy _NIMBREL_NONE >/dev/null 2>&1 &
pids+=($!)
timeout 5 xprop -root -f RESOURCE_MANAGER 8s \
  -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144\n')"
"$program" >"$work/nimbrel.log" 2>&1 &
nimbrel=$!
pids+=("$nimbrel")
main=$(wait_for_window Nimbrel 20) || fail "144 DPI: no Nimbrel window"
timeout 5 xdotool mousemove 0 0
sleep 0.5
photograph_screen "$work/shot" "dpi-144"
client_geometry "$main"
echo "144 DPI: the window is ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 590 ] || fail "144 DPI: the window is $WIDTH pixels wide, not 590"
echo "ok: the layout grows with the logical DPI"
