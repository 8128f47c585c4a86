#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/deps.sh on the four families of systems, against fake package
# managers that record what they are asked to install: apt (Debian,
# Ubuntu), dnf (Fedora), pacman (Arch) and zypper (openSUSE). Each must be
# found on PATH alone, be asked for its own names of the missing packages
# and of no package already there, with its own non-interactive options;
# every Debian package the scripts name must have a name (or a stated
# "none") on each; NIMBREL_NO_INSTALL=1 installs nothing.
#   deps_test.sh PATH/TO/scripts/deps.sh
set -euo pipefail
deps=$(readlink -f "$1")
[ -f "$deps" ] || { echo "FAIL: no $1" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# A fake tool: records its arguments, one call a line, in $work/calls.
# Installed packages are the lines of $work/installed.
fake() {  # fake NAME BODY
  printf '#!%s\n%s\n' "$BASH" "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
record='echo "$(basename "$0") $*" >>"'"$work"'/calls"'
installed='grep -qxF -- "$1" "'"$work"'/installed"'
set_up() {  # set_up MANAGER...: a PATH with those managers and nothing else
  rm -rf "$work/bin" "$work/calls"
  mkdir "$work/bin"
  : >"$work/calls"
  printf 'cmake\n' >"$work/installed"
  # Only the plain tools deps.sh runs, so that this system's own package
  # manager is out of sight.
  local tool
  for tool in awk grep sed tr id env sort basename cat mkdir nproc; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
  done
  fake sudo 'exec "$@"'
  local manager
  for manager in "$@"; do
    case "$manager" in
      apt)
        fake apt-get "$record"
        fake dpkg-query 'name=${!#}; '"${installed/\$1/\$name}"' &&
          echo "install ok installed"; exit 0' ;;
      dnf | zypper)
        fake "$manager" "$record"
        fake rpm 'shift 3; '"$installed" ;;
      pacman)
        fake pacman '[ "$1" = -T ] && { shift; '"$installed"' && exit 0; echo "$1"; exit 127; }
          '"$record" ;;
    esac
  done
}
# Runs nimbrel_ensure_packages "$@" with only $work/bin on PATH; its
# output in $work/out, its status in $status.
ensure() {
  status=0
  env -i PATH="$work/bin" HOME="$work" ${no_install:+NIMBREL_NO_INSTALL=1} \
    "$BASH" -c '. "$1"; shift; nimbrel_ensure_packages "$@"' bash "$deps" "$@" \
    >"$work/out" 2>&1 || status=$?
}
# Every Debian package that the scripts name, each list of deps.sh.
mapfile -t every < <(
  env -i "$BASH" -c '. "$1"; for list in ${!NIMBREL_*}; do
    [[ $list == *_PACKAGES ]] || continue
    declare -n names=$list; printf "%s\n" "${names[@]}"; done' bash "$deps" |
  sort -u)
mapfile -t suite < <(env -i "$BASH" -c \
  '. "$1"; printf "%s\n" "${NIMBREL_BUILD_PACKAGES[@]}" "${NIMBREL_TEST_PACKAGES[@]}"' \
  bash "$deps")
[ ${#every[@]} -gt 40 ] || fail "only ${#every[@]} packages read from deps.sh"

# manager, the arguments of its install call before the names, names it
# must be asked for, names it must not be asked for.
check_family() {
  local manager=$1 options=$2 wanted=$3 unwanted=$4
  set_up "$manager"
  no_install='' ensure "${suite[@]}"
  local call
  call=$(grep -v ' update$' "$work/calls" || true)
  if [ "$status" -ne 0 ] || [ "$(wc -l <<<"$call")" -ne 1 ] ||
     [[ "$call" != "$options "* ]]; then
    fail "$manager: status $status, calls: $(cat "$work/calls") $(cat "$work/out")"
    return
  fi
  local name bad=''
  for name in $wanted; do
    [[ " $call " == *" $name "* ]] || bad+=" missing $name"
  done
  for name in cmake $unwanted; do
    [[ " $call " != *" $name "* ]] || bad+=" asked for $name"
  done
  [ -z "$bad" ] && pass "$manager installs its own names: ${call:0:100}..." ||
    fail "$manager:$bad in: $call"

  # Every package named anywhere has a name on this family.
  local unknown
  unknown=$(env -i PATH="$work/bin" "$BASH" -c \
    '. "$1"; shift; nimbrel_package_names "$@"' bash "$deps" "$manager" \
    "${every[@]}" | sed -n 's/^?//p' | tr '\n' ' ')
  [ -z "$unknown" ] && pass "$manager: a name for each of ${#every[@]} packages" ||
    fail "$manager: no name for $unknown"

  set_up "$manager"
  no_install=1 ensure "${suite[@]}"
  [ "$status" -eq 0 ] && ! grep -qv ' update$' "$work/calls" &&
    grep -q 'Not installed (NIMBREL_NO_INSTALL=1): ' "$work/out" &&
    pass "$manager: NIMBREL_NO_INSTALL=1 names what is missing, installs nothing" ||
    fail "$manager with NIMBREL_NO_INSTALL=1: status $status," \
         "calls: $(cat "$work/calls") $(cat "$work/out")"
}

check_family apt "apt-get install -y --no-install-recommends" \
  "g++ ninja-build qt6-base-dev xvfb libgtest-dev" ""
check_family dnf "dnf install -y" \
  "gcc-c++ ninja-build qt6-qtbase-devel xorg-x11-server-Xvfb gtest-devel gmock-devel" \
  "g++ qt6-base-dev xvfb googletest libgtest-dev fortunes-ru"
check_family pacman "pacman -S --needed --noconfirm" \
  "gcc ninja qt6-base xorg-server-xvfb gtest" \
  "g++ ninja-build qt6-base-dev xvfb googletest lintian fortunes-ru"
check_family zypper "zypper --non-interactive install --no-recommends" \
  "gcc-c++ ninja qt6-base-devel xorg-x11-server-Xvfb googletest-devel dbus-1" \
  "g++ ninja-build qt6-base-dev xvfb dbus-daemon lintian fortunes-ru"

# All present: nothing is installed.
set_up zypper
printf '%s\n' gcc-c++ ninja pkgconf-pkg-config >>"$work/installed"
no_install='' ensure g++ cmake ninja-build pkg-config
[ "$status" -eq 0 ] && [ ! -s "$work/calls" ] &&
  pass "nothing is installed when every package is there" ||
  fail "all present: status $status, calls: $(cat "$work/calls")"

# No manager at all: the Debian names, and NIMBREL_NO_INSTALL=1 to go on.
set_up
no_install='' ensure g++ cmake
[ "$status" -eq 1 ] && grep -q 'NIMBREL_NO_INSTALL=1: g++ cmake' "$work/out" &&
  pass "without a package manager it says what to install and how to go on" ||
  fail "without a package manager: status $status, $(cat "$work/out")"
no_install=1 ensure g++ cmake
[ "$status" -eq 0 ] && pass "and goes on with NIMBREL_NO_INSTALL=1" ||
  fail "without a package manager and NIMBREL_NO_INSTALL=1: status $status"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "ok: scripts/deps.sh knows apt, dnf, pacman and zypper"
