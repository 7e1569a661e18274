#!/usr/bin/env bash
# Builds the suite and runs every test, phase by phase, and ends with one verdict line:
# the tests in a normal build (build-test/), the Debian package built from a copy of the
# tree and tested without touching the system's packages, the browser version, and the
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), and
# everything built with clang (Debian's default, and clang-16 where it is installed) and
# tested once more. run.sh's build/ is left as it is.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
started=$SECONDS
phases=(setup build tests benchmarks package browser windows sanitizers clang)
current=0
heading() {
  current=$((current + 1))
  printf '\n==== test.sh [%d/%d] %s ====\n' "$current" "${#phases[@]}" "$1"
}
verdict() {
  local status=$1 minutes=$(((SECONDS - started) / 60))
  if [ "$status" -eq 0 ]; then
    printf '\n==== test.sh: PASSED, all %d phases, in %d min ====\n' "${#phases[@]}" "$minutes"
  else
    printf '\n==== test.sh: FAILED in phase %d/%d (%s), after %d min ====\n' "$current" \
      "${#phases[@]}" "${phases[current - 1]:-?}" "$minutes"
  fi
}
scratch=$(mktemp -d)
trap 'status=$?; rm -rf "$scratch"; verdict "$status"' EXIT

heading "setup: the Debian packages of the tests, the package build and the browser"
./setup.sh --tests

heading "build: everything, warnings as errors (build-test/)"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCCON_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"

heading "tests: ctest (with the PulseAudio and CUPS servers the tests start)"
ctest --test-dir build-test --output-on-failure -j"$jobs"

heading "benchmarks: built, not run (bench/run.sh runs them; timings decide nothing here)"
cmake --build build-test -j"$jobs" --target bench_programs

heading "package: dpkg-buildpackage on a copy of the tree, then lintian and a throw-away root"
BUILD_JOBS=$jobs packaging/build_package.sh "$scratch/package"
packaging/test_package.sh "$scratch/package"

heading "browser: the WebAssembly build in headless Chromium"
web/test.sh build-test build-web

heading "windows: the Windows programs, cross-built and run under wine"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  windows/test.sh build-test
else
  echo "test.sh: no mingw-w64 cross compiler here, the Windows programs are not built"
fi

heading "sanitizers: every test but the slow one under ASan and UBSan (build-sanitize/)"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPCCON_SANITIZE=ON -DPCCON_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE slow

heading "clang: everything built with each clang, warnings as errors, and the tests but the slow one"
for compiler in clang++ clang++-16; do
  command -v "$compiler" >/dev/null || continue
  echo "test.sh: $compiler"
  cmake -S . -B "build-$compiler" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPCCON_WERROR=ON >/dev/null
  cmake --build "build-$compiler" -j"$jobs"
  cmake --build "build-$compiler" -j"$jobs" --target bench_programs
  ctest --test-dir "build-$compiler" --output-on-failure -j"$jobs" -LE slow
done
