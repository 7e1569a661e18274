#!/usr/bin/env bash
# Pictures of the terminal display in a real xterm (or mlterm) on a virtual X server
# (Debian: xvfb, xterm or mlterm, imagemagick, x11-utils, fonts-dejavu-core; xdotool
# for keys):
#   [SHOT_TERMINAL=xterm|mlterm] [SHOT_DELAY=s] [SHOT_GEOMETRY=84x27] [SHOT_FONT=name]
#   [SHOT_SIZE=points] [SHOT_ENV="NAME=value ..."] [SHOT_DISPLAY=:N]
#   ./screenshots.sh BUILD_DIR OUT_DIR [NAME:ARGS...]
# Each NAME:ARGS runs "pccon_demo ARGS" (or, with NAME:program/ARGS, another program
# of the build) and saves OUT_DIR/terminal-NAME.png once its screen stands. With
# NAME:program/ARGS@KEYS the keys (xdotool key names, blank-separated; needs xdotool)
# are typed first, a second apart.
set -euo pipefail
build=${1:?build folder}; out=${2:?output folder}; shift 2
[ $# -gt 0 ] || set -- demo-text:text demo-graphics:graphics
mkdir -p "$out"
display=${SHOT_DISPLAY:-:$((90 + RANDOM % 9))}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
sleep 1
for item in "$@"; do
  name=${item%%:*}; spec=${item#*:}
  keys=""
  case $spec in *@*) keys=${spec#*@}; spec=${spec%%@*};; esac
  program=pccon_demo; args=$spec
  case $spec in */*) program=${spec%%/*}; args=${spec#*/};; esac
  # shellcheck disable=SC2086 # SHOT_ENV is a list of settings
  if [ "${SHOT_TERMINAL:-xterm}" = mlterm ]; then
    DISPLAY=$display env ${SHOT_ENV:-} mlterm --title "$name" -g "${SHOT_GEOMETRY:-84x27}" \
      --fontsize "${SHOT_SIZE:-17}" --aa -e "$build/bin/$program" $args &
  else
    DISPLAY=$display env COLORTERM=truecolor ${SHOT_ENV:-} xterm -title "$name" \
      -geometry "${SHOT_GEOMETRY:-84x27}" -fa "${SHOT_FONT:-DejaVu Sans Mono}" -fs "${SHOT_SIZE:-13}" \
      -bg black -fg grey -hold -xrm 'XTerm*allowWindowOps: true' -xrm 'XTerm*allowSendEvents: true' \
      -e "$build/bin/$program" $args &
  fi
  term=$!
  sleep "${SHOT_DELAY:-2}"
  window=$(DISPLAY=$display xwininfo -name "$name" | awk '/Window id:/{print $4}')
  for key in $keys; do
    DISPLAY=$display xdotool key --window "$window" "$key"
    sleep 1
  done
  DISPLAY=$display import -window "$window" "$out/terminal-$name.png"
  kill $term 2>/dev/null || true
  wait $term 2>/dev/null || true
done
