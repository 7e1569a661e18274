#!/usr/bin/env bash
# Builds the browser version: build-web/ (or the folder given) gets index.html and the four
# programs as WebAssembly, a static folder that any web server can serve, also offline.
#   web/build.sh [OUTPUT]    e.g. then: python3 -m http.server -d build-web 8000
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-web}" && cd "${1:-$root/build-web}" && pwd)
# The build trees lie beside the folder, so that it holds only what is served.
parts="$out-parts"
jobs=${BUILD_JOBS:-$(nproc)}
# Debian's emscripten runs its JavaScript tools with the machine's node.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The build-time data, made by the native build's own tools.
cmake -S "$root" -B "$parts/native" -DCMAKE_BUILD_TYPE=Release -DPCCON_WINDOW=OFF \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$parts/native" -j"$jobs" --target pccon_fonts zahlwerk_instructions >/dev/null

emcmake cmake -S "$root/web" -B "$parts/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DPCCON_GLYPH_TABLES="$parts/native/console/fonts/glyph_tables.cpp" \
  -DPCCON_INSTRUCTIONS="$parts/native/share/zahlwerk/ZAHLWERK.ANL" >/dev/null
cmake --build "$parts/wasm" -j"$jobs"

for program in zahlwerk ratezahl buchstab zodivevi; do
  cp "$parts/wasm/site/$program.js" "$parts/wasm/site/$program.wasm" "$out/"
done
cp "$root/web/index.html" "$root/web/shell.js" "$root/web/shell.css" \
  "$root/web/manifest.webmanifest" "$root/web/icon.svg" "$root/web/icon-192.png" \
  "$root/web/icon-512.png" "$out/"
# The service worker's cache is named after what it holds: a new build, a new cache.
version=$(cd "$out" && cat index.html shell.js shell.css manifest.webmanifest \
  zahlwerk.js zahlwerk.wasm ratezahl.js ratezahl.wasm buchstab.js buchstab.wasm \
  zodivevi.js zodivevi.wasm | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/" "$root/web/sw.js" > "$out/sw.js"
# Precompressed beside each script and program, for servers that send them as they are
# (web/Caddyfile; nginx's gzip_static and brotli_static).
for file in "$out"/*.js "$out"/*.wasm "$out"/*.html "$out"/*.css "$out"/*.svg "$out"/*.webmanifest; do
  gzip -9 -n -c "$file" > "$file.gz"
  brotli -q 11 -f -o "$file.br" "$file"
done
echo "web build: $out/index.html"
