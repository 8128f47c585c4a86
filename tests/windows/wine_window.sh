#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Nimbrel with its Windows installer into a private Wine prefix and
# drives the installed nimbrel.exe under a private Xvfb with real X key
# events, as the Linux window tests drive nimbrel: Sort, Find and Random on
# a tagline file in a folder whose name has non-ASCII letters. Each step is
# photographed from Xvfb's framebuffer (-fbdir) as a PNG, for a person to
# look at; the results are checked byte for byte. Then the uninstaller must
# take away what the installer put there. scripts/windows --test-window
# runs it; it needs the packed installer and takes about half a minute.
#   wine_window.sh SETUP.exe [PHOTOS-FOLDER]     default build-windows-app/photos
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
setup=$(readlink -f "$1")
photos=$(realpath -m "${2:-$root/build-windows-app/photos}")
[ -f "$setup" ] || { echo "FAIL: no installer at $1" >&2; exit 1; }

# shellcheck source-path=SCRIPTDIR source=../ui/x11_lib.sh
. "$root/tests/ui/x11_lib.sh"
x11_require "Wine window" Xvfb xdotool openbox wine wineserver convert xclip \
  unzip
x11_start
# The Windows Qt has its own platform plugin; the Linux tests' choice of
# xcb would make it look for one it does not have.
unset QT_QPA_PLATFORM
export WINEPREFIX="$work/wine" WINEDEBUG=-all
# No offer to install Mono or Gecko, which nothing here needs, and no
# desktop menu entries of the Start menu's (HOME is private anyway).
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
# However the test ends, every Windows process of the prefix ends with it
# (wine start leaves no process of the test's own to end).
trap 'wineserver -k 2>/dev/null || true; x11_cleanup' EXIT
mkdir -p "$photos"
rm -f "$photos"/*.png

shot=0
photograph() {
  shot=$((shot + 1))
  local png
  png=$(printf '%s/%02d-%s.png' "$photos" "$shot" "$1")
  convert "xwd:$screen" "$png"
  echo "photo: $png"
}

x11_daemon openbox --sm-disable >/dev/null 2>&1
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# The prefix, then the installer, silent; wineserver ends with the prefix's
# last process, so its end is the installer's.
timeout 300 wineboot --init >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log" >&2; fail "wineboot did not make the prefix"; }
timeout 120 wineserver --wait
timeout 300 wine "$setup" /S >"$work/setup.log" 2>&1 ||
  { cat "$work/setup.log" >&2; fail "the installer failed"; }
timeout 120 wineserver --wait
user_dir=
for dir in "$WINEPREFIX"/drive_c/users/*/AppData; do
  case "$dir" in */users/Public/*) ;; *) user_dir=$dir ;; esac
done
installed="$user_dir/Local/Programs/Nimbrel"
menu="$user_dir/Roaming/Microsoft/Windows/Start Menu/Programs/Nimbrel"
for file in nimbrel.exe uninstall.exe platforms/qwindows.dll; do
  [ -f "$installed/$file" ] || fail "the installer put no $file in $installed"
done
[ -f "$menu/Nimbrel.lnk" ] || fail "the installer made no Start-menu entry"
echo "ok: installed into $installed, with a Start-menu entry"

# The portable zip beside the installer holds every DLL its programs
# load: nimbrel-cli.exe, where the package has it, starts from the
# unpacked folder.
zip=${setup%-setup.exe}-windows-x64.zip
if [ -f "$zip" ]; then
  mkdir "$work/portable"
  (cd "$work/portable" && unzip -q "$zip")
  cli=$(ls "$work"/portable/*/nimbrel-cli.exe 2>/dev/null || true)
  if [ -z "$cli" ]; then
    [ ! -e "$installed/nimbrel-cli.exe" ] ||
      fail "the installer has nimbrel-cli.exe and the zip has not"
    echo "skip: no nimbrel-cli.exe in this package"
  else
    [ -f "$installed/nimbrel-cli.exe" ] ||
      fail "the installer put no nimbrel-cli.exe in $installed"
    timeout 60 wine "$cli" --version >"$work/cli.log" 2>&1 ||
      { cat "$work/cli.log" >&2; fail "nimbrel-cli.exe from the zip did not start"; }
    echo "ok: nimbrel-cli.exe from the zip: $(tr -d '\r' <"$work/cli.log" | head -n 1)"
  fi
fi

# The tagline file, in a folder of German and Russian letters: CR LF, as
# a Windows editor writes it.
folder="$work/Sprüche Цитаты"
mkdir "$folder"
crlf() { sed 's/$/\r/'; }
crlf >"$folder/Mönche.txt" <<'TAGS'
Über den Wolken ist die Freiheit grenzenlos.
Ein Tagline ohne Pointe ist wie Öl ohne Wasser.
Кошка гуляет сама по себе — и TAGLINE тоже.
apfel fällt nicht weit vom Stamm.
Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.
Straße und Maß: ein tagline für die ß-Prüfung.
TAGS
# No questions before an output is replaced, and results in message boxes
# rather than the editor.
printf '%s\r\n' '[Nimbrel]' 'ActivateNP = False' 'RandInText = False' \
  'Nocnfdlg = True' 'Text Editor = notepad.exe' >"$folder/nimbrel.ini"

