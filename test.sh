#!/usr/bin/env bash
# Builds the suite and runs all tests, then once more with AddressSanitizer and
# UndefinedBehaviorSanitizer, and builds everything with clang (Debian's default, and
# clang-16 where it is installed) and runs the tests once more.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCCON_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The benchmarks are built, not run (bench/run.sh runs them; timings decide nothing here).
cmake --build build -j"$jobs" --target bench_programs
packaging/test_package.sh build
web/test.sh build build-web
# The Windows programs, cross-built and run under wine, where the cross compiler is there.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  windows/test.sh build
fi
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPCCON_SANITIZE=ON -DPCCON_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE slow
# Each clang builds the whole tree with warnings as errors, the benchmarks too, and runs
# the tests but the slow ones.
for compiler in clang++ clang++-16; do
  command -v "$compiler" >/dev/null || continue
  cmake -S . -B "build-$compiler" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPCCON_WERROR=ON >/dev/null
  cmake --build "build-$compiler" -j"$jobs"
  cmake --build "build-$compiler" -j"$jobs" --target bench_programs
  ctest --test-dir "build-$compiler" --output-on-failure -j"$jobs" -LE slow
done
