#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real nimbrel on Wayland: a private weston on its headless backend,
# Qt's wayland platform. The main window must be created as "Nimbrel",
# configured by the compositor and painted (a buffer attached after the
# compositor's configure), without a warning from Qt, and the program must
# then sit idle. The compositor places the window; the program asks for no
# place. Skipped (exit 77) when weston or Qt's wayland platform is missing.
#   wayland_weston.sh PATH/TO/nimbrel
set -euo pipefail
program=$(readlink -f "$1")
[ -x "$program" ] || { echo "FAIL: no program at $1" >&2; exit 1; }
command -v weston >/dev/null 2>&1 ||
  { echo "SKIP: weston is not installed; the Wayland test needs it."; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- nimbrel's output (Wayland requests and events left out):" >&2
  grep -v '^\[' "$work/nimbrel.log" >&2 2>/dev/null || true
  exit 1
}

mkdir -m 700 "$work/run" "$work/tags"
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
unset DISPLAY
weston --backend=headless-backend.so --socket=nimbrel-test --idle-time=0 \
  --width=1024 --height=768 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$work/run/nimbrel-test" ] && break
  sleep 0.1
done
[ -S "$work/run/nimbrel-test" ] || {
  cat "$work/weston.log" >&2
  fail "weston did not start"
}

printf 'pear\r\napple\r\n' >"$work/tags/tags.txt"
cd "$work/tags"
WAYLAND_DISPLAY=nimbrel-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  "$program" >"$work/nimbrel.log" 2>&1 &
nimbrel=$!
pids+=("$nimbrel")

# The window's toplevel, the compositor's configure of it, and then a
# buffer attached: the window is on the compositor's screen, painted.
painted=
for _ in $(seq 100); do
  if ! kill -0 "$nimbrel" 2>/dev/null; then
    grep -q 'Could not find the Qt platform plugin "wayland"' \
      "$work/nimbrel.log" &&
      { echo "SKIP: Qt's wayland platform (qt6-wayland) is not installed."; exit 77; }
    fail "nimbrel ended on Wayland"
  fi
  # libwayland 1.23 and later write an object as interface#id, older ones
  # as interface@id.
  if awk '/xdg_toplevel[@#][0-9]+\.set_title\("Nimbrel"\)/ { titled = 1 }
          titled && /xdg_surface[@#][0-9]+\.configure\(/ { configured = 1 }
          configured && /wl_surface[@#][0-9]+\.attach\(wl_buffer/ { found = 1 }
          END { exit !found }' "$work/nimbrel.log"; then
    painted=1
    break
  fi
  sleep 0.1
done
[ -n "$painted" ] || fail "the window \"Nimbrel\" was not configured and painted"
echo "ok: \"Nimbrel\" configured by weston and painted"

# Idle, and nothing for Qt to warn about (the window asks the compositor
# for no place, no activation, nothing Wayland does not offer).
sleep 0.5
read -r -a fields <"/proc/$nimbrel/stat"
before=$((fields[13] + fields[14]))
sleep 2
read -r -a fields <"/proc/$nimbrel/stat"
used=$((fields[13] + fields[14] - before))
ticks_per_second=$(getconf CLK_TCK)
echo "$used ticks (of $ticks_per_second a second) used in 2 s idle"
[ $((used * 10)) -le $((2 * ticks_per_second)) ] ||
  fail "the idle window used $used ticks in 2 s"
# Mesa's and libEGL's own notes on a machine without a GPU (Ubuntu's
# Mesa tries its Vulkan-based driver first) are the graphics stack's, not
# Qt's: the window draws into shared memory all the same.
if grep -v '^\[' "$work/nimbrel.log" | grep -v -E '^(MESA|libEGL warning):' |
  grep -q .; then
  fail "Qt had something to say on Wayland"
fi
echo "ok: nimbrel runs on Wayland, painted, idle and without warnings"
