#!/bin/sh
# The manual pages as lintian reads them: groff must not warn of anything, and each page's
# SEE ALSO names every other page of the suite. Arguments: the pages (NAME.SECTION files).
set -eu
status=0
pages="$*"
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || {
    echo "$page: man failed: $warnings"
    status=1
    continue
  }
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
  self=$(basename "$page")
  for other in $pages; do
    name=$(basename "$other")
    [ "$name" = "$self" ] && continue
    ref="${name%.*} (${name##*.})"
    # The SEE ALSO section (SIEHE AUCH in German) as man shows it.
    if ! LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null |
        sed -n '/^\(SEE ALSO\|SIEHE AUCH\)/,$p' | sed 's/\([a-z]*\)(\([0-9]\))/\1 (\2)/g' |
        grep -q "${name%.*} *(${name##*.})"; then
      echo "$page: SEE ALSO does not name $ref"
      status=1
    fi
  done
done
exit $status
