#!/usr/bin/env bash
# Tests the Debian package that packaging/build_package.sh made, leaving the system's own
# packages alone: its fields and contents, lintian (also pedantic), and an installation
# into a throw-away root with a package database of its own, where each program runs from
# its installed path and the removal leaves nothing behind. The system's dpkg database is
# read by nothing here and checked to be unchanged.
#   packaging/test_package.sh FOLDER      (the folder holding pcconsole_*.deb)
set -euo pipefail
folder=${1:?usage: test_package.sh FOLDER}
say() { printf 'test_package: %s\n' "$*"; }
fail() { printf 'test_package: %s\n' "$*" >&2; exit 1; }

shopt -s nullglob
debs=("$folder"/pcconsole_*.deb)
dbgsyms=("$folder"/pcconsole-dbgsym_*.deb "$folder"/pcconsole-dbgsym_*.ddeb)
[ ${#debs[@]} -eq 1 ] || fail "expected one pcconsole_*.deb in $folder, found ${#debs[@]}"
[ ${#dbgsyms[@]} -eq 1 ] || fail "expected one pcconsole-dbgsym package in $folder"
deb=${debs[0]} dbgsym=${dbgsyms[0]}
say "$deb"
system_status=$(md5sum /var/lib/dpkg/status 2>/dev/null || true)

# Fields: SDL2 is opened at run time, so it is recommended and not a dependency (a server
# gets no desktop libraries); lp is suggested.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = education ] || fail "Section is $(field Section)"
if field Depends | grep -q sdl; then fail "Depends names SDL2: $(field Depends)"; fi
field Recommends | grep -q 'libsdl2-2\.0-0' || fail "Recommends lacks libsdl2-2.0-0"
field Suggests | grep -q 'cups-client' || fail "Suggests lacks cups-client"

# Contents: what must be there, and no second copy of the licence or changelog.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for program in zahlwerk ratezahl buchstab zodivevi; do
  for path in /usr/bin/$program /usr/share/man/man1/$program.1.gz \
      /usr/share/man/de/man1/$program.1.gz /usr/share/applications/$program.desktop \
      /usr/share/metainfo/de.zettelmeister.$program.metainfo.xml \
      /usr/share/icons/hicolor/scalable/apps/$program.svg; do
    grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
  done
done
for path in /usr/share/man/man7/pccon.7.gz /usr/share/man/de/man7/pccon.7.gz \
    /usr/share/zahlwerk/ZAHLWERK.ANL /usr/share/doc/pcconsole/copyright \
    /usr/share/doc/pcconsole/changelog.gz; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done
for path in /usr/share/doc/pcconsole/LICENSE /usr/share/doc/pcconsole/changelog.Debian.gz; do
  if grep -qx "$path" <<<"$contents"; then fail "the package holds $path beside debhelper's"; fi
done
if grep -q 'MimeType=' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/buchstab.desktop); then
  fail "buchstab.desktop claims a MIME type"
fi
say "fields and contents as expected"

if command -v lintian >/dev/null; then
  lintian_user=()
  [ "$(id -u)" -ne 0 ] || lintian_user=(--allow-root)
  lintian "${lintian_user[@]}" --pedantic --fail-on error,warning,pedantic "$deb" "$dbgsym"
  say "lintian --pedantic reports nothing"
else
  say "lintian is not installed, not run"
fi

# A throw-away root with its own package database; dpkg's log goes there too.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() {
  local as=()
  [ "$(id -u)" -eq 0 ] || as=(fakeroot)
  # The dependencies are the system's (the root holds this package alone).
  "${as[@]}" dpkg --root="$root" --log="$work/dpkg.log" --force-depends --force-not-root \
    --force-script-chrootless "$@" >/dev/null 2>"$work/dpkg.err" || {
    cat "$work/dpkg.err" >&2
    fail "dpkg --root $* failed"
  }
}
dpkg_root -i "$deb" "$dbgsym"
installed=$(dpkg --root="$root" -L pcconsole pcconsole-dbgsym)

# Stripped programs; their debug information is found by build id and is no executable.
for program in zahlwerk ratezahl buchstab zodivevi; do
  binary="$root/usr/bin/$program"
  id=$(LC_ALL=C readelf -n "$binary" | sed -n 's/.*Build ID: //p')
  debug="$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  [ -f "$debug" ] || fail "no debug information for $program at ${debug#"$root"}"
  [ ! -x "$debug" ] || fail "${debug#"$root"} is executable"
  if LC_ALL=C readelf -S "$binary" | grep -q '\.debug_info'; then
    fail "/usr/bin/$program still holds debug information"
  fi
done
packaging_tests=$(cd "$(dirname "$0")/tests" && pwd)
# The tree the package was built from (build_package.sh's copy) must not be named in it.
built_from="$folder/pcconsole"
[ -d "$built_from" ] || built_from=$(cd "$(dirname "$0")/.." && pwd)
"$packaging_tests/check_hardening.sh" "$built_from" "$root"/usr/bin/*

run() {  # expected status, program, keys, arguments...
  local want=$1 program=$2 keys=$3
  shift 3
  local status=0
  PCCON_DISPLAY=headless PCCON_SEED=1 PCCON_KEYS="$keys" PCCON_DUMP="$work/$program.dump" \
    PCCON_PRINTER="file:$work/printer.bin" "$root/usr/bin/$program" "$@" || status=$?
  [ "$status" -eq "$want" ] || fail "$program ended with $status, expected $want"
  say "/usr/bin/$program ran (status $status)"
}
# The trainer reads its instruction file (the root's copy, found in the current folder).
(cd "$root/usr/share/zahlwerk" && run 0 zahlwerk "j$(printf '<Enter>%.0s' 1 2 3 4 5 6)<Alt-X>x")
grep -q "reason=end" "$work/zahlwerk.dump"
(cd "$work" && run 0 ratezahl "xjjjnnnx")
grep -q "reason=end" "$work/ratezahl.dump"
printf 'Hallo\r\n' > "$work/text.txt"
(cd "$work" && run 0 buchstab "x" text.txt)
(cd "$work" && run 0 zodivevi "xn" /K)
[ "$(wc -l < "$work/printer.bin")" -eq 12 ] || fail "zodivevi did not print twelve lines"
"$root/usr/bin/zahlwerk" -V | grep -q "^zahlwerk $(dpkg-deb -f "$deb" Version) " ||
  fail "zahlwerk -V does not give the package's version"

# The manual pages: English in man1, German under de/, with the package's version.
version=$(dpkg-deb -f "$deb" Version)
for page in "$root"/usr/share/man/man[17]/*.gz "$root"/usr/share/man/de/man[17]/*.gz; do
  zcat "$page" | grep -q "^\.TH .* \"pcconsole $version\"" || fail "${page#"$root"}: not of $version"
done
zcat "$root/usr/share/man/man1/zahlwerk.1.gz" | grep -q '^\.SH DESCRIPTION' || fail "man1 is not English"
zcat "$root/usr/share/man/de/man1/zahlwerk.1.gz" | grep -q '^\.SH BESCHREIBUNG' || fail "de/man1 is not German"
zcat "$root/usr/share/man/man1/zahlwerk.1.gz" | grep -q '/usr/share/zahlwerk' || fail "zahlwerk(1) names another data folder"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.xml >/dev/null ||
    fail "appstreamcli finds fault with the installed metadata"
fi

dpkg_root -r pcconsole-dbgsym pcconsole
for f in $installed; do
  if [ -f "$root$f" ] || [ -L "$root$f" ]; then fail "left behind after removal: $f"; fi
done
[ "$(md5sum /var/lib/dpkg/status 2>/dev/null || true)" = "$system_status" ] ||
  fail "the system's package database changed"
say "installed into a throw-away root, ran, removed cleanly; the system's packages untouched"
