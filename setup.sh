#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root), or names them.
set -euo pipefail
packages=(
  build-essential cmake pkg-config dpkg-dev gzip
  clang                 # the suite is built with Debian's default clang too (clang-16 where present)
  libgtest-dev libgmock-dev
  console-setup-linux   # the VGA fonts the glyph tables are made from
  libpng-dev            # pictures of the screen
  zlib1g-dev            # the terminal's kitty pictures (PNG data)
  libsdl2-dev           # the window display and the speaker sound
  libvterm-dev          # the terminal emulator of the end-to-end tests
  libncurses-dev        # terminfo: what the terminal named by TERM can do
  ncurses-term          # the terminfo entries the terminal tests name (xterm-16color, ...)
  tmux xvfb             # the tmux smoke run and the window test under Xvfb
  screen                # the terminal's way out under GNU screen (no alternate screen)
  lintian               # the package test checks the .deb with it
  xdotool imagemagick   # the memory benchmark types into the window on Xvfb and looks at it
  emscripten node-acorn brotli # the browser version (WebAssembly; brotli: its precompressed files)
  chromium              # its tests in headless Chromium
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev  # the Windows programs (windows/build.sh)
  wine wine64           # ... and their tests under wine
  pulseaudio pulseaudio-utils  # ... their speaker on a sound server of the test's own
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser tests' driver comes from the npm registry; a node from elsewhere (which
# brings its own npm) is as good as Debian's.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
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
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
