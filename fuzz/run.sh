#!/bin/sh
# Runs one fuzz target (or all) for a number of inputs, from its seed corpus.
#   fuzz/run.sh [NAME|all] [RUNS]      e.g. fuzz/run.sh key_decoder 1000000
# Crashes are written as crash-* files into build-fuzz/artifacts/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${PCCON_FUZZ_BUILD:-$here/../build-fuzz}
name=${1:-all}
runs=${2:-1000000}
[ -x "$build/fuzz_utf8" ] || "$here/build.sh" "$build"
if [ "$name" = all ]; then set -- key_script key_decoder numbers text_files utf8 settings probe terminfo frame_writer program; else set -- "$name"; fi
mkdir -p "$build/artifacts"
for target in "$@"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  [ -d "$here/seeds/$target" ] && cp -n "$here/seeds/$target"/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz_$target: $runs inputs"
  "$build/fuzz_$target" -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 "$corpus"
done
