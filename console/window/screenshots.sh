#!/usr/bin/env bash
# Pictures of the programs in their windows on a virtual X server (Debian: xvfb, xdotool,
# imagemagick):
#   ./screenshots.sh BUILD_DIR OUT_DIR [NAME:PROGRAM[/ARGS][@KEYS]...]
# Each item starts PROGRAM (of BUILD_DIR/bin) with ARGS in a window, types KEYS (xdotool key
# names, blank-separated, one every SHOT_KEY_DELAY seconds; "wait" pauses as long instead,
# "sleep:N" for N seconds),
# waits SHOT_DELAY seconds and saves the window's contents as OUT_DIR/window-NAME.png.
# Without items it takes the pictures of the README.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd); out=${2:?output folder}; shift 2
mkdir -p "$out"
out=$(cd "$out" && pwd)
anl=$build/share/zahlwerk/ZAHLWERK.ANL
[ $# -gt 0 ] || set -- \
  "zahlwerk:zahlwerk@n wait wait" \
  "zahlwerk-exercise:zahlwerk@n wait Return 2 0 Return" \
  "ratezahl:ratezahl@Return" \
  "buchstab:buchstab/$anl@sleep:25" \
  "zodivevi:zodivevi"

# shellcheck source=SCRIPTDIR/../testkit/virtual_x.sh
source "$(dirname "$0")/../testkit/virtual_x.sh"

for item in "$@"; do
  name=${item%%:*}; spec=${item#*:}
  keys=""
  case $spec in *@*) keys=${spec#*@}; spec=${spec%%@*};; esac
  program=${spec%%/*}; args=()
  case $spec in */*) args=("${spec#*/}");; esac
  title=$(echo "$program" | tr '[:lower:]' '[:upper:]')
  # The trainer finds its instruction file in the current folder.
  (cd "$(dirname "$anl")" && PCCON_DISPLAY=window PCCON_SOUND=off \
     PCCON_PRINTER="file:$work/printer.txt" exec "$build/bin/$program" "${args[@]}") &
  running=$!
  # (A program that has ended already has " – beendet" in its title.)
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title( |\$)" | head -1)
  sleep 1
  for key in $keys; do
    case $key in
      wait) sleep "${SHOT_KEY_DELAY:-0.7}" ;;
      sleep:*) sleep "${key#sleep:}" ;;
      *) xdotool key --clearmodifiers "$key"; sleep "${SHOT_KEY_DELAY:-0.7}" ;;
    esac
  done
  sleep "${SHOT_DELAY:-1.5}"
  import -window "$window" "$out/window-$name.png"
  kill "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true
done
