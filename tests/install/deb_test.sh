#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two .debs from the build tree (nimbrel-cli, and nimbrel when
# the window is built), unpacks each with dpkg -x into a root of its own and
# checks them as a user of the packages would meet them: the files are where
# the desktop, man(1) and the shells look, each package holds only its own,
# nimbrel-cli needs no Qt, lintian --pedantic finds nothing to warn about,
# the binaries are hardened, the desktop entry and the AppStream data
# validate, the entry starts the installed program in the home folder, and
# the installed nimbrel-cli runs and completes in bash (and in zsh and fish
# where they are installed).
#   deb_test.sh --cpack-config FILE --version X.Y.Z --cli BINARY
#               [--gui BINARY --appstream-id ID]
# With --deb PACKAGE (once per package) instead of --cpack-config it checks
# those packages (scripts/package does, on the packages it has just built).
# Exits 77 (skipped) when the programs are not built or a tool is missing.
set -euo pipefail

cpack_config='' version='' cli='' gui='' appstream_id=''
debs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cpack-config) cpack_config=$2 ;;
    --deb) debs+=("$2") ;;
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
tools=(cpack dpkg dpkg-deb dpkg-shlibdeps file lintian readelf bash)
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

if [ ${#debs[@]} -eq 0 ]; then
  # cpack's scratch tree goes to the temporary folder too, so two runs of the
  # suite on one build tree cannot trip over each other.
  if ! cpack --config "$cpack_config" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1
  then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack could not build the packages"
    exit 1
  fi
  debs=("$tmp"/pkg/*.deb)
fi

# The packages by name.
cli_deb='' gui_deb=''
for deb in "${debs[@]}"; do
  case "$(dpkg-deb -f "$deb" Package)" in
    nimbrel-cli) cli_deb=$deb ;;
    nimbrel) gui_deb=$deb ;;
    *) fail "unexpected package $(basename "$deb")" ;;
  esac
done
[ -n "$cli_deb" ] || { echo "FAIL: no nimbrel-cli package among ${debs[*]}"; exit 1; }
[ -z "$gui" ] || [ -n "$gui_deb" ] ||
  { echo "FAIL: no nimbrel package among ${debs[*]}"; exit 1; }
for deb in "$cli_deb" ${gui_deb:+"$gui_deb"}; do
  pass "built $(basename "$deb")"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] ||
    fail "$(basename "$deb") has version $(dpkg-deb -f "$deb" Version), not $version-1"
done

# Dependencies come from dpkg-shlibdeps, not from a hand-kept list.
has_dep() {  # has_dep FIELD-VALUE PACKAGE
  [[ ", $1" == *", $2 "* || ", $1," == *", $2,"* ]]
}
# A library's package under either of its names: since the 64-bit time_t
# transition (Debian 13, Ubuntu 24.04) many carry a "t64" suffix.
has_lib_dep() {  # has_lib_dep FIELD-VALUE PACKAGE
  has_dep "$1" "$2" || has_dep "$1" "${2}t64"
}
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
echo "nimbrel-cli Depends: $cli_depends"
has_dep "$cli_depends" libc6 || fail "nimbrel-cli Depends lacks libc6"
[[ "$cli_depends" != *qt* && "$cli_depends" != *libx* ]] ||
  fail "nimbrel-cli depends on Qt or X: $cli_depends"
has_dep "$(dpkg-deb -f "$cli_deb" Suggests)" nimbrel ||
  fail "nimbrel-cli does not suggest nimbrel"
if [ -n "$gui_deb" ]; then
  gui_depends=$(dpkg-deb -f "$gui_deb" Depends)
  echo "nimbrel Depends: $gui_depends"
  has_lib_dep "$gui_depends" libqt6widgets6 ||
    fail "nimbrel Depends lacks libqt6widgets6 (or libqt6widgets6t64)"
  has_dep "$(dpkg-deb -f "$gui_deb" Recommends)" nimbrel-cli ||
    fail "nimbrel does not recommend nimbrel-cli"
fi

root=$tmp/root
cli_root=$tmp/cli-root
dpkg -x "$cli_deb" "$cli_root"
mkdir -p "$root"
dpkg -x "$cli_deb" "$root"
[ -n "$gui_deb" ] && dpkg -x "$gui_deb" "$root"

# Each package holds its own files and none of the other's.
cli_files=(usr/bin/nimbrel-cli usr/share/man/man1/nimbrel-cli.1.gz
           usr/share/bash-completion/completions/nimbrel-cli
           usr/share/zsh/vendor-completions/_nimbrel-cli
           usr/share/fish/vendor_completions.d/nimbrel-cli.fish
           usr/share/doc/nimbrel-cli/copyright
           usr/share/doc/nimbrel-cli/changelog.Debian.gz
           usr/share/lintian/overrides/nimbrel-cli)
gui_files=(usr/bin/nimbrel
           usr/share/man/man1/nimbrel.1.gz
           usr/share/doc/nimbrel/readme.txt
           usr/share/doc/nimbrel/copyright
           usr/share/doc/nimbrel/changelog.Debian.gz
           usr/share/lintian/overrides/nimbrel
           "usr/share/applications/$appstream_id.desktop"
           usr/share/icons/hicolor/32x32/apps/nimbrel.png
           usr/share/icons/hicolor/48x48/apps/nimbrel.png
           usr/share/icons/hicolor/64x64/apps/nimbrel.png
           usr/share/icons/hicolor/128x128/apps/nimbrel.png
           usr/share/icons/hicolor/scalable/apps/nimbrel.svg
           "usr/share/metainfo/$appstream_id.metainfo.xml")
for f in "${cli_files[@]}"; do
  [ -f "$cli_root/$f" ] && pass "nimbrel-cli: $f" || fail "$f is not in nimbrel-cli"
done
if [ -n "$gui_deb" ]; then
  for f in "${gui_files[@]}"; do
    [ -f "$root/$f" ] && [ ! -e "$cli_root/$f" ] && pass "nimbrel: $f" ||
      fail "$f is not in nimbrel alone"
  done
  shared=$(comm -12 <(dpkg-deb -c "$cli_deb" | awk '$1 !~ /^d/ {print $6}' | sort) \
                    <(dpkg-deb -c "$gui_deb" | awk '$1 !~ /^d/ {print $6}' | sort))
  [ -z "$shared" ] || fail "files in both packages: $shared"
fi
for doc in "$root"/usr/share/doc/*/copyright; do
  head -n 1 "$doc" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' &&
    grep -q '^License: GPL-3+$' "$doc" &&
    pass "$(dirname "${doc#"$root"/}") holds a machine-readable copyright file, GPL-3+" ||
    fail "$doc is not the GPL-3+ DEP-5 copyright file"
done

# A plain install of the same tree (what another distribution's packaging
# runs) has none of the Debian packages' own files.
if [ -n "$cpack_config" ]; then
  DESTDIR="$tmp/plain" cmake --install "$(dirname "$cpack_config")" \
    --prefix /usr >"$tmp/plain.log" 2>&1 ||
    fail "cmake --install: $(cat "$tmp/plain.log")"
  debian_only=$(cd "$tmp/plain" &&
                find . -path '*/lintian/*' -o -name 'changelog.Debian*')
  [ -z "$debian_only" ] && [ -f "$tmp/plain/usr/bin/nimbrel-cli" ] &&
    pass "a plain install holds no Debian packaging files" ||
    fail "a plain install holds $debian_only"
  [ -f "$tmp/plain/usr/share/zsh/site-functions/_nimbrel-cli" ] &&
    pass "a plain install has the zsh completion in site-functions" ||
    fail "a plain install has no usr/share/zsh/site-functions/_nimbrel-cli"
fi

# lintian, pedantic: no error and no warning (informational and pedantic
# notes are shown, not failed).
for deb in "$cli_deb" ${gui_deb:+"$gui_deb"}; do
  # lintian leaves some of its scratch files (mldbm-elf-*) behind: they go
  # with this test's folder.
  mkdir -p "$tmp/lintian"
  report=$(TMPDIR="$tmp/lintian" lintian --pedantic --display-info "$deb" 2>&1) || true
  [ -n "$report" ] && echo "$report"
  if grep -q '^[EW]: ' <<<"$report"; then
    fail "lintian on $(basename "$deb"): $(grep '^[EW]: ' <<<"$report" | tr '\n' ' ')"
  else
    pass "lintian --pedantic $(basename "$deb"): no errors, no warnings"
  fi
done

# Hardened as Debian's own binaries: bound at start-up (BIND_NOW, RELRO),
# position independent, with the stack protector. Fortified calls show only
# where the compiler knew a buffer's size, so their number is only reported
# (lintian notes their absence, at the informational level).
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  dynamic=$(readelf -d "$program")
  headers=$(readelf -lW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q 'FLAGS_1.*NOW' <<<"$dynamic" && grep -q 'GNU_RELRO' <<<"$headers" &&
    grep -q 'FLAGS_1.*PIE' <<<"$dynamic" &&
    grep -q '__stack_chk_fail' <<<"$symbols" &&
    pass "$name: bind now, relro, PIE, stack protector" ||
    fail "$name is not hardened: $(grep -E 'FLAGS' <<<"$dynamic")"
  echo "note: $name calls $(grep -cE ' __[a-z0-9_]+_chk@' <<<"$symbols" || true)" \
       "fortified libc functions"
done
needed=$(readelf -d "$cli_root/usr/bin/nimbrel-cli" | grep NEEDED || true)
[[ "$needed" != *Qt* ]] || fail "nimbrel-cli links Qt: $needed"

out=$("$cli_root/usr/bin/nimbrel-cli" --version 2>&1) &&
  [ "$(head -n 1 <<<"$out")" = "nimbrel-cli $version" ] &&
  grep -q 'GPL-3.0-or-later' <<<"$out" &&
  pass "installed nimbrel-cli --version says '$(head -n 1 <<<"$out")' and the licence" ||
  fail "installed nimbrel-cli --version said '$out'"

# The bash completion loads on its own and completes the commands.
completion=$cli_root/usr/share/bash-completion/completions/nimbrel-cli
out=$(bash --norc --noprofile -c '. "$1" && complete -p nimbrel-cli &&
        COMP_WORDS=(nimbrel-cli ra) COMP_CWORD=1 && _nimbrel_cli &&
        echo "${COMPREPLY[*]}" &&
        COMP_WORDS=(nimbrel-cli sort --u) COMP_CWORD=2 && _nimbrel_cli &&
        echo "${COMPREPLY[*]}"' bash "$completion" 2>&1) &&
  [ "$out" = $'complete -F _nimbrel_cli nimbrel-cli\nrandom\n--unique' ] &&
  pass "bash completion: complete -p nimbrel-cli, commands and options" ||
  fail "bash completion: $out"
# zsh's compinit finds it by its #compdef line and gives it nimbrel-cli.
if command -v zsh >/dev/null; then
  zsh_dir=$cli_root/usr/share/zsh/vendor-completions
  # That folder is where this system's zsh reads packages' completions.
  zsh -f -c 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions &&
    pass "zsh reads usr/share/zsh/vendor-completions" ||
    fail "zsh does not read usr/share/zsh/vendor-completions: $(zsh -f -c 'print $fpath')"
  out=$(zsh -n "$zsh_dir/_nimbrel-cli" 2>&1 &&
        HOME=$tmp zsh -f -c 'fpath=("$1" $fpath); autoload -U compinit
                             compinit -u -D; print -r -- ${_comps[nimbrel-cli]}' \
            zsh "$zsh_dir" 2>&1) && [ "$out" = _nimbrel-cli ] &&
    pass "zsh completion parses and compinit takes it for nimbrel-cli" ||
    fail "zsh completion: $out"
else
  echo "note: zsh is missing, its completion was not loaded"
fi
# fish reads packages' completions from vendor_completions.d, by the
# command's name, once that command is on PATH. fish 4 also offers what
# holds the typed letters in order ("--u" brings --output too), so the
# option is typed far enough to be the only one.
if command -v fish >/dev/null; then
  fish_dir=$cli_root/usr/share/fish/vendor_completions.d
  fish_home=$tmp/fish-home
  mkdir -p "$fish_home"
  run_fish() {
    HOME=$fish_home XDG_CONFIG_HOME=$fish_home XDG_DATA_HOME=$fish_home \
      PATH=$cli_root/usr/bin:$PATH fish "$@"
  }
  run_fish -c 'printf "%s\n" $fish_complete_path' |
    grep -qx /usr/share/fish/vendor_completions.d &&
    pass "fish reads usr/share/fish/vendor_completions.d" ||
    fail "fish does not read usr/share/fish/vendor_completions.d"
  out=$(fish -n "$fish_dir/nimbrel-cli.fish" 2>&1 &&
        run_fish -c 'set fish_complete_path $argv[1] $fish_complete_path
                     complete -C "nimbrel-cli ra"
                     complete -C "nimbrel-cli sort --uniq"' "$fish_dir" 2>&1 |
        cut -f 1) && [ "$out" = $'random\n--unique' ] &&
    pass "fish completion: commands and options" ||
    fail "fish completion: $out"
else
  echo "note: fish is missing, its completion was not loaded"
fi

if command -v man >/dev/null; then
  for page in "$root"/usr/share/man/man1/*; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings \
               -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] && pass "man page $(basename "$page") renders cleanly" ||
      fail "man page $(basename "$page"): $warnings"
  done
fi
# mandoc (the BSDs', and man-db's alternative) is stricter: its date too.
if command -v mandoc >/dev/null; then
  for page in "$root"/usr/share/man/man1/*; do
    warnings=$(mandoc -T lint -W warning "$page" 2>&1) &&
      pass "mandoc -T lint $(basename "$page"): clean" ||
      fail "mandoc -T lint $(basename "$page"): $warnings"
  done
else
  echo "note: mandoc is missing, the man pages were not linted"
fi

if [ -z "$gui" ]; then
  [ "$failures" -eq 0 ] || exit 1
  echo "The window was not built: desktop files not checked."
  exit 0
fi

desktop=$root/usr/share/applications/$appstream_id.desktop
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
  pass "desktop-file-validate"
else
  fail "desktop-file-validate: $out"
fi
# The developer element is AppStream 1.0's (its developer_name is deprecated
# there); AppStream 0.16 (Debian 12) reads past it with an info of its own,
# the one note allowed.
known_note='^$'
appstream_version=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
if dpkg --compare-versions "$appstream_version" lt 1.0; then
  known_note='^ *I: [^ ]*: unknown-tag developer$'
fi
if out=$(appstreamcli validate-tree --no-net --pedantic "$root" 2>&1); then
  pass "appstreamcli $appstream_version validate-tree: $(echo "$out" | tail -n 1)"
  if grep '^ *[EWIP]:' <<<"$out" | grep -qv "$known_note"; then
    fail "appstreamcli reports: $out"
  fi
else
  fail "appstreamcli validate-tree: $out"
fi
# Again with the network, which checks that the home page answers. Where
# there is no network (its host cannot be resolved or reached), that one
# check cannot be made, and is noted; any other finding fails.
out=$(timeout 120 appstreamcli validate-tree --pedantic "$root" 2>&1) || true
# One finding a line: appstreamcli wraps a long one onto indented lines.
findings=$(awk '/^  [A-Z]: / { if (f != "") print f; f = $0; next }
                /^       / && f != "" { f = f " " $0; next }
                { if (f != "") print f; f = "" }
                END { if (f != "") print f }' <<<"$out")
offline='url-not-reachable .*(resolve host|connect|Connection refused|Timeout|unreachable)'
if grep -Eq "$offline" <<<"$findings"; then
  echo "note: no network here, the home page was not checked:" \
       "$(grep -E "$offline" <<<"$findings" | tr -s ' ')"
fi
wrong=$(grep -Ev "$offline" <<<"$findings" | grep -Ev "$known_note" |
        grep -E '^ *[EWIP]:' || true)
[ -z "$wrong" ] && pass "appstreamcli validate-tree with the network" ||
  fail "appstreamcli validate-tree with the network: $wrong"

# Each raster icon is a picture of its folder's size, and not blank.
for size in 32 48 64 128; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/nimbrel.png
  file_type=$(file -b "$icon")
  [[ "$file_type" == "PNG image data, $size x $size,"* ]] &&
    [ "$(stat -c %s "$icon")" -gt 200 ] &&
    pass "${size}x$size icon: $file_type" || fail "${size}x$size icon is $file_type"
done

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
  # No session bus (none to start either: a bus named that does not
  # exist), and Qt's runtime folder in the test's own.
  mkdir -p "$tmp/home" "$tmp/elsewhere"
  mkdir -m 700 "$tmp/run"
  (cd "$tmp/elsewhere" &&
   env DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" HOME="$tmp/home" \
       XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp" \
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
