# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/test, scripts/run and the other scripts: installs the
# packages the build needs, and nothing when they are all present. Source
# it, then call nimbrel_ensure_packages PACKAGE... with Debian's names; on
# Fedora (dnf), Arch (pacman) and openSUSE (zypper) each is installed under
# its name there, from the table below.
#   NIMBREL_NO_INSTALL=1   only says what is missing, installs nothing
#   NIMBREL_PACKAGE_MANAGER=apt|dnf|pacman|zypper
#                          that one, not the one found on PATH

NIMBREL_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libicu-dev
  unicode-data python3
  qt6-base-dev
  qt6-svg-dev
)
NIMBREL_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev
  xvfb xdotool xauth x11-apps x11-utils openbox
  dpkg-dev file desktop-file-utils appstream libglib2.0-bin lintian zsh
  fish mandoc
  strace
  btrfs-progs
  e2fsprogs
  dbus-daemon at-spi2-core python3-pyatspi weston qt6-wayland
  xclip wl-clipboard
  fortunes-ru
  fortunes
)
# scripts/package: what it checks the packages with.
NIMBREL_PACKAGE_PACKAGES=(
  dpkg-dev file desktop-file-utils appstream libglib2.0-bin lintian
)
# scripts/windows-tests: the cross compilers for Windows, GoogleTest's
# sources to build for it, and Wine to run the tests.
NIMBREL_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix googletest wine64 wine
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
# scripts/screenshot: Xvfb, a window manager, the title's font and the
# converter of Xvfb's screen to PNG.
NIMBREL_SCREENSHOT_PACKAGES=(
  xvfb xauth xdotool x11-utils imagemagick openbox fonts-liberation2
)
# bench/run only: the peers it times against, GNU time, Google Benchmark,
# hyperfine (bench/unicode_builds.py),
# the dictionary its English-like corpus draws words from, the fortunes its
# non-English corpus is made of, and perf for the profiles of the rows not
# met.
NIMBREL_BENCH_PACKAGES=(
  time ripgrep libbenchmark-dev wamerican hyperfine
  fortunes-ru fortunes-de fortunes-bg linux-perf
)
# scripts/windows, with scripts/windows-tests' group: the C cross
# compiler, NSIS and zip to pack the programs, what Qt's cross build needs
# (the host's Qt tools of the same version, dpkg-source to unpack Debian's
# Qt sources, Perl and Python for Qt's build scripts), and the host's Qt
# Svg and ImageMagick that draw the program's .ico. Its --test-window adds
# the screenshot group, xclip, which reads what the window copies, and
# unzip for the portable zip.
NIMBREL_WINDOWS_PACK_PACKAGES=(
  gcc-mingw-w64-x86-64-posix nsis zip
  cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-svg-dev dpkg-dev
  perl python3 imagemagick
)

# Each Debian package by its name on Fedora, Arch and openSUSE: several
# separated by commas, "-" where that family has none (the tests that need
# it are then skipped, saying so).
NIMBREL_PACKAGE_NAMES='
debian              fedora                  arch               opensuse
g++                 gcc-c++                 gcc                gcc-c++
cmake               cmake                   cmake              cmake
ninja-build         ninja-build             ninja              ninja
pkg-config          pkgconf-pkg-config      pkgconf            pkgconf-pkg-config
libicu-dev          libicu-devel            icu                libicu-devel
unicode-data        unicode-ucd             unicode-character-database  unicode-ucd
python3             python3                 python             python3
qt6-base-dev        qt6-qtbase-devel        qt6-base           qt6-base-devel
qt6-svg-dev         qt6-qtsvg-devel         qt6-svg            qt6-svg-devel
googletest          -                       -                  -
libgtest-dev        gtest-devel             gtest              googletest-devel
libgmock-dev        gmock-devel             gtest              googlemock-devel
xvfb                xorg-x11-server-Xvfb    xorg-server-xvfb   xorg-x11-server-Xvfb
xdotool             xdotool                 xdotool            xdotool
xauth               xorg-x11-xauth          xorg-xauth         xauth
x11-apps            xorg-x11-apps           xorg-xlogo,xorg-xwd  xlogo,xwd
x11-utils           xwininfo,xprop          xorg-xwininfo,xorg-xprop  xwininfo,xprop
openbox             openbox                 openbox            openbox
dpkg-dev            dpkg-dev                dpkg               dpkg
file                file                    file               file
desktop-file-utils  desktop-file-utils      desktop-file-utils desktop-file-utils
appstream           appstream               appstream          AppStream
libglib2.0-bin      glib2                   glib2              glib2-tools
lintian             lintian                 -                  -
zsh                 zsh                     zsh                zsh
fish                fish                    fish               fish
mandoc              mandoc                  mandoc             mandoc
strace              strace                  strace             strace
btrfs-progs         btrfs-progs             btrfs-progs        btrfsprogs
e2fsprogs           e2fsprogs               e2fsprogs          e2fsprogs
dbus-daemon         dbus-daemon             dbus               dbus-1
at-spi2-core        at-spi2-core            at-spi2-core       at-spi2-core
python3-pyatspi     python3-pyatspi         python-atspi       python3-atspi
weston              weston                  weston             weston
qt6-wayland         qt6-qtwayland           qt6-wayland        qt6-wayland
xclip               xclip                   xclip              xclip
wl-clipboard        wl-clipboard            wl-clipboard       wl-clipboard
fortunes            fortune-mod             fortune-mod        fortune
fortunes-ru         -                       -                  -
fortunes-de         -                       -                  -
fortunes-bg         -                       -                  -
clang-format        clang-tools-extra       clang              clang-tools
clang               clang                   clang              clang
libclang-rt-dev     compiler-rt             compiler-rt        clang-devel
imagemagick         ImageMagick             imagemagick        ImageMagick
fonts-liberation2   liberation-serif-fonts  ttf-liberation     liberation-fonts
time                time                    time               time
ripgrep             ripgrep                 ripgrep            ripgrep
hyperfine           hyperfine               hyperfine          hyperfine
libbenchmark-dev    google-benchmark-devel  benchmark          benchmark-devel
wamerican           words                   words              words
linux-perf          perf                    perf               perf
g++-mingw-w64-x86-64-posix  mingw64-gcc-c++  mingw-w64-gcc  mingw64-cross-gcc-c++
wine64              wine                    wine               wine
wine                wine                    wine               wine
gcc-mingw-w64-x86-64-posix  mingw64-gcc      mingw-w64-gcc      mingw64-cross-gcc
nsis                mingw32-nsis            -                  -
zip                 zip                     zip                zip
qt6-base-dev-tools  qt6-qtbase-devel        qt6-base           qt6-base-common-devel
perl                perl                    perl               perl
python3             python3                 python             python3
xclip               xclip                   xclip              xclip
unzip               unzip                   unzip              unzip
'

