#!/usr/bin/env bash
# Sets up, builds and starts the arithmetic trainer (arguments go to the program;
# ZAHLWERK=ratezahl ./run.sh starts another program of the suite). Says what it is
# doing on standard error; the build's whole output is kept in build/build.log.
set -euo pipefail
cd "$(dirname "$0")"
program=${ZAHLWERK:-zahlwerk}
say() { printf 'run.sh: %s\n' "$*" >&2; }

say "checking the Debian packages the programs need"
./setup.sh
mkdir -p build
log=build/build.log
: > "$log"
fail() {
  say "$1; the whole output is in $log, its end:"
  tail -n 25 "$log" >&2
  exit 1
}

say "configuring the build (cmake)"
# The programs alone: no tests, so no test framework (test.sh builds in build-test/).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DPCCON_WERROR=OFF \
  >>"$log" 2>&1 ||
  fail "configuring failed"

# The build's progress as one line that counts up on a terminal, as a few lines elsewhere.
jobs=$(nproc)
say "building the four programs with $jobs jobs (test.sh builds and runs the tests)"
progress() {
  local line percent shown=-1
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
    percent=${BASH_REMATCH[1]}
    if [ -t 2 ]; then
      printf '\rrun.sh: built %3d %%' "$percent" >&2
    elif [ $((percent / 25)) -gt $((shown / 25)) ]; then
      printf 'run.sh: built %d %%\n' "$percent" >&2
    fi
    shown=$percent
  done
  if [ -t 2 ] && [ "$shown" -ge 0 ]; then printf '\n' >&2; fi
}
cmake --build build -j"$jobs" --target programs 2>&1 | progress || fail "the build failed"

say "starting build/bin/$program"
exec "build/bin/$program" "$@"
