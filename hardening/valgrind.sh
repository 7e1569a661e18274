#!/bin/sh
# Runs every test executable of a build under valgrind's memcheck, the programs the
# tests start included (shell scripts and system tools excepted), and sums up the errors.
# Not part of CI: it takes a while.
#   hardening/valgrind.sh [BUILD_DIR] [JOBS] [PATTERN]   (defaults: build-hardening, nproc,
#   every test; PATTERN is a grep pattern for the test executables to run)
# Logs: BUILD_DIR/valgrind/<test>.log (the test's output) and <test>.<pid>.vg (valgrind's).
set -u
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-hardening}
jobs=${2:-$(nproc)}
pattern=${3:-.}
out=$build/valgrind
mkdir -p "$out"
rm -f "$out"/status.txt
# The 300 MB reader test is labelled slow; under valgrind it would take an hour.
tests=$(cd "$build/bin" && ls *_test *_tests 2>/dev/null | grep -v '^buchstab_memory_test$' | grep -e "$pattern")
export out build
printf '%s\n' $tests | xargs -P "$jobs" -I{} sh -c '
  valgrind --quiet --trace-children=yes --trace-children-skip="/bin/*,/usr/bin/*,/usr/sbin/*" \
    --leak-check=full --errors-for-leak-kinds=definite --child-silent-after-fork=yes \
    --log-file="$out/{}.%p.vg" "$build/bin/{}" > "$out/{}.log" 2>&1
  echo "{} exit $?" >> "$out/status.txt"'
echo "== test results"
sort "$out/status.txt"
echo "== valgrind reports (errors and definite leaks; system libraries' possible leaks left out)"
grep -l -E "Invalid (read|write|free)|uninitialised|Mismatched|definitely lost|Source and destination overlap" "$out"/*.vg 2>/dev/null || echo "none"
echo "== failed tests"
grep -h "^\[  FAILED  \]" "$out"/*.log | sort -u || true
