# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Shared by the tests that drive the real nimbrel under a private Xvfb.
# Source it, then:
#   x11_program PATH          PATH made absolute (program=$(x11_program
#                             "$1")); the test fails (exit 1) when it is no
#                             program
#   x11_require WHAT TOOL...  skip the test (exit 77) when a tool is missing
#   x11_start                 a work folder ($work, removed however the
#                             script ends), fail(), the processes in
#                             ${pids[@]} ended at exit (with
#                             $x11_kill_signal, TERM unless set), a private
#                             Xvfb as $DISPLAY and a private D-Bus session
#                             bus, Qt on xcb, HOME, TMPDIR and
#                             XDG_RUNTIME_DIR in the work folder; $screen is
#                             the file in which Xvfb keeps its screen
#                             (-fbdir), the photographs' source
#   x11_work                  only the work folder, its cleanup and the bus
#   x11_start_xvfb GEOMETRY [ARG...]
#                             only the Xvfb (again after the last one ended)
#   x11_tags                  after x11_start: tags.txt of two taglines (CR
#                             LF) in $work/tags, the script's folder then
#   x11_atspi                 atspi=1, and Qt's accessibility on, where AT-SPI
#                             can run over the test's own bus; else atspi=
# and the helpers below that find the program's windows and click into it,
# and desktop_settings (x11_desktop.sh).
#
# Nothing of the caller's desktop reaches the program: a session bus of its
# own, or none. With DBUS_SESSION_BUS_ADDRESS unset, libdbus on a system
# with dbus-x11 starts a bus for the X display by itself (dbus-launch); that
# daemon outlives the test, and a tracer following the program waits for it
# for ever. From here on the address names a bus that does not exist, until
# x11_work starts the test's own. A shell of the test that sources this
# again keeps that bus.
if [ "${NIMBREL_X11_BUS:-}" != "${DBUS_SESSION_BUS_ADDRESS:-}" ] ||
   [ -z "${NIMBREL_X11_BUS:-}" ]; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/nimbrel-test-no-bus"
  unset AT_SPI_BUS_ADDRESS
fi
unset DBUS_SYSTEM_BUS_ADDRESS SESSION_MANAGER

# The displays the tests take: a range of their own, clear of the low ones
# that desktops, VNC and other test suites take from :0 up.
readonly X11_FIRST_DISPLAY=${NIMBREL_X11_FIRST_DISPLAY:-420}
readonly X11_DISPLAYS=${NIMBREL_X11_DISPLAYS:-200}

x11_program() {
  local path
  path=$(readlink -f "$1")
  [ -x "$path" ] || { echo "FAIL: no program at $1" >&2; exit 1; }
  echo "$path"
}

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
    # Xvfb always by TERM: killed, it leaves its lock and socket in /tmp.
    if [ "$pid" = "${x11_xvfb_pid:-}" ]; then
      kill -TERM "$pid" 2>/dev/null || true
    else
      kill "-${x11_kill_signal:-TERM}" "$pid" 2>/dev/null || true
    fi
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  x11_stop_bus
  [ -n "${work:-}" ] && rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- nimbrel's output:" >&2
  cat "$work/nimbrel.log" >&2 2>/dev/null || true
  exit 1
}

# Runs "$@" in the background, ended by the kernel if this script dies
# before it could end it (CTest's timeout kills the script alone).
x11_daemon() {
  if command -v setpriv >/dev/null 2>&1; then
    setpriv --pdeathsig KILL -- "$@" &
  else
    "$@" &
  fi
}

