#!/usr/bin/env bash
# Installs the Debian packages the suite needs (as root), or names the missing ones.
#   ./setup.sh           what building and running the four programs needs (run.sh)
#   ./setup.sh --tests   that and what the tests, the package build and the browser
#                        version need (test.sh)
# Whoever has every package of the set asked for goes on, root or not.
set -euo pipefail
programs=(
  build-essential cmake pkgconf
  console-setup-linux   # the VGA fonts the glyph tables are made from
  libpng-dev            # pictures of the screen
  zlib1g-dev            # the terminal's kitty pictures (PNG data)
  libsdl2-dev           # the window display and the speaker sound
)
tests=(
  clang                 # the suite is built with Debian's default clang too (clang-16 where present)
  libgtest-dev libgmock-dev
  libvterm-dev          # the terminal emulator of the end-to-end tests
  ncurses-term          # the terminfo entries the terminal tests name (xterm-16color, ...)
  libncurses-dev        # ncurses' terminfo library, which the terminfo reader is compared with
  tmux xvfb             # the tmux smoke run and the window test under Xvfb
  pulseaudio pulseaudio-utils          # the sound tests' own sound server and recorder
  cups cups-client cups-filters # the printing test's own print server and text queue
  debhelper dpkg-dev fakeroot lintian appstream  # the Debian package, its build and checks
  screen                # the terminal's way out under GNU screen (no alternate screen)
  xdotool imagemagick   # the memory benchmark types into the window on Xvfb and looks at it
  emscripten node-acorn brotli # the browser version (WebAssembly; brotli: its precompressed files)
  chromium              # its tests in headless Chromium
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev  # the Windows programs (windows/build.sh)
  wine wine64           # ... and their tests under wine (their speaker: PulseAudio above)
)
wanted=("${programs[@]}")
case "${1:-}" in
  --tests) wanted+=("${tests[@]}") ;;
  "") ;;
  *) echo "usage: setup.sh [--tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${1:-}" = --tests ]; then
  # The browser tests' driver comes from the npm registry; a node from elsewhere (which
  # brings its own npm) is as good as Debian's.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "setup.sh: installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Please install these Debian packages first (as root):" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
