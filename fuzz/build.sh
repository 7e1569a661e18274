#!/bin/sh
# Builds the fuzz targets with clang (Debian: clang, libclang-rt-14-dev) into
# build-fuzz/ next to the source tree, or into the folder given as $1.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fuzz}
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None
cmake --build "$build" -j"$(nproc)"
echo "fuzz targets in $build: fuzz_key_script fuzz_key_decoder fuzz_numbers fuzz_text_files fuzz_utf8 fuzz_settings fuzz_probe fuzz_terminfo fuzz_frame_writer fuzz_program"
