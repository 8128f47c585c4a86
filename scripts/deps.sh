# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/test, scripts/run and the other scripts: installs the
# Debian packages the build needs, and nothing when they are all present.
# Source it, then call nimbrel_ensure_packages PACKAGE...

NIMBREL_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libicu-dev
  qt6-base-dev
  qt6-svg-dev
)
NIMBREL_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev
  xvfb xdotool xauth x11-apps x11-utils openbox
  dpkg-dev file desktop-file-utils appstream libglib2.0-bin lintian zsh
  mandoc
  strace
  btrfs-progs
  dbus-daemon at-spi2-core python3-pyatspi weston qt6-wayland
  fortunes-ru
  fortunes
)
# scripts/format: the formatter (.ci/run checks the format).
NIMBREL_FORMAT_PACKAGES=(
  clang-format
)
# scripts/fuzz and scripts/test --clang: clang with libFuzzer and the
# sanitizer run-times, of each system's default version.
NIMBREL_FUZZ_PACKAGES=(
  clang libclang-rt-dev
)
# bench/run only: the peers it times against, GNU time, Google Benchmark,
# the dictionary its English-like corpus draws words from, the fortunes its
# non-English corpus is made of, and perf for the profiles of the rows not
# met.
NIMBREL_BENCH_PACKAGES=(
  time ripgrep libbenchmark-dev wamerican
  fortunes-ru fortunes-de fortunes-bg linux-perf
)

nimbrel_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

nimbrel_ensure_packages() {
  local missing
  mapfile -t missing < <(nimbrel_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || {
      echo "Missing packages (${missing[*]}) and no sudo to install them." >&2
      return 1
    }
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# NIMBREL_JOBS caps the build's and CTest's parallelism (several builds
# sharing one machine); the default is every core.
nimbrel_jobs() {
  if [ -n "${NIMBREL_JOBS:-}" ]; then echo "$NIMBREL_JOBS"; else nproc 2>/dev/null || echo 2; fi
}
