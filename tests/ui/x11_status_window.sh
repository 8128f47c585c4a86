#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The live status window of the real nimbrel, photographed from the screen
# of a private Xvfb while a Find and a Sort run on files big enough to take
# a second or more: once with no window manager and once under openbox.
#
# Sort and Find do not return to the event loop while they work (they let
# the window system through only every few milliseconds), so the window is
# on screen only if it is painted when shown and its bar is painted at once
# whenever it moves. The photographs are copies of the
# framebuffer file Xvfb keeps (-fbdir), which holds what the screen shows;
# `xwd -root` can return a black window in the same run. The test fails
# unless, during each command, the status window's place shows something
# other than the main window behind it and other than one flat colour, and
# its bar changes between photographs.
#
# Skipped (exit 77) only where Xvfb is not installed.
#   x11_status_window.sh PATH/TO/nimbrel PATH/TO/nimbrel-cli PATH/TO/screen_probe
set -euo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed; the status window test needs it."
  exit 77
fi
for tool in xdotool xprop xwininfo openbox; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "FAIL: $tool is not installed (scripts/deps.sh lists it)" >&2; exit 1; }
done

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
cli=$(x11_program "$2")
probe=$(x11_program "$3")
# The work folder, its cleanup, a private D-Bus; the Xvfb comes later.
x11_work
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- nimbrel's output:" >&2
  cat "$work/nimbrel.log" >&2 2>/dev/null || true
  exit 1
}

# The status window's client area, as the program places it, and its bar
# within it.
readonly STATUS_WIDTH=321 STATUS_HEIGHT=73
readonly BAR_LEFT=8 BAR_TOP=40 BAR_WIDTH=305 BAR_HEIGHT=25
# How long the command line program should take on the files; the window
# takes as long or longer.
readonly TARGET_MS=1200

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Milliseconds that nimbrel-cli takes for "$@" in folder $1.
cli_ms() {
  local folder=$1 start
  shift
  start=$(now_ms)
  (cd "$folder" && "$cli" "$@" >/dev/null) || fail "nimbrel-cli $* failed"
  echo $(($(now_ms) - start))
}

# $2 lines of $1; yes ends by the broken pipe that head leaves it.
repeat_line() {
  yes "$1" | head -n "$2" || [ "${PIPESTATUS[1]}" -eq 0 ]
}

# The Find file: every line holds the default find text "tagline", so every
# line is copied. Grown from a sample until the command takes TARGET_MS.
make_find_file() {
  local folder=$1 lines=2000000 ms
  mkdir -p "$folder"
  repeat_line $'A tagline\r' "$lines" >"$folder/find.txt"
  ms=$(cli_ms "$folder" find -y tagline find.txt)
  lines=$((lines * TARGET_MS / (ms > 0 ? ms : 1) + 1))
  # At most about 1 GiB.
  [ "$lines" -gt 100000000 ] && lines=100000000
  repeat_line $'A tagline\r' "$lines" >"$folder/find.txt"
  rm -f "$folder/tag_outp.txt"
}

# The Sort file: the most taglines a file may hold, all sharing a long
# beginning, the length grown from a sample until the command takes
# TARGET_MS.
make_sort_file() {
  local folder=$1 length=500 ms
  mkdir -p "$folder"
  sort_lines "$length" >"$folder/sort.txt"
  ms=$(cli_ms "$folder" sort -y sort.txt)
  # nimbrel-cli sorts by another way than the window (no tagline limit,
  # eight bytes compared at a time), and the window's status shows only
  # while it reads and writes: twice the time, so that a loaded machine
  # still gives the photographs enough moments.
  length=$((length * 2 * TARGET_MS / (ms > 0 ? ms : 1) + 1))
  [ "$length" -gt 8000 ] && length=8000
  sort_lines "$length" >"$folder/sort.txt"
  rm -f "$folder/tag_outp.txt"
}
sort_lines() {
  local beginning
  beginning=$(head -c "$1" /dev/zero | tr '\0' q)
  # Numbered in reverse, so that the sort has work to do.
  seq -f "$beginning%05g"$'\r' 65535 -1 1
}

make_find_file "$work/find"
make_sort_file "$work/sort"
echo "files: find.txt $(($(stat -c %s "$work/find/find.txt") >> 20)) MiB," \
  "sort.txt $(($(stat -c %s "$work/sort/sort.txt") >> 20)) MiB"
for folder in "$work/find" "$work/sort"; do
  # Results are announced in a message box rather than opened in an editor.
  printf '[Nimbrel]\r\nActivateNP = False\r\n' >"$folder/nimbrel.ini"
done

start_x() {
  x11_start_xvfb 800x600x24 -br
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}


