#!/bin/sh
# Builds and runs one benchmark (or all) against an optimised build.
#   bench/run.sh idle|pacing|bytes|startup|memory|session|pictures|all [BUILD_DIR]
# BUILD_DIR defaults to build-bench next to the sources (configured RelWithDebInfo, no
# sanitizers, if it does not exist yet).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
name=${1:-all}
build=${2:-$here/../build-bench}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$name" = all ]; then set -- idle pacing bytes startup memory session pictures; else set -- "$name"; fi
for b in "$@"; do
  cmake --build "$build" -j"$(nproc)" --target "bench_${b}_program" >/dev/null
  echo "== bench $b: $build/bench/bench_${b}_program"
  "$build/bench/bench_${b}_program"
done
