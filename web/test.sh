#!/usr/bin/env bash
# Builds the browser version and drives it in headless Chromium, against the native
# programs of a build folder.
#   web/test.sh [NATIVE_BUILD] [WEB_OUTPUT]      (defaults: build, build-web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/build-web}
mkdir -p "$out"
out=$(cd "$out" && pwd)  # the driver runs in web/tests
"$root/web/build.sh" "$out"
out=$(cd "$out" && pwd)
cd "$root/web/tests"
# The driver (puppeteer-core, against the installed Chromium) as the lock file pins it.
if ! [ -d node_modules/puppeteer-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
node run.mjs "$out" "$native/bin"
