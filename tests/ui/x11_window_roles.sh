#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real nimbrel under a private Xvfb and D-Bus session bus, read over AT-SPI
# (atspi_tree.py) as a screen reader reads it: the About box must be a
# dialog named by its title, not a filler, and the main window must show
# no unnamed decorations (the rule under the menu bar, the outline round
# the shelf pictures). Skipped (exit 77) when Xvfb, xdotool, D-Bus, the
# AT-SPI bus or pyatspi is missing.
#   x11_window_roles.sh PATH/TO/nimbrel
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$here/x11_lib.sh"
program=$(x11_program "$1")
x11_require "window roles" Xvfb xdotool dbus-daemon
[ -x /usr/libexec/at-spi-bus-launcher ] || {
  echo "SKIP: at-spi2-core is not installed; the window roles test needs it."
  exit 77
}
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || {
  echo "SKIP: python3-pyatspi is not installed; the window roles test needs it."
  exit 77
}
x11_start
x11_tags

# On the test's own session bus (x11_start's), which starts the
# accessibility bus when Qt asks for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$program" >"$work/nimbrel.log" 2>&1 &
pids+=($!)
main=$(wait_for_window Nimbrel 20) || fail "Nimbrel did not open"
timeout 30 /usr/bin/python3 "$here/atspi_tree.py" Nimbrel >"$work/main.tree" ||
  true
timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null || true
timeout 5 xdotool key ctrl+a
if wait_for_window "About Nimbrel" 10 >/dev/null; then
  timeout 30 /usr/bin/python3 "$here/atspi_tree.py" "About Nimbrel" \
    >"$work/about.tree" || true
fi
[ -s "$work/main.tree" ] || fail "no main window over AT-SPI"
[ -s "$work/about.tree" ] || fail "no About box over AT-SPI"

# Unnamed fillers among the controls (below the window's own surface).
unnamed=$(awk -F'\t' '$1 >= 2 && $2 == "filler" && $3 == ""' "$work/main.tree" |
          wc -l)
echo "the main window shows $unnamed unnamed fillers among its controls"
about_role=$(head -n 1 "$work/about.tree" | cut -f2)
echo "the About box is a \"$about_role\" named" \
  "\"$(head -n 1 "$work/about.tree" | cut -f3)\""
[ "$unnamed" -eq 0 ] || {
  cat "$work/main.tree"
  fail "decorations of the main window are read as unnamed fillers"
}
[ "$about_role" = dialog ] || {
  cat "$work/about.tree"
  fail "the About box is a \"$about_role\", not a dialog"
}
echo "ok: the About box is a dialog; no decoration is read out"
