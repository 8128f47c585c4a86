# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Desktop settings for the real-program tests, as a desktop hands them to
# Qt: Qt's KDE theme reads the font and colours from kdeglobals in the
# home folder (x11_lib.sh's $work), as qt6ct or a GTK theme would give
# them on other desktops. x11_lib.sh sources it; after x11_start:
#   desktop_settings POINTS [dark]   the desktop's font at POINTS, and a
#                                    dark colour scheme when asked
desktop_settings() {
  mkdir -p "$HOME/.config"
  {
    printf '[General]\nfont=DejaVu Sans,%s,-1,5,50,0,0,0,0,0\n' "$1"
    if [ "${2:-}" = dark ]; then
      # Breeze Dark's colours.
      printf '[Colors:Window]\nBackgroundNormal=49,54,59\n'
      printf 'ForegroundNormal=239,240,241\n'
      printf '[Colors:View]\nBackgroundNormal=35,38,41\n'
      printf 'ForegroundNormal=239,240,241\n'
      printf '[Colors:Button]\nBackgroundNormal=49,54,59\n'
      printf 'ForegroundNormal=239,240,241\n'
      printf '[Colors:Selection]\nBackgroundNormal=61,174,233\n'
      printf 'ForegroundNormal=239,240,241\n'
    fi
  } >"$HOME/.config/kdeglobals"
  export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
}
