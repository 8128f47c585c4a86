#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real nimbrel under a light and a dark colour scheme (Qt's default and
# Breeze Dark through Qt's KDE theme), photographed from Xvfb's
# framebuffer: the two-pixel rule under the menu bar must be etched into
# the window, its upper row darker than the window and its lower row
# lighter, in both. Skipped (exit 77) when Xvfb or xdotool is missing.
#   x11_dark_rule.sh PATH/TO/nimbrel PATH/TO/screen_probe
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
probe=$(x11_program "$2")
x11_require "rule colours" Xvfb xdotool xwininfo
x11_start
x11_tags
timeout 5 xdotool mousemove 0 0

# The brightness (red + green + blue) of pixel $1, $2 of photograph $3.
brightness() {
  local rgb
  rgb=$("$probe" pixel "$1" "$2" "$3") || return 1
  echo $((16#${rgb:0:2} + 16#${rgb:2:2} + 16#${rgb:4:2}))
}

problems=()
for scheme in light dark; do
  desktop_settings 9 "$([ $scheme = dark ] && echo dark)"
  "$program" >"$work/nimbrel.log" 2>&1 &
  nimbrel=$!
  pids+=("$nimbrel")
  main=$(wait_for_window Nimbrel 20) || fail "$scheme: no Nimbrel window"
  sleep 0.5
  client_geometry "$main"
  # The rule is the surface's first two rows, below the menu bar; the
  # window shows through four rows lower.
  top=$((Y + HEIGHT - 387)) x=$((X + 120))
  photograph_screen "$work/shot" "rule-$scheme"
  upper=$(brightness "$x" "$top" "$work/shot")
  lower=$(brightness "$x" $((top + 1)) "$work/shot")
  window=$(brightness "$x" $((top + 4)) "$work/shot")
  echo "$scheme: the rule's rows $upper and $lower on a window of $window"
  [ "$upper" -lt "$window" ] && [ "$lower" -gt "$window" ] ||
    problems+=("$scheme: the rule is not etched ($upper, $lower on $window)")
  kill "$nimbrel"
  wait "$nimbrel" 2>/dev/null || true
done
[ ${#problems[@]} -eq 0 ] || fail "$(printf '%s; ' "${problems[@]}")"
echo "ok: the rule is etched in light and dark colour schemes"
