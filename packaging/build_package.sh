#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree in a folder of its own
# (dpkg-buildpackage writes its results beside the tree it builds):
#   packaging/build_package.sh OUTPUT     then OUTPUT/pcconsole_*.deb and the rest
# The copy holds the files git knows (committed or not, without build folders); the build
# runs the tests as debian/rules chooses (DEB_BUILD_OPTIONS=nocheck leaves them out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
case "$out/" in
  "$root"/*) echo "build_package: $out lies inside the source tree" >&2; exit 1 ;;
esac
tree="$out/pcconsole"
rm -rf "$tree"
mkdir -p "$tree"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$root" --null -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude=./debian/.debhelper -cf - . | tar -C "$tree" -xf -
fi
jobs=${BUILD_JOBS:-$(nproc)}
export DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}"
(cd "$tree" && dpkg-buildpackage -us -uc -b)
ls "$out"/*.deb
