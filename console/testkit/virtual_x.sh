# shellcheck shell=bash
# Sourced by the screenshot scripts: makes a work folder ($work, removed at the end) and
# starts a virtual X server (Debian: xvfb) for the rest of the script, on a display
# number it picks itself ($DISPLAY).
work=$(mktemp -d)
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
read -r number < "$work/display"
export DISPLAY=:$number
