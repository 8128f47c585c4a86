#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real nimbrel under a private Xvfb and drives it with real X key
# events, where a focused text box claims Ctrl+A and Ctrl+X for itself
# unless the window hands them to its menu: Ctrl+A in the find box must open
# the About box, and Ctrl+X there must end the program without saving
# options. Skipped (exit 77) when Xvfb or xdotool is not installed.
#   x11_smoke.sh PATH/TO/nimbrel
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
x11_require "X11 smoke" Xvfb xdotool
x11_start
printf 'pear\r\napple\r\n' >"$work/tags/tags.txt"
# Results are announced in a message box rather than opened in an editor.
printf '[Nimbrel]\r\nActivateNP = False\r\n' >"$work/tags/nimbrel.ini"
cp "$work/tags/nimbrel.ini" "$work/settings.before"

cd "$work/tags"
"$program" >"$work/nimbrel.log" 2>&1 &
nimbrel=$!
pids+=("$nimbrel")

main=$(wait_for_window Nimbrel 20) || fail "the Nimbrel window did not appear"

# Ctrl+S in the find box sorts the selected file, with the status window.
click_find_box "$main"
timeout 5 xdotool key ctrl+s
done_box=$(wait_for_window "Yaaaa!" 20) ||
  fail "Ctrl+S in the find box did not sort (no \"Done Sorting!\")"
[ "$(od -An -c "$work/tags/tag_outp.txt" | tr -s ' ')" = \
  "$(printf 'apple\r\npear\r\n' | od -An -c | tr -s ' ')" ] ||
  fail "tag_outp.txt does not hold the sorted taglines"
timeout 5 xdotool windowfocus --sync "$done_box" || true
timeout 5 xdotool key Return
wait_until_gone "Yaaaa!" || fail "Enter did not close \"Done Sorting!\""
echo "ok: Ctrl+S in txtFind sorted the file"

# Ctrl+A in the find box: the About box, not select-all.
click_find_box "$main"
timeout 5 xdotool key ctrl+a
about=$(wait_for_window "About Nimbrel" 10) ||
  fail "Ctrl+A in the find box did not open the About box"
echo "ok: Ctrl+A in txtFind opened the About box"

# "OK Already!" has the focus in the box; Enter dismisses it.
timeout 5 xdotool windowfocus --sync "$about" || true
timeout 5 xdotool key Return
wait_until_gone "About Nimbrel" ||
  fail "Enter on \"OK Already!\" did not dismiss the About box"
echo "ok: the About box went away"

# Ctrl+X in the find box ends the program at once, saving nothing.
click_find_box "$main"
timeout 5 xdotool key ctrl+x
status=
for _ in $(seq 100); do
  if ! kill -0 "$nimbrel" 2>/dev/null; then
    wait "$nimbrel" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "Ctrl+X in the find box did not end the program"
[ "$status" -eq 0 ] || fail "nimbrel ended with status $status"
cmp -s "$work/tags/nimbrel.ini" "$work/settings.before" ||
  fail "the settings file changed on exit"
echo "ok: Ctrl+X in txtFind ended the program"
