#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real `nimbrel --pick` under Xvfb and openbox, driven by X key events:
# a filter typed and Enter put the tagline on the clipboard and the primary
# selection, which xclip reads after the window has gone; the process
# serves both until other programs take them, then ends. Ctrl+R draws as
# `nimbrel-cli random --no-repeat` draws, in one rotation with it: three
# taglines come in any order, each once a cycle. Without a FILE the
# picker opens the files it showed last. Insert, F2 and Delete change the
# file through the collection's commands, F2 while another program
# appends to the file (its open held by the lease until the commit gives
# way; strace delays the commit's sync so the append comes inside it):
# nothing is lost. Skipped (exit 77) when a tool is missing.
#   x11_picker.sh PATH/TO/nimbrel PATH/TO/nimbrel-cli PATH/TO/screen_probe
set -euo pipefail
program=$(readlink -f "$1")
cli=$(readlink -f "$2")
probe=$(readlink -f "$3")
[ -x "$program" ] || { echo "FAIL: no program at $1" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$here/x11_lib.sh"
# shellcheck source-path=SCRIPTDIR source=x11_desktop.sh
. "$here/x11_desktop.sh"
x11_require "picker" Xvfb xdotool xclip openbox xprop
x11_start
tags="$work/tags/tags.txt"
printf 'Apple pie\r\nBanana split\r\nCherry tart\r\n' >"$tags"
printf '[Nimbrel]\r\nNocnfdlg = False\r\n' >"$work/tags/nimbrel.ini"
cd "$work/tags"
x11_start_openbox

# Starts the picker with arguments "$@"; sets picker (its process) and
# window (its window's id).
start_picker() {
  "$program" --pick "$@" >>"$work/nimbrel.log" 2>&1 &
  picker=$!
  pids+=("$picker")
  window=$(wait_for_window "Pick a Tagline" 20) ||
    fail "the picker's window did not appear"
  timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true
}
# Waits up to ten seconds for the picker's process to end; sets ended.
wait_for_end() { x11_wait_for_exit "$picker"; }
# What selection $1 holds now.
selection() { timeout 5 xclip -o -selection "$1" 2>/dev/null || true; }
# Another program takes selection $1 (xclip in the foreground, ended with
# the test).
take_selection() {
  printf 'taken' | xclip -quiet -selection "$1" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [ "$(selection "$1")" = taken ] && return 0
    sleep 0.1
  done
  fail "xclip could not take the $1 selection"
}
# Both selections taken, and the picker gone with status 0.
release_picker() {
  take_selection clipboard
  take_selection primary
  wait_for_end
  [ -n "$ended" ] || fail "the picker still runs after both selections went"
  [ "$ended" -eq 0 ] || fail "the picker ended with status $ended"
}

# A filter, Enter: the tagline outlives the window.
start_picker "$tags"
timeout 5 xdotool type --delay 30 "CHERRY"
sleep 0.3
photograph_screen "$work/picker.xwd" picker
timeout 5 xdotool key Return
wait_until_gone "Pick a Tagline" || fail "Enter did not close the picker"
kill -0 "$picker" 2>/dev/null || fail "the picker ended with its window"
[ "$(selection clipboard)" = "Cherry tart" ] ||
  fail "the clipboard holds '$(selection clipboard)', not 'Cherry tart'"
[ "$(selection primary)" = "Cherry tart" ] ||
  fail "the primary selection holds '$(selection primary)'"
take_selection clipboard
sleep 0.3
kill -0 "$picker" 2>/dev/null ||
  fail "the picker ended while it still held the primary selection"
take_selection primary
wait_for_end
[ "$ended" = 0 ] || fail "the picker did not end once both were taken"
[ "$(selection clipboard)" = taken ] || fail "the clipboard came back"
echo "ok: the picked tagline outlived the window, until others took it"

# Ctrl+R: a rotation shared with nimbrel-cli's --no-repeat. Each cycle of
# three draws (two in the picker, one by nimbrel-cli) holds every tagline
# once; three cycles.
drawn=()
for cycle in 1 2 3; do
  for _ in 1 2; do
    start_picker
    timeout 5 xdotool key ctrl+r
    sleep 0.2
    timeout 5 xdotool key Return
    wait_until_gone "Pick a Tagline" || fail "Enter did not close the picker"
    drawn+=("$(selection clipboard)")
    release_picker
  done
  drawn+=("$("$cli" random --no-repeat "$tags" | tr -d '\r')")
  cycle_draws=$(printf '%s\n' "${drawn[@]: -3}" | sort | tr '\n' '|')
  [ "$cycle_draws" = "Apple pie|Banana split|Cherry tart|" ] ||
    fail "cycle $cycle drew ${cycle_draws}, not each tagline once"
done
echo "ok: Ctrl+R drew in the rotation nimbrel-cli shares: ${drawn[*]}"

# Without a FILE the picker opens the files it showed last; Esc ends it.
start_picker
timeout 5 xdotool type --delay 30 "banana"
timeout 5 xdotool key Escape
wait_for_end
[ "$ended" = 0 ] || fail "Esc did not end the picker"
[ "$(selection clipboard)" = taken ] || fail "Esc changed the clipboard"
echo "ok: the remembered collection opened; Esc closed it"

# Answers the input box titled $1 with the text $2.
answer_box() {
  local box
  box=$(wait_for_window "$1" 20) || fail "no \"$1\" box"
  timeout 5 xdotool windowactivate --sync "$box" 2>/dev/null || true
  timeout 5 xdotool key ctrl+a
  timeout 5 xdotool type --delay 20 "$2"
  timeout 5 xdotool key Return
  wait_until_gone "$1" || fail "\"$1\" did not close"
}

# Insert: the filter's text offered as the new tagline, added in the
# file's own line end.
start_picker "$tags"
timeout 5 xdotool type --delay 30 "Damson"
timeout 5 xdotool key Insert
answer_box "Add Tagline" "Damson jam"
added='Apple pie\r\nBanana split\r\nCherry tart\r\nDamson jam\r\n'
for _ in $(seq 50); do
  [ "$(od -An -c "$tags")" = "$(printf "$added" | od -An -c)" ] && break
  sleep 0.1
done
[ "$(od -An -c "$tags")" = "$(printf "$added" | od -An -c)" ] ||
  fail "Insert did not add 'Damson jam': $(od -An -c "$tags" | tr -s ' ')"
echo "ok: Insert added a tagline"

# Delete asks first; No keeps the tagline, Yes removes it.
timeout 5 xdotool key ctrl+a BackSpace
timeout 5 xdotool type --delay 30 "banana"
timeout 5 xdotool key Delete
box=$(wait_for_window "Remove Tagline" 20) || fail "Delete asked nothing"
timeout 5 xdotool windowactivate --sync "$box" 2>/dev/null || true
timeout 5 xdotool key alt+n
wait_until_gone "Remove Tagline" || fail "No did not close the question"
grep -q 'Banana split' "$tags" || fail "No removed the tagline"
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true
timeout 5 xdotool key Delete
box=$(wait_for_window "Remove Tagline" 20) || fail "Delete asked nothing"
timeout 5 xdotool windowactivate --sync "$box" 2>/dev/null || true
timeout 5 xdotool key alt+y
wait_until_gone "Remove Tagline" || fail "Yes did not close the question"
for _ in $(seq 50); do
  grep -q 'Banana split' "$tags" || break
  sleep 0.1
done
[ "$(tr -d '\r' <"$tags" | tr '\n' '|')" = \
  "Apple pie|Cherry tart|Damson jam|" ] ||
  fail "Yes did not remove it: $(tr -d '\r' <"$tags" | tr '\n' '|')"
echo "ok: Delete asked, and removed the tagline on Yes"
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true
timeout 5 xdotool key Escape
wait_for_end

# F2 while another program appends: strace holds the commit in its sync
# of the temporary; a `>>` opens the file meanwhile, and waits on the
# lease; the commit gives way, and the edit is made again over the
# appended file.
if command -v strace >/dev/null 2>&1 &&
   strace -qq -o /dev/null /bin/true 2>/dev/null; then
  strace -qq -o "$work/strace.log" -f -y -e trace=fsync,fdatasync,openat \
    -e inject=fsync,fdatasync:delay_enter=400000 \
    "$program" --pick "$tags" >>"$work/nimbrel.log" 2>&1 &
  picker=$!
  pids+=("$picker")
  window=$(wait_for_window "Pick a Tagline" 20) || fail "no picker under strace"
  timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true
  timeout 5 xdotool type --delay 30 "apple"
  timeout 5 xdotool key F2
  (
    for _ in $(seq 500); do
      ls -A "$work/tags" | grep -q '^\.nimbrel-' && break
      sleep 0.01
    done
    printf 'Elder wine\r\n' >>"$tags"
  ) &
  appender=$!
  answer_box "Edit Tagline" "Apple crumble"
  wait "$appender"
  for _ in $(seq 100); do
    grep -q 'Apple crumble' "$tags" && break
    sleep 0.1
  done
  [ "$(tr -d '\r' <"$tags" | tr '\n' '|')" = \
    "Apple crumble|Cherry tart|Damson jam|Elder wine|" ] ||
    fail "the edit and the append: $(tr -d '\r' <"$tags" | tr '\n' '|')"
  # The append came inside the first commit, which gave way: the edit's
  # temporary was made twice.
  made=$(grep -c "tags>, \"\.nimbrel-.*O_EXCL" "$work/strace.log" || true)
  [ "$made" -ge 2 ] ||
    fail "the append did not come during the edit's commit ($made temporaries)"
  echo "ok: F2 edited the tagline while another program appended"
  # Esc ends the picker and strace with it (a signal to strace would only
  # detach it).
  timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true
  timeout 5 xdotool key Escape
  wait_until_gone "Pick a Tagline" || fail "Esc did not close the picker"
  wait_for_end
else
  echo "note: strace cannot trace here; the edit under an append is left out"
fi

# A 24-point desktop font makes the window as drawn larger than the
# 1024x768 screen: it opens inside it all the same, frame and all.
desktop_settings 24
start_picker "$tags"
x11_frame_extents "$window"
sleep 0.3
client_geometry "$window"
photograph_screen "$work/large.xwd" picker-24pt
echo "24 pt: the picker is ${WIDTH}x$HEIGHT at $X,$Y," \
  "its frame $left,$right,$top,$bottom"
[ $((X - left)) -ge 0 ] && [ $((Y - top)) -ge 0 ] &&
  [ $((X + WIDTH + right)) -le 1024 ] &&
  [ $((Y + HEIGHT + bottom)) -le 768 ] ||
  fail "at 24 points the picker reaches past the 1024x768 screen"
[ "$WIDTH" -gt 700 ] || fail "at 24 points the picker did not grow"
echo "ok: at 24 points the picker grew and stays inside the screen"