# Waits up to $2 seconds for a visible window named $1 and prints its id.
wait_for_window() {
  local id
  for _ in $(seq $(($2 * 20))); do
    id=$(timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null |
         head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Copies the screen file into $1 every few milliseconds until $1/stop
# exists, and after each copy asks whether the window named $2 is shown:
# $1/shown lists the copies after which it was. The window is shown once
# and hidden once, so a copy taken between two such answers was taken while
# it was shown.
photograph() {
  local n=0 id=
  while [ ! -e "$1/stop" ]; do
    n=$((n + 1))
    cp "$screen" "$1/$(printf %05d $n).xwd" 2>/dev/null || true
    # A search over all windows until it turns up, then a quicker question
    # about that one window.
    if [ -z "$id" ]; then
      id=$(timeout 5 xdotool search --onlyvisible --name "^$2\$" \
           2>/dev/null | head -n 1) || true
      [ -n "$id" ] && echo "$n" >>"$1/shown"
    elif timeout 5 xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then
      echo "$n" >>"$1/shown"
    fi
    sleep 0.01
  done
}

# One command through the window: $1 the folder, $2 the key, $3 the status
# window's caption, $4 a name for the messages.
run_command() {
  local folder=$1 key=$2 caption=$3 name=$4 shots="$work/shots"
  rm -rf "$shots"
  mkdir "$shots"
  cd "$folder"
  "$program" >"$work/nimbrel.log" 2>&1 &
  local nimbrel=$!
  pids+=("$nimbrel")
  local main X Y WIDTH HEIGHT
  main=$(wait_for_window Nimbrel 20) || fail "$name: no Nimbrel window"
  # The main window is moved aside, so that the empty screen lies where the
  # status window opens: a status window that is not painted shows there as
  # one flat colour.
  timeout 5 xdotool windowmove --sync "$main" 560 81
  # A click on the heading, which takes no input, gives the main window the
  # keyboard also where no window manager would, and leaves the pointer
  # there.
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$main")"
  timeout 5 xdotool mousemove $((X + 196)) $((Y + HEIGHT - 387 + 20))
  sleep 0.1
  timeout 5 xdotool click 1
  local flat=
  for _ in $(seq 100); do
    cp "$screen" "$work/before.xwd"
    flat=$("$probe" region 180 250 360 130 "$work/before.xwd" | cut -d' ' -f2)
    [ "$flat" = 1 ] && break
    sleep 0.1
  done
  [ "$flat" = 1 ] || fail "$name: the main window would not move aside"

  photograph "$shots" "$caption" &
  local photographer=$!
  pids+=("$photographer")
  timeout 5 xdotool key "$key"
  local status_id geometry
  status_id=$(wait_for_window "$caption" 20) ||
    fail "$name: the status window \"$caption\" did not appear"
  geometry=$(timeout 5 xdotool getwindowgeometry --shell "$status_id") || true
  wait_for_window "Yaaaa!" 120 >/dev/null ||
    fail "$name: no \"Yaaaa!\" box after the command"
  touch "$shots/stop"
  wait "$photographer" || true
  kill "$nimbrel" 2>/dev/null || true
  wait "$nimbrel" 2>/dev/null || true

  X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$geometry"
  [ "$WIDTH" -eq $STATUS_WIDTH ] && [ "$HEIGHT" -eq $STATUS_HEIGHT ] ||
    fail "$name: the status window is ${WIDTH}x$HEIGHT"
  check_photographs "$name" "$shots" "$X" "$Y"
  rm -rf "$shots" "$folder/tag_outp.txt"
}

# The photographs of $2 taken while the status window was shown must show,
# at its place $3, $4, a painted window (its upper part, with the clock and
# the message, not one flat colour) and a bar that changes.
check_photographs() {
  local name=$1 shots=$2 X=$3 Y=$4
  local files=() n
  touch "$shots/shown"
  while read -r n; do
    grep -qx "$((n - 1))" "$shots/shown" &&
      files+=("$shots/$(printf %05d "$n").xwd")
  done <"$shots/shown"
  [ ${#files[@]} -ge 10 ] ||
    fail "$name: only ${#files[@]} photographs while the status window showed"
  local upper bar
  upper=$("$probe" region "$X" "$Y" $STATUS_WIDTH $BAR_TOP "${files[@]}")
  bar=$("$probe" region $((X + BAR_LEFT)) $((Y + BAR_TOP)) $BAR_WIDTH \
        $BAR_HEIGHT "${files[@]}")
  local painted=0 bars=()
  local colours bar_hash
  while read -r _ colours _ && read -r _ _ bar_hash <&3; do
    if [ "$colours" = - ] || [ "$colours" -le 2 ]; then continue; fi
    painted=$((painted + 1))
    bars+=("$bar_hash")
  done < <(echo "$upper") 3< <(echo "$bar")
  local distinct=0
  [ $painted -gt 0 ] && distinct=$(printf '%s\n' "${bars[@]}" | sort -u | wc -l)
  echo "$name: ${#files[@]} photographs while the status window showed," \
    "painted in $painted, $distinct different bars"
  [ "$painted" -gt 0 ] ||
    fail "$name: the status window showed as one flat colour only"
  [ "$distinct" -ge 2 ] ||
    fail "$name: the bar did not change while the command ran"
}

for wm in none openbox; do
  start_x
  [ "$wm" = openbox ] && x11_start_openbox
  run_command "$work/find" ctrl+f "Finding Text" "Find, window manager: $wm"
  run_command "$work/sort" ctrl+s "Sorting Text" "Sort, window manager: $wm"
  stop_all
done
echo "ok: the status window is painted and its bar moves during Find and Sort"
