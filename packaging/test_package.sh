#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg, runs each program headless from its
# installed path, reads each man page, removes the package and checks nothing is left.
# Needs root (dpkg); the build folder is the first argument.
set -euo pipefail
build=${1:-build}
if [ "$(id -u)" -ne 0 ]; then
  echo "test_package: skipped (dpkg needs root)"
  exit 0
fi
(cd "$build" && rm -f pcconsole_*.deb pcconsole-dbgsym_*.ddeb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pcconsole_*.deb)
ddeb=$(ls "$build"/pcconsole-dbgsym_*.ddeb)
echo "test_package: $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
# SDL2 is opened at run time, so the package must name it itself.
if ! dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2\.0-0'; then
  echo "test_package: the package does not depend on libsdl2-2.0-0" >&2
  exit 1
fi
if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error,warning "$deb" "$ddeb"
  echo "test_package: lintian reports no error and no warning"
else
  echo "test_package: lintian is not installed, not run"
fi
dpkg -i "$deb" "$ddeb" >/dev/null
# The programs are stripped; their debug information is found by build id.
for program in zahlwerk ratezahl buchstab zodivevi; do
  id=$(LC_ALL=C readelf -n "/usr/bin/$program" | sed -n 's/.*Build ID: //p')
  test -f "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  if LC_ALL=C readelf -S "/usr/bin/$program" | grep -q '\.debug_info'; then
    echo "test_package: /usr/bin/$program still holds debug information" >&2
    exit 1
  fi
done
files=$(dpkg -L pcconsole)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
run() {  # expected status, program, keys, arguments...
  local want=$1 program=$2 keys=$3
  shift 3
  local status=0
  PCCON_DISPLAY=headless PCCON_SEED=1 PCCON_KEYS="$keys" PCCON_DUMP="$work/$program.dump" \
    PCCON_PRINTER="file:$work/printer.bin" "/usr/bin/$program" "$@" || status=$?
  if [ "$status" -ne "$want" ]; then
    echo "test_package: $program ended with $status, expected $want" >&2
    exit 1
  fi
  echo "test_package: /usr/bin/$program ran (status $status)"
}
# The trainer finds its installed instruction file from any folder.
run 0 zahlwerk "j$(printf '<Enter>%.0s' 1 2 3 4 5 6)<Alt-X>x"
grep -q "reason=end" zahlwerk.dump
run 0 ratezahl "xjjjnnnx"
grep -q "reason=end" ratezahl.dump
printf 'Hallo\r\n' > text.txt
run 0 buchstab "x" text.txt
run 0 zodivevi "xn" /K
test "$(wc -l < printer.bin)" -eq 12
for page in zahlwerk ratezahl buchstab zodivevi; do
  man -l "/usr/share/man/man1/$page.1.gz" >/dev/null 2>&1 || zcat "/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH'
done
zcat /usr/share/man/man7/pccon.7.gz | grep -q '^\.TH PCCON'
test -f /usr/share/zahlwerk/ZAHLWERK.ANL
test -f /usr/share/applications/zahlwerk.desktop
files="$files $(dpkg -L pcconsole-dbgsym)"
dpkg -r pcconsole-dbgsym pcconsole >/dev/null
for f in $files; do
  if [ -f "$f" ]; then
    echo "test_package: left behind after removal: $f" >&2
    exit 1
  fi
done
echo "test_package: installed, ran, removed cleanly"