# apt, dnf, pacman or zypper: NIMBREL_PACKAGE_MANAGER, else the first found
# on PATH; empty when there is none of them.
nimbrel_package_manager() {
  if [ -n "${NIMBREL_PACKAGE_MANAGER:-}" ]; then
    echo "$NIMBREL_PACKAGE_MANAGER"
    return
  fi
  local manager
  for manager in apt-get dnf zypper pacman; do
    if command -v "$manager" >/dev/null 2>&1; then
      echo "${manager%-get}"
      return
    fi
  done
}

# The names on family $1 (apt, dnf, pacman or zypper) of the Debian packages
# that follow, one a line, each once; a Debian name the table lacks is
# printed as "?NAME".
nimbrel_package_names() {
  local manager=$1 column
  shift
  case "$manager" in
    apt) printf '%s\n' "$@"; return ;;
    dnf) column=2 ;;
    pacman) column=3 ;;
    zypper) column=4 ;;
    *) echo "unknown package manager $manager" >&2; return 2 ;;
  esac
  local pkg found
  for pkg in "$@"; do
    found=$(awk -v name="$pkg" -v column="$column" \
              '$1 == name { print $column; exit }' <<<"$NIMBREL_PACKAGE_NAMES")
    if [ -z "$found" ]; then
      echo "?$pkg"
    elif [ "$found" != - ]; then
      tr , '\n' <<<"$found"
    fi
  done | awk '!seen[$0]++'
}

# Which of the packages (this family's names) are not installed.
nimbrel_missing_packages() {
  local manager=$1 pkg
  shift
  for pkg in "$@"; do
    case "$manager" in
      apt)
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null |
          grep -q 'install ok installed' || printf '%s\n' "$pkg" ;;
      dnf | zypper)
        rpm -q --quiet --whatprovides "$pkg" 2>/dev/null || printf '%s\n' "$pkg" ;;
      pacman)
        pacman -T "$pkg" >/dev/null 2>&1 || printf '%s\n' "$pkg" ;;
    esac
  done
}

nimbrel_ensure_packages() {
  local manager
  manager=$(nimbrel_package_manager)
  if [ -z "$manager" ]; then
    [ "${NIMBREL_NO_INSTALL:-}" = 1 ] && return 0
    echo "No apt-get, dnf, zypper or pacman here to install the packages." >&2
    echo "Install these (Debian's names; README.md lists other systems')" \
         "and run again with NIMBREL_NO_INSTALL=1: $*" >&2
    return 1
  fi
  local names missing
  mapfile -t names < <(nimbrel_package_names "$manager" "$@")
  local unknown
  mapfile -t unknown < <(printf '%s\n' "${names[@]}" | sed -n 's/^?//p')
  if [ ${#unknown[@]} -gt 0 ]; then
    echo "scripts/deps.sh has no $manager name for: ${unknown[*]}" >&2
    return 1
  fi
  [ ${#names[@]} -eq 0 ] && return 0
  mapfile -t missing < <(nimbrel_missing_packages "$manager" "${names[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "${NIMBREL_NO_INSTALL:-}" = 1 ]; then
    echo "Not installed (NIMBREL_NO_INSTALL=1): ${missing[*]}" >&2
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || {
      echo "Missing packages (${missing[*]}) and no sudo to install them." >&2
      echo "Install them, or run with NIMBREL_NO_INSTALL=1." >&2
      return 1
    }
    sudo=(sudo)
  fi
  echo "Installing with $manager: ${missing[*]}"
  echo "(with what they need; on a fresh system several hundred packages," \
       "some minutes)"
  case "$manager" in
    apt)
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}" ;;
    dnf) "${sudo[@]}" dnf install -y "${missing[@]}" ;;
    zypper)
      "${sudo[@]}" zypper --non-interactive install --no-recommends \
        "${missing[@]}" ;;
    pacman) "${sudo[@]}" pacman -S --needed --noconfirm "${missing[@]}" ;;
    *) echo "unknown package manager $manager" >&2; return 2 ;;
  esac
}

# NIMBREL_JOBS caps the build's and CTest's parallelism (several builds
# sharing one machine); the default is every core.
nimbrel_jobs() {
  if [ -n "${NIMBREL_JOBS:-}" ]; then echo "$NIMBREL_JOBS"; else nproc 2>/dev/null || echo 2; fi
}
