#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# nimbrel-cli.exe run under Wine as a user runs it, in a folder whose name
# is not ASCII, on a file of CR LF lines: each case's standard output (or
# the file it writes) must be the bytes Linux's nimbrel-cli gives, and its
# exit status the same.
#   cli_runs.sh PATH/TO/nimbrel-cli.exe
set -uo pipefail
exe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/Földer ü"
mkdir "$folder"
cd "$folder" || exit 1
tags='zeta\r\nÜber alles\r\nAlpha\r\nbeta\r\nalpha\r\nZeta\r\n'
failed=0

# Runs `wine nimbrel-cli.exe ARGS...` on a fresh tags.txt; compares what
# `what` names (stdout, or a file it wrote) with `expected` (printf's
# escapes) and the exit status with `status`.
check() {
  local status=$1 what=$2 expected=$3
  shift 3
  printf "$tags" >tags.txt
  rm -f out.txt
  local got rc
  wine "$exe" "$@" >stdout.bin 2>stderr.txt
  rc=$?
  if [ "$what" = stdout ]; then got=stdout.bin; else got=$what; fi
  printf "$expected" >expected.bin
  if [ "$rc" != "$status" ] || ! cmp -s "$got" expected.bin; then
    echo "FAILED: nimbrel-cli $* (exit $rc, wanted $status)"
    od -c "$got" | head -20
    cat stderr.txt
    failed=1
  fi
}

sorted='Alpha\r\nZeta\r\nalpha\r\nbeta\r\nzeta\r\nÜber alles\r\n'
check 0 stdout "$sorted" sort tags.txt
check 0 out.txt "$sorted" sort tags.txt -o out.txt
# An absolute output in the same folder, as Windows spells it.
check 0 out.txt "$sorted" sort tags.txt -o "Z:${folder//\//\\}\\out.txt"
check 0 stdout 'Alpha\r\nalpha\r\n' find alpha tags.txt
# A TEXT that is not ASCII comes in whole, whatever the code page, and
# matches in any case.
check 0 stdout 'Über alles\r\n' find über tags.txt
check 1 stdout '' find nothing tags.txt
check 0 stdout 'Über alles\r\n' random --match ÜBER tags.txt
check 0 stdout '2\tzeta\r\n\ttags.txt:1\r\n\ttags.txt:6\r\n2\tAlpha\r\n\ttags.txt:3\r\n\ttags.txt:5\r\n' \
  dups --fold tags.txt
check 0 tags.txt "${tags}new ü\\r\\n" add ./tags.txt 'new ü'
# A bare name, whose folder is the working one.
check 0 tags.txt "${tags}bare\\r\\n" add tags.txt 'bare'
# A tagline the file holds already is not added again.
check 0 tags.txt "$tags" add ./tags.txt 'beta'
check 1 stdout '' sort missing.txt
if ! grep -qx 'nimbrel-cli: missing.txt: No such file or directory' \
     stderr.txt; then
  echo "FAILED: the message for a missing file"; cat stderr.txt; failed=1
fi
# With no FILE and no pipe, the default collection in the user's roaming
# application data: made by add, drawn from by random. Left alone where
# the Wine prefix's user has one already.
appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")
collection="$appdata/nimbrel"
if [ -n "$appdata" ] && [ ! -e "$collection" ]; then
  wine "$exe" add 'from a console ü' </dev/null
  if ! printf 'from a console ü\r\n' | cmp -s - "$collection/taglines.txt" ||
     [ "$(wine "$exe" random </dev/null)" != $'from a console ü\r' ]; then
    echo "FAILED: the default collection in $collection"
    failed=1
  fi
  rm -rf "$collection"
fi
[ "$failed" = 0 ] && echo "cli runs: all passed"
exit "$failed"
