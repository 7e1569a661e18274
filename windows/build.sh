#!/usr/bin/env bash
# Builds the four programs for 64-bit Windows with Debian's mingw-w64: build-windows/ (or the
# folder given) gets zahlwerk.exe, ratezahl.exe, buchstab.exe, zodivevi.exe, ZAHLWERK.ANL,
# README.txt and the zip pcconsole-VERSION-windows-x64.zip of them.
#   windows/build.sh [OUTPUT]
# Needs g++-mingw-w64-x86-64-posix and libz-mingw-w64-dev (setup.sh installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)
# The build trees lie beside the folder, so that it holds only what is shipped.
parts="$out-parts"
jobs=${BUILD_JOBS:-$(nproc)}
werror=${PCCON_WERROR:-ON}

# The build-time data, made by the native build's own tools: the glyph tables, the
# trainer's instruction file and the programs' icons.
cmake -S "$root" -B "$parts/native" -DCMAKE_BUILD_TYPE=Release -DPCCON_WINDOW=OFF >/dev/null
cmake --build "$parts/native" -j"$jobs" --target pccon_fonts zahlwerk_instructions >/dev/null
glyphs="$parts/native/console/fonts/glyph_tables.cpp"
mkdir -p "$parts/icons"
if ! [ -x "$parts/icons/make_icons" ] || [ "$root/windows/make_icons.cpp" -nt "$parts/icons/make_icons" ]; then
  "${CXX:-c++}" -std=c++20 -O1 -I"$root/console" "$root/windows/make_icons.cpp" "$glyphs" \
    -o "$parts/icons/make_icons"
fi
"$parts/icons/make_icons" "$parts/icons"

cmake -S "$root/windows" -B "$parts/cross" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64-x86_64.cmake" -DPCCON_WERROR="$werror" \
  -DPCCON_GLYPH_TABLES="$glyphs" \
  -DPCCON_INSTRUCTIONS="$parts/native/share/zahlwerk/ZAHLWERK.ANL" \
  -DPCCON_ICONS="$parts/icons" >/dev/null
cmake --build "$parts/cross" -j"$jobs"

version=$(sed -n 's/^project(pcconsole VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
programs=(zahlwerk ratezahl buchstab zodivevi)
for program in "${programs[@]}"; do
  cp "$parts/cross/bin/$program.exe" "$out/"
  # Self-contained: nothing but the DLLs every Windows has.
  if x86_64-w64-mingw32-objdump -p "$out/$program.exe" | sed -n 's/^\s*DLL Name: //p' |
      grep -viE '^(kernel32|user32|gdi32|shell32|winmm|winspool\.drv|msvcrt|advapi32|ole32|imm32)(\.dll)?$'; then
    echo "windows/build.sh: $program.exe needs a DLL that Windows does not have (above)" >&2
    exit 1
  fi
done
cp "$parts/native/share/zahlwerk/ZAHLWERK.ANL" "$out/"
# The read-me with Windows' line ends, so that Notepad of any age shows it.
sed 's/$/\r/' "$root/windows/README.txt" > "$out/README.txt"

zip="pcconsole-$version-windows-x64.zip"
rm -f "$out/$zip"
(cd "$out" && cmake -E tar cf "$zip" --format=zip "${programs[@]/%/.exe}" ZAHLWERK.ANL README.txt)
echo "windows build: $out/$zip"
