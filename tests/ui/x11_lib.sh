# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Shared by the tests that drive the real nimbrel under a private Xvfb.
# Source it, then:
#   x11_require WHAT TOOL...  skip the test (exit 77) when a tool is missing
#   x11_start                 a work folder ($work, removed at exit), fail(),
#                             the processes in ${pids[@]} ended at exit
#                             (with $x11_kill_signal, TERM unless set), a
#                             private Xvfb as $DISPLAY, Qt on xcb, HOME in
#                             the work folder; $screen is the file in
#                             which Xvfb keeps its screen (-fbdir), the
#                             photographs' source
# and the helpers below that find the program's windows and click into it.

x11_require() {
  local what=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed; the $what test needs it."
      exit 77
    fi
  done
}

x11_cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "-${x11_kill_signal:-TERM}" "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- nimbrel's output:" >&2
  cat "$work/nimbrel.log" >&2 2>/dev/null || true
  exit 1
}

x11_start() {
  work=$(mktemp -d)
  pids=()
  trap x11_cleanup EXIT
  # Xvfb picks a free display itself and writes its number to fd 3. An X
  # server resets when its last client leaves, and a program that connects
  # during the reset is refused ("could not connect to display"): the
  # tests start one program after another, so it never resets.
  mkdir "$work/fb"
  Xvfb -displayfd 3 -noreset -screen 0 "${x11_screen:-1024x768}x24" -fbdir "$work/fb" \
    -nolisten tcp \
    3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  local _
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || {
    cat "$work/xvfb.log" >&2
    fail "Xvfb did not start"
  }
  DISPLAY=":$(cat "$work/display")"
  screen="$work/fb/Xvfb_screen0"
  export DISPLAY
  export QT_QPA_PLATFORM=xcb HOME="$work" XDG_RUNTIME_DIR="$work/run"
  unset WAYLAND_DISPLAY
  mkdir -m 700 "$work/run"
  mkdir "$work/tags"
}

# Visible windows named exactly $1, one id per line; empty when none.
windows_named() {
  timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}
# Waits up to $2 seconds for a visible window named $1 and prints its id.
wait_for_window() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(windows_named "$1" | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# Waits up to 10 seconds until no visible window is named $1.
wait_until_gone() {
  for _ in $(seq 100); do
    [ -z "$(windows_named "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}
# Sets X, Y, WIDTH and HEIGHT to where window $1's own area lies on the
# screen, its frame left out (xdotool's answer is off by the frame under a
# reparenting window manager).
client_geometry() {
  local info
  info=$(timeout 5 xwininfo -id "$1") || return 1
  X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}
# Clicks into the find box of the main window $1.
click_find_box() {
  # shellcheck disable=SC2034  # set by the eval below; WIDTH is unused
  local X Y WIDTH HEIGHT
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$1")"
  # The controls' surface is 387 pixels high, below the menu bar; txtFind
  # lies at 24, 280 on it (its frame at 16, 256 and it at 8, 24 inside).
  local menu=$((HEIGHT - 387))
  timeout 5 xdotool mousemove $((X + 24 + 60)) $((Y + menu + 280 + 9))
  sleep 0.2
  timeout 5 xdotool click 1
  sleep 0.3
}

# Copies the screen to $1 (a photograph screen_probe reads) and, when
# NIMBREL_TEST_PHOTOS names a folder, leaves a PNG of it there as $2.png for
# a person to look at.
photograph_screen() {
  cp "$screen" "$1"
  if [ -n "${NIMBREL_TEST_PHOTOS:-}" ] && [ -n "${probe:-}" ]; then
    mkdir -p "$NIMBREL_TEST_PHOTOS"
    "$probe" png "$NIMBREL_TEST_PHOTOS/$2.png" "$1" || true
  fi
}
# Processor time (user and system) that process $1 has used, in clock ticks.
cpu_ticks() {
  local fields
  read -r -a fields <"/proc/$1/stat"
  # The name in parentheses holds no space here; utime and stime are the
  # 14th and 15th fields.
  echo $((fields[13] + fields[14]))
}
