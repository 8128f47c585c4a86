#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A window shown over the real nimbrel while a long Sort or Find runs, and closed
# again, must leave no trace: the main window and the status window are
# repainted where it lay while the command still runs. Photographed from
# the screen of a private Xvfb, with no window manager and under openbox.
#
# The command is made long by the input alone: strace delays every read of
# that one file (nothing else of the program, whose threads it follows; the
# private session bus keeps libdbus from starting a bus daemon under it,
# which strace would follow and wait for), so it spends seconds
# reading, as it would from a slow disk; Sort changes nothing in its status
# window meanwhile. The test fails unless, within a second of the
# other window's closing and while the status window still shows, the
# screen where that window lay is again exactly as it was before it opened.
#
# During the Sort the window manager's ping (_NET_WM_PING, sent by wm_ping
# as a window manager would) must be answered within a second, or a
# desktop would offer to end the program.
#
# Skipped (exit 77) when Xvfb, xdotool, xlogo or strace is not installed.
#   x11_repaint.sh PATH/TO/nimbrel PATH/TO/screen_probe PATH/TO/wm_ping
set -euo pipefail
# strace ends the traced program when the test ends it.
x11_kill_signal=KILL

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
probe=$(x11_program "$2")
ping=$(x11_program "$3")
x11_require "X11 repaint" Xvfb xdotool xwininfo xlogo strace openbox xprop
x11_start
# 10000 taglines of about 100 bytes in reverse order: four blocks of
# reading, read twice (once to count, once to keep); under 1 MiB, so that
# the file is read by read(), not through views of it.
seq -f "$(head -c 83 /dev/zero | tr '\0' r)tagline%05g"$'\r' 10000 -1 1 \
  >"$work/tags/a_tags.txt"
printf '[Nimbrel]\r\nActivateNP = False\r\n' >"$work/tags/nimbrel.ini"
# Half a second for every read of the input.
readonly READ_DELAY_US=500000

# The hashes of the screen in photograph $1 where the other window lies:
# the main window above the status window's frame, and the status window's
# clock and message. A window manager's title bars, which change with the
# focus, are left out.
region_hash() {
  {
    "$probe" region "${mainbox_part[@]}" "$1"
    "$probe" region "${status_part[@]}" "$1"
  } | cut -d' ' -f3 | tr '\n' ' '
}

# One command through the window: $1 a name for the messages, $2 its key,
# $3 its status window's caption.
run_command() {
  local name=$1 key=$2 caption=$3
  rm -f "$work/tags/tag_outp.txt"
  cd "$work/tags"
  strace -qq -o /dev/null -f -P "$work/tags/a_tags.txt" -e trace=read \
    -e inject=read:delay_exit=$READ_DELAY_US \
    "$program" >"$work/nimbrel.log" 2>&1 &
  local nimbrel=$!
  pids+=("$nimbrel")
  local main X Y WIDTH HEIGHT
  main=$(wait_for_window Nimbrel 30) || fail "$name: no Nimbrel window"
  client_geometry "$main"
  local main_x=$X main_y=$Y
  # A click on the heading gives the main window the keyboard.
  timeout 5 xdotool mousemove $((X + 196)) $((Y + HEIGHT - 387 + 20))
  sleep 0.2
  timeout 5 xdotool click 1
  sleep 0.2
  timeout 5 xdotool key "$key"
  local status
  status=$(wait_for_window "$caption" 20) ||
    fail "$name: the status window did not appear"
  # The pointer, which Xvfb draws into its screen, out of the way.
  timeout 5 xdotool mousemove 0 0
  client_geometry "$status"
  # The other window covers the main window's lists and the status window's
  # clock and message, not its bar, which moves.
  local place=("$((main_x + 60))" "$((Y - 80))" 240 "$((80 + 32))")
  [ "${place[1]}" -gt "$main_y" ] || fail "$name: the status window is at $Y"
  mainbox_part=("${place[0]}" "${place[1]}" "${place[2]}" 50)
  status_part=("$((X + 8))" "$Y" "$((WIDTH - 16))" 32)

  # The screen there before, once it has settled (the main window drawn
  # disabled).
  local before='' previous=''
  for _ in $(seq 50); do
    photograph_screen "$work/before" "repaint-$name-before"
    before=$(region_hash "$work/before" "${place[@]}")
    [ -n "$previous" ] && [ "$before" = "$previous" ] && break
    previous=$before
    sleep 0.1
  done

  xlogo -geometry "${place[2]}x${place[3]}+${place[0]}+${place[1]}" &
  local logo=$!
  pids+=("$logo")
  local covered=
  for _ in $(seq 50); do
    photograph_screen "$work/covered" "repaint-$name-covered"
    [ "$(region_hash "$work/covered" "${place[@]}")" != "$before" ] &&
      covered=1 && break
    sleep 0.1
  done
  [ -n "$covered" ] || fail "$name: the other window did not show"
  kill "$logo"
  wait "$logo" 2>/dev/null || true

  local restored='' start=$(($(date +%s%N) / 1000000)) ms=0
  while [ "$ms" -lt 1000 ]; do
    photograph_screen "$work/after" "repaint-$name-after"
    ms=$(($(date +%s%N) / 1000000 - start))
    [ "$(region_hash "$work/after" "${place[@]}")" = "$before" ] &&
      restored=1 && break
    sleep 0.05
  done
  [ -n "$(windows_named "$caption")" ] ||
    fail "$name: the command ended before the screen could be checked"
  [ -n "$restored" ] ||
    fail "$name: the closed window's picture stayed on the program's windows"
  echo "$name: repainted ${ms} ms after the other window closed"
  if [ "$key" = ctrl+s ]; then
    local answered
    answered=$("$ping" "$main" 1000) ||
      fail "$name: the window manager's ping went unanswered for a second"
    [ -n "$(windows_named "$caption")" ] ||
      fail "$name: the command ended before the ping could be checked"
    echo "$name: the window manager's ping answered in $answered ms"
  fi
  wait_for_window "Yaaaa!" 60 >/dev/null ||
    fail "$name: no \"Yaaaa!\" box after the command"
  if [ "$key" = ctrl+s ]; then
    cmp -s "$work/tags/tag_outp.txt" <(sort "$work/tags/a_tags.txt") ||
      fail "$name: tag_outp.txt does not hold the sorted taglines"
  else
    cmp -s "$work/tags/tag_outp.txt" "$work/tags/a_tags.txt" ||
      fail "$name: tag_outp.txt does not hold the lines found"
  fi
  # The program itself, strace's child; strace ends with it. Should
  # anything else have come under the tracer, it is ended too rather than
  # waited for.
  pkill -TERM -P "$nimbrel" || true
  local _
  for _ in $(seq 100); do
    kill -0 "$nimbrel" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$nimbrel" 2>/dev/null; then
    echo "note: strace still traced $(pgrep -P "$nimbrel" -l | tr '\n' ' ')" >&2
    pkill -KILL -P "$nimbrel" || true
    kill -KILL "$nimbrel" 2>/dev/null || true
  fi
  wait "$nimbrel" 2>/dev/null || true
}

run_command "Sort, no window manager" ctrl+s "Sorting Text"
run_command "Find, no window manager" ctrl+f "Finding Text"
x11_start_openbox
run_command "Sort, openbox" ctrl+s "Sorting Text"
run_command "Find, openbox" ctrl+f "Finding Text"
echo "ok: a window closed over nimbrel during a Sort or a Find leaves no trace"
