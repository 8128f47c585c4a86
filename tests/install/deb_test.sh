#!/usr/bin/env bash
# Builds the .deb from the build tree, unpacks it with dpkg -x into a
# temporary root and checks it as a user of the package would meet it: the
# files are where the desktop and man(1) look, the desktop entry and the
# AppStream data validate, the entry starts the installed program in the
# home folder, and the installed nimbrel-cli runs.
#   deb_test.sh --cpack-config FILE --version X.Y.Z --cli BINARY
#               [--gui BINARY --appstream-id ID]
# With --deb PACKAGE instead of --cpack-config it checks that package
# (scripts/package does, on the package it has just built).
# Exits 77 (skipped) when the programs are not built or a tool is missing.
set -euo pipefail

cpack_config='' deb='' version='' cli='' gui='' appstream_id=''
while [ $# -gt 0 ]; do
  case "$1" in
    --cpack-config) cpack_config=$2 ;;
    --deb) deb=$2 ;;
    --version) version=$2 ;;
    --cli) cli=$2 ;;
    --gui) gui=$2 ;;
    --appstream-id) appstream_id=$2 ;;
    *) echo "usage: deb_test.sh --cpack-config FILE --version V --cli BIN" \
            "[--gui BIN --appstream-id ID]" >&2; exit 2 ;;
  esac
  shift 2
done

skip() { echo "SKIPPED: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for program in "$cli" ${gui:+"$gui"}; do
  [ -x "$program" ] || skip "$program is not built (build everything first)"
done
tools=(cpack dpkg dpkg-deb dpkg-shlibdeps file)
[ -n "$gui" ] && tools+=(desktop-file-validate appstreamcli)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null ||
    skip "$tool is missing (scripts/deps.sh installs it with the test packages)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-deb.XXXXXX")
launched=
cleanup() {
  if [ -n "$launched" ]; then kill -KILL "$launched" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ -z "$deb" ]; then
  # cpack's scratch tree goes to the temporary folder too, so two runs of the
  # suite on one build tree cannot trip over each other.
  if ! cpack --config "$cpack_config" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1
  then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
  fi
  debs=("$tmp"/pkg/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "FAIL: expected one .deb, cpack made: ${debs[*]}"; exit 1; }
  deb=${debs[0]}
  pass "built $(basename "$deb")"
fi

# Dependencies come from dpkg-shlibdeps, not from a hand-kept list.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
expected_libs=(libc6)
[ -n "$gui" ] && expected_libs+=(libqt6widgets6)
for lib in "${expected_libs[@]}"; do
  [[ ", $depends" == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
    fail "Depends lacks $lib"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] ||
  fail "package version is $(dpkg-deb -f "$deb" Version), not $version-1"

root=$tmp/root
dpkg -x "$deb" "$root"

files=(usr/bin/nimbrel-cli usr/share/man/man1/nimbrel-cli.1.gz)
if [ -n "$gui" ]; then
  files+=(usr/bin/nimbrel
          usr/share/man/man1/nimbrel.1.gz
          usr/share/doc/nimbrel/readme.txt
          usr/share/applications/nimbrel.desktop
          usr/share/icons/hicolor/32x32/apps/nimbrel.png
          usr/share/icons/hicolor/scalable/apps/nimbrel.svg
          "usr/share/metainfo/$appstream_id.metainfo.xml")
fi
for f in "${files[@]}"; do
  [ -f "$root/$f" ] && pass "$f" || fail "$f is not in the package"
done

out=$("$root/usr/bin/nimbrel-cli" --version 2>&1) &&
  [ "$out" = "nimbrel-cli $version" ] &&
  pass "installed nimbrel-cli --version says '$out'" ||
  fail "installed nimbrel-cli --version said '$out'"

if command -v man >/dev/null; then
  for page in "$root"/usr/share/man/man1/*; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings \
               -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] && pass "man page $(basename "$page") renders cleanly" ||
      fail "man page $(basename "$page"): $warnings"
  done
fi

if [ -z "$gui" ]; then
  [ "$failures" -eq 0 ] || exit 1
  echo "The window was not built: desktop files not checked."
  exit 0
fi

desktop=$root/usr/share/applications/nimbrel.desktop
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
  pass "desktop-file-validate"
else
  fail "desktop-file-validate: $out"
fi
if out=$(appstreamcli validate-tree --no-net --pedantic "$root" 2>&1); then
  pass "appstreamcli validate-tree: $(echo "$out" | tail -n 1)"
  if [ "$(echo "$out" | grep -c '^[EWIP]:')" -ne 0 ]; then
    fail "appstreamcli reports: $out"
  fi
else
  fail "appstreamcli validate-tree: $out"
fi

file_type=$(file -b "$root/usr/share/icons/hicolor/32x32/apps/nimbrel.png")
[[ "$file_type" == "PNG image data, 32 x 32,"* ]] &&
  pass "32x32 icon: $file_type" || fail "32x32 icon is $file_type"

# The entry names the program without a path, as the desktop looks it up in
# PATH; it must be the installed binary that TryExec and Exec both reach.
try_exec=$(sed -n 's/^TryExec=//p' "$desktop")
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$try_exec" = nimbrel ] && [ -x "$root/usr/bin/$try_exec" ] ||
  fail "TryExec '$try_exec' is not the installed usr/bin/nimbrel"

# Start the entry as a desktop does (GIO's launcher) with the package's bin
# folder first in PATH, from a folder that is not home: the program must be
# the installed one and run in the home folder, where nimbrel.ini belongs.
if command -v gio >/dev/null; then
  mkdir -p "$tmp/home" "$tmp/elsewhere"
  (cd "$tmp/elsewhere" &&
   env -u DBUS_SESSION_BUS_ADDRESS HOME="$tmp/home" \
       PATH="$root/usr/bin:$PATH" gio launch "$desktop") >"$tmp/gio.log" 2>&1 ||
    fail "gio launch: $(cat "$tmp/gio.log")"
  for _ in $(seq 100); do
    for proc in /proc/[0-9]*; do
      if [ "$(readlink "$proc/exe" 2>/dev/null)" = "$root/usr/bin/nimbrel" ]; then
        launched=${proc#/proc/}
        break 2
      fi
    done
    sleep 0.1
  done
  if [ -z "$launched" ]; then
    fail "the desktop entry did not start $root/usr/bin/nimbrel"
  else
    cwd=$(readlink "/proc/$launched/cwd")
    [ "$cwd" = "$tmp/home" ] && pass "started from the menu, runs in home" ||
      fail "started from the menu, runs in $cwd instead of home"
  fi
else
  echo "note: gio is missing, the desktop entry was only read, not started"
  [[ "$exec_line" == *"cd ~; exec nimbrel\"" ]] ||
    fail "Exec '$exec_line' does not start nimbrel in the home folder"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "All package checks passed."
