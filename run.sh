#!/usr/bin/env bash
# Sets up, builds and starts the arithmetic trainer (arguments go to the program;
# ZAHLWERK=ratezahl ./run.sh starts another program of the suite).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec "build/bin/${ZAHLWERK:-zahlwerk}" "$@"
