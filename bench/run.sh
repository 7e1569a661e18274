#!/bin/sh
# Builds and runs one benchmark (or all) against an optimised build.
#   bench/run.sh idle|pacing|bytes|startup|memory|session|pictures|reader|web|all [BUILD_DIR]
# BUILD_DIR defaults to build-bench next to the sources (configured RelWithDebInfo, no
# sanitizers, if it does not exist yet).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
name=${1:-all}
build=${2:-$here/../build-bench}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$name" = all ]; then set -- idle pacing bytes startup memory session pictures reader web; else set -- "$name"; fi
for b in "$@"; do
  if [ "$b" = web ]; then
    # The browser version: web/build.sh's folder, the driver web/test.sh installs.
    cmake --build "$build" -j"$(nproc)" --target zahlwerk ratezahl buchstab zodivevi >/dev/null
    [ -f "$here/../build-web/index.html" ] || "$here/../web/build.sh" "$here/../build-web" >/dev/null
    [ -d "$here/../web/tests/node_modules" ] || (cd "$here/../web/tests" && npm ci --no-audit --no-fund --loglevel=error)
    echo "== bench web: bench/web/bench.mjs"
    node "$here/web/bench.mjs" "$here/../build-web" "$build/bin"
    continue
  fi
  cmake --build "$build" -j"$(nproc)" --target "bench_${b}_program" >/dev/null
  echo "== bench $b: $build/bench/bench_${b}_program"
  "$build/bench/bench_${b}_program"
done