# A session bus of the test's own, in the work folder, and the services it
# starts (the accessibility bus) under XDG_RUNTIME_DIR there too. Without
# dbus-daemon the program gets no bus at all.
x11_bus_pid=
x11_start_bus() {
  command -v dbus-daemon >/dev/null 2>&1 || return 0
  local address="unix:path=$XDG_RUNTIME_DIR/bus"
  x11_daemon dbus-daemon --session --nofork --nopidfile \
    --address="$address" >"$work/dbus.log" 2>&1
  x11_bus_pid=$!
  local _
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/bus" ] && break
    sleep 0.05
  done
  [ -S "$XDG_RUNTIME_DIR/bus" ] || {
    cat "$work/dbus.log" >&2
    fail "the private D-Bus session bus did not start"
  }
  export DBUS_SESSION_BUS_ADDRESS="$address" NIMBREL_X11_BUS="$address"
}
# Ends the bus and whatever it started (they are its children).
x11_stop_bus() {
  [ -n "$x11_bus_pid" ] || return 0
  local child
  for child in $(pgrep -P "$x11_bus_pid" 2>/dev/null); do
    pkill -TERM -P "$child" 2>/dev/null || true
    kill -TERM "$child" 2>/dev/null || true
  done
  kill -TERM "$x11_bus_pid" 2>/dev/null || true
  wait "$x11_bus_pid" 2>/dev/null || true
  x11_bus_pid=
}

x11_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-x11.XXXXXX")
  pids=()
  trap x11_cleanup EXIT
  # An interrupt or CTest's TERM ends the script through its EXIT trap.
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mkdir -m 700 "$work/run" "$work/tmp"
  export HOME="$work" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
  x11_start_bus
}

# Starts Xvfb on a free display of the tests' range, from a place in it
# that differs between runs, taking the next where one is taken (by another
# test's server, or between the look and the start). An X server resets
# when its last client leaves, and a program that connects during the reset
# is refused ("could not connect to display"): the tests start one program
# after another, so it never resets. Sets DISPLAY and screen.
x11_start_xvfb() {
  local geometry=$1
  shift
  rm -rf "$work/fb"
  mkdir "$work/fb"
  local try number xvfb _
  for try in $(seq 0 19); do
    number=$((X11_FIRST_DISPLAY + ($$ + try * 7) % X11_DISPLAYS))
    [ -e "/tmp/.X$number-lock" ] && continue
    : >"$work/display"
    x11_daemon Xvfb ":$number" -displayfd 3 -noreset -screen 0 "$geometry" \
      -fbdir "$work/fb" -nolisten tcp "$@" \
      3>"$work/display" 2>"$work/xvfb.log"
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      pids+=("$xvfb")
      x11_xvfb_pid=$xvfb
      DISPLAY=":$number"
      screen="$work/fb/Xvfb_screen0"
      export DISPLAY
      return 0
    fi
    kill -KILL "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  cat "$work/xvfb.log" >&2
  fail "Xvfb did not start on any display from :$X11_FIRST_DISPLAY" \
    "to :$((X11_FIRST_DISPLAY + X11_DISPLAYS - 1))"
}

x11_start() {
  x11_work
  x11_start_xvfb "${x11_screen:-1024x768}x24"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  mkdir "$work/tags"
}

x11_tags() {
  printf 'pear\r\napple\r\n' >"$work/tags/tags.txt"
  cd "$work/tags" || exit 1
}

# shellcheck disable=SC2034  # atspi is read by the test that sources this
x11_atspi() {
  atspi=
  if [ -S "$XDG_RUNTIME_DIR/bus" ] &&
     [ -x /usr/libexec/at-spi-bus-launcher ] &&
     /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    atspi=1
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  fi
}

# Starts openbox and waits up to ten seconds until it manages the screen.
x11_start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  local _
  for _ in $(seq 100); do
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
      grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "openbox did not start"
}
# Waits up to ten seconds for process $1 to end; sets ended to its exit
# status, empty while it still runs.
x11_wait_for_exit() {
  ended=
  local _
  for _ in $(seq 100); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1" && ended=0 || ended=$?
      return 0
    fi
    sleep 0.1
  done
}

# The frame's extents of window $1 into left, right, top and bottom, once
# the window manager has framed it (up to five seconds; 0 without one).
# shellcheck disable=SC2034  # read by the tests that source this
x11_frame_extents() {
  local extents='' _
  for _ in $(seq 50); do
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
              sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] && break
    sleep 0.1
  done
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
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

# shellcheck source-path=SCRIPTDIR source=x11_desktop.sh
. "$(dirname "${BASH_SOURCE[0]}")/x11_desktop.sh"