cd "$folder"
wine "$installed/nimbrel.exe" >"$work/nimbrel.log" 2>&1 &
pids+=($!)
main=$(wait_for_window Nimbrel 60) || fail "the Nimbrel window did not appear"
sleep 2
photograph window

# Each command by its shortcut, from the window; the window answers with a
# message box named $2, photographed and then closed with Enter.
run() {
  local keys=$1 title=$2 box
  timeout 5 xdotool windowactivate --sync "$main" >/dev/null 2>&1 ||
    timeout 5 xdotool windowfocus --sync "$main" || true
  sleep 0.3
  timeout 5 xdotool key "$keys"
  box=$(wait_for_window "$title" 30) ||
    { photograph "no-$title"; fail "$keys did not show \"$title\""; }
  sleep 1
  photograph "$3"
  timeout 5 xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
}
close_box() {
  timeout 5 xdotool key Return
  wait_until_gone "$1" || fail "Enter did not close \"$1\""
}
bytes() { od -An -tx1 | tr -s ' \n' ' '; }

run ctrl+s "Yaaaa!" sorted
close_box "Yaaaa!"
expected=$(LC_ALL=C sort <"$folder/Mönche.txt" | bytes)
[ -f "$folder/tag_outp.txt" ] || fail "Sort wrote no tag_outp.txt"
[ "$(bytes <"$folder/tag_outp.txt")" = "$expected" ] ||
  { cat "$folder/tag_outp.txt" >&2; fail "tag_outp.txt is not the sorted file"; }
echo "ok: Sort wrote the file's lines in byte order, CR LF"

run ctrl+f "Yaaaa!" found
close_box "Yaaaa!"
expected=$(crlf <<'TAGS' | bytes
Ein Tagline ohne Pointe ist wie Öl ohne Wasser.
Кошка гуляет сама по себе — и TAGLINE тоже.
Straße und Maß: ein tagline für die ß-Prüfung.
TAGS
)
[ "$(bytes <"$folder/tag_outp.txt")" = "$expected" ] ||
  { cat "$folder/tag_outp.txt" >&2; fail "Find did not write the lines holding \"tagline\""; }
echo "ok: Find wrote the lines holding \"tagline\", in the file's order"

# The drawn tagline: a message box copies its text with Ctrl+C, and Wine
# hands Windows' clipboard to X's.
run ctrl+r "Your tagline:" random
timeout 5 xdotool key ctrl+c
sleep 1
drawn=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r') || true
close_box "Your tagline:"
[ -n "$drawn" ] || fail "the Random box's text could not be copied"
found=
while IFS= read -r line; do
  line=${line%$'\r'}
  if grep -qxF -- "$line" <<<"$drawn"; then found=$line; fi
done <"$folder/Mönche.txt"
[ -n "$found" ] || { echo "$drawn" >&2; fail "Random showed no line of the file"; }
echo "ok: Random showed a tagline of the file: $found"

# Ctrl+X ends the program.
timeout 5 xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
timeout 5 xdotool key ctrl+x
wait_until_gone Nimbrel || fail "Ctrl+X did not end the program"
timeout 60 wineserver --wait || true

# The Start-menu entry starts the program in the user's Documents, where
# Save Options (Options, Save Options: Alt+O, S) then keeps nimbrel.ini.
documents="$(dirname "$user_dir")/Documents"
rm -f "$documents/nimbrel.ini"
(cd / && wine start /unix "$menu/Nimbrel.lnk") >"$work/nimbrel.log" 2>&1
main=$(wait_for_window Nimbrel 60) ||
  fail "the Start-menu entry did not start the window"
sleep 1
timeout 5 xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
timeout 5 xdotool key alt+o
sleep 0.5
timeout 5 xdotool key s
for _ in $(seq 50); do
  [ -f "$documents/nimbrel.ini" ] && break
  sleep 0.2
done
photograph start-menu
[ -f "$documents/nimbrel.ini" ] ||
  fail "Save Options from the Start-menu entry's window wrote no Documents\\nimbrel.ini"
timeout 5 xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
timeout 5 xdotool key ctrl+x
wait_until_gone Nimbrel || fail "Ctrl+X did not end the program"
timeout 60 wineserver --wait || true
echo "ok: the Start-menu entry starts Nimbrel in Documents"

# Uninstalled in place (_?=), so that its end is known; every file goes but
# the uninstaller itself, which cannot remove its own file from there.
timeout 120 wine "$installed/uninstall.exe" /S "_?=$(winepath -w "$installed")" \
  >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log" >&2; fail "the uninstaller failed"; }
timeout 60 wineserver --wait || true
left=$(cd "$installed" && find . -type f ! -name uninstall.exe)
[ -z "$left" ] || fail "the uninstaller left: $left"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
echo "ok: the uninstaller removed the program and its Start-menu entry"
