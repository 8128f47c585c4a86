#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a plain install of nimbrel-cli puts in place (its man page and its
# bash, zsh and fish completions) is what the option table makes now, and
# each file passes its own tool: mandoc -T lint, bash -n, zsh -n, fish -n.
#   generated_test.sh --build DIR --generate BINARY
# Exits 77 (skipped) when the build is not complete.
set -euo pipefail

build='' generate=''
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --generate) generate=$2 ;;
    *) echo "usage: generated_test.sh --build DIR --generate BINARY" >&2
       exit 2 ;;
  esac
  shift 2
done

skip() { echo "SKIPPED: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

[ -x "$generate" ] || skip "$generate is not built (build everything first)"
template=$build/packaging/man/nimbrel-cli.1.in
[ -f "$template" ] || skip "$template is missing (configure the build first)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-generated.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
cmake --install "$build" --component cli --prefix "$root" >"$tmp/install.log" 2>&1 ||
  skip "cmake --install failed (build everything first): $(tail -n 3 "$tmp/install.log")"

# Each installed file against a fresh one from the table.
"$generate" man "$template" "$tmp/nimbrel-cli.1"
gzip -dc "$root"/share/man/man1/nimbrel-cli.1.gz >"$tmp/installed.1"
cmp -s "$tmp/nimbrel-cli.1" "$tmp/installed.1" &&
  pass "the installed man page is the option table's" ||
  fail "the installed man page differs: $(diff "$tmp/nimbrel-cli.1" "$tmp/installed.1" | head -n 5)"
installed_bash=$root/share/bash-completion/completions/nimbrel-cli
installed_zsh=$(find "$root/share/zsh" -name _nimbrel-cli | head -n 1)
installed_fish=$root/share/fish/vendor_completions.d/nimbrel-cli.fish
for shell in bash zsh fish; do
  installed=installed_$shell
  installed=${!installed}
  "$generate" "$shell" "$tmp/$shell"
  if [ -z "$installed" ] || [ ! -f "$installed" ]; then
    fail "no $shell completion is installed"
  elif cmp -s "$tmp/$shell" "$installed"; then
    pass "the installed $shell completion is the option table's"
  else
    fail "the installed $shell completion differs: $(diff "$tmp/$shell" "$installed" | head -n 5)"
  fi
done

# Each file as its own tool reads it.
if command -v mandoc >/dev/null; then
  warnings=$(mandoc -T lint -W warning "$tmp/nimbrel-cli.1" 2>&1) &&
    pass "mandoc -T lint: clean" || fail "mandoc -T lint: $warnings"
else
  echo "note: mandoc is missing, the man page was not linted"
fi
bash -n "$tmp/bash" && pass "bash -n" || fail "bash -n"
for shell in zsh fish; do
  if command -v "$shell" >/dev/null; then
    "$shell" -n "$tmp/$shell" && pass "$shell -n" || fail "$shell -n"
  else
    echo "note: $shell is missing, its completion was not parsed"
  fi
done

[ "$failures" -eq 0 ]
