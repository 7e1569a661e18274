#!/bin/sh
# The programs are hardened as dpkg-buildflags would have them: position-independent, the
# stack protector, checked (fortified) functions, full RELRO with every symbol bound at
# start; and the source folder's path (the first argument) is nowhere in them.
set -eu
source_dir=$1
shift
status=0
fail() {
  echo "$program: $1"
  status=1
}
for program in "$@"; do
  LC_ALL=C readelf -h "$program" | grep -q 'Type: *DYN' || fail "not position-independent"
  LC_ALL=C readelf -lW "$program" | grep -q GNU_RELRO || fail "no RELRO segment"
  LC_ALL=C readelf -dW "$program" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "symbols not bound at start (no BIND_NOW)"
  symbols=$(LC_ALL=C readelf --dyn-syms -W "$program")
  echo "$symbols" | grep -q '__stack_chk_fail' || fail "no stack protector"
  echo "$symbols" | grep -Eq '__[a-z_]+_chk' || fail "no checked (fortified) functions"
  if grep -qF "$source_dir" "$program"; then fail "holds the source folder's path $source_dir"; fi
done
exit $status
