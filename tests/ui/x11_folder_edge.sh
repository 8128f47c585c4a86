#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real nimbrel started in a folder whose row in the folder list is wider
# than the list: the list must open at its left edge, so the root's row
# shows its folder icon and its "/" (photographed from Xvfb's framebuffer),
# and, read over AT-SPI where it can be, the list's horizontal scroll bar
# stands at 0. Skipped (exit 77) when Xvfb or xdotool is not installed.
#   x11_folder_edge.sh PATH/TO/nimbrel PATH/TO/screen_probe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$here/x11_lib.sh"
program=$(x11_program "$1")
probe=$(x11_program "$2")
x11_require "folder list" Xvfb xdotool xwininfo
x11_start
folder="$work/tags/Documents/Taglines collection of the longest kind"
mkdir -p "$folder"
printf 'pear\r\napple\r\n' >"$folder/tags.txt"
cd "$folder"

# AT-SPI over the test's own session bus (x11_start's), where it can run.
x11_atspi
export program probe here work atspi screen
# shellcheck disable=SC2016  # expanded by the inner shell
inner='
  . "$here/x11_lib.sh"
  "$program" >"$work/nimbrel.log" 2>&1 &
  nimbrel=$!
  main=$(wait_for_window Nimbrel 20) || { kill $nimbrel; exit 3; }
  timeout 5 xdotool mousemove 0 0
  client_geometry "$main"
  # The first row of DirList (208, 72 on the surface below the menu bar,
  # inside its frame): the root "/" with its folder icon, 24 pixels in.
  menu=$((HEIGHT - 387))
  colours=-
  for _ in $(seq 50); do
    photograph_screen "$work/shot" folder-edge
    colours=$("$probe" region $((X + 211)) $((Y + menu + 75)) 24 14 \
              "$work/shot" | cut -d" " -f2)
    [ "$colours" != - ] && [ "$colours" -ge 4 ] && break
    sleep 0.1
  done
  echo "$colours" >"$work/root_row"
  echo "$X $Y $WIDTH $HEIGHT" >"$work/geometry"
  if [ -n "$atspi" ]; then
    timeout 30 /usr/bin/python3 "$here/atspi_tree.py" Nimbrel \
      >"$work/tree" 2>>"$work/nimbrel.log" || true
  fi
  kill $nimbrel
  wait $nimbrel 2>/dev/null
  exit 0
'
bash -c "$inner" || status=$?
[ "${status:-0}" -eq 0 ] || fail "the Nimbrel window did not appear"
colours=$(cat "$work/root_row")
echo "the window: $(cat "$work/geometry")"
echo "the root's row shows $colours colours in its first 24 pixels"
blank=
if [ "$colours" != - ] && [ "$colours" -ge 4 ]; then
  echo "ok: the folder list opens at its left edge"
else
  blank=1
  echo "FAIL: the folder list opened scrolled sideways: its \"/\" row is blank"
fi

if [ -z "$atspi" ]; then
  echo "(AT-SPI not available: the scroll bar's value is not read)"
  [ -z "$blank" ] || fail "the folder list opened scrolled sideways"
  exit 0
fi
# Where the list named "Folder" and its first row, the root, lie, as the
# program tells a screen reader: at the left edge the row starts where the
# list's inside does, not left of it.
read -r list_x row_x < <(awk -F'\t' '
  $2 == "list" && $3 == "Folder" { list = $5; inside = 1; next }
  inside && $2 == "list item" { print list, $5; exit }' "$work/tree") || true
[ -n "${row_x:-}" ] || { cat "$work/tree" >&2; fail "no folder list over AT-SPI"; }
echo "over AT-SPI the folder list starts at x $list_x, its root's row at $row_x"
[ "$row_x" -ge "$list_x" ] ||
  fail "the folder list is scrolled $((list_x - row_x)) pixels sideways"
[ -z "$blank" ] || fail "the folder list opened scrolled sideways"
echo "ok: the folder list's rows start at its left edge"
