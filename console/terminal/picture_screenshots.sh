#!/usr/bin/env bash
# Pictures of the graphics mode as the terminals with pictures show it, on a virtual X
# server (Debian: xvfb, kitty, xterm, mlterm, imagemagick, x11-utils, python3):
#   ./picture_screenshots.sh BUILD_DIR OUT_DIR [compare]
# Takes OUT_DIR/terminal-kitty-zahlwerk.png (kitty, the kitty graphics protocol),
# OUT_DIR/terminal-sixel-zahlwerk.png (xterm started as a VT340: sixel) and
# OUT_DIR/terminal-mlterm-sixel-zahlwerk.png (mlterm at 80 x 24, sixel, the highlight
# moved twice) of the trainer's menu; OUT_DIR/terminal-kitty-71x20-*.png (kitty's default
# window) and OUT_DIR/terminal-tmux-80x23-*.png (tmux in xterm's default window; Debian
# tmux). With "compare" it also shows the demo's graphics screen in both and compares each
# dot with the dots of the demo's headless run (the window renderer's colours).
# Keys are typed through a small pseudo-terminal relay, so no X tool for keys is needed.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd); out=${2:?output folder}; mode=${3:-}
mkdir -p "$out"; out=$(cd "$out" && pwd)
# shellcheck source=SCRIPTDIR/../testkit/virtual_x.sh
source "$(dirname "$0")/../testkit/virtual_x.sh"

# relay KEYS... -- PROGRAM ARGS: the program in a pseudo-terminal of the terminal's size
# (pixels too), the keys typed a second apart after 1.5 s; then it waits to be killed.
cat > "$work/relay.py" <<'EOF'
import os, pty, sys, time, select, fcntl, termios, tty, signal
sep = sys.argv.index('--')
keys = [k.encode().decode('unicode_escape').encode('latin-1') for k in sys.argv[1:sep]]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[sep + 1], sys.argv[sep + 1:])
size = lambda *_: fcntl.ioctl(fd, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b'\0' * 8))
size(); signal.signal(signal.SIGWINCH, size)
tty.setraw(0)
due = time.time() + 1.5
while True:
    if keys and time.time() >= due:
        os.write(fd, keys.pop(0)); due = time.time() + 1
    try:
        ready = select.select([0, fd], [], [], 0.05)[0]
    except InterruptedError:
        continue
    if fd in ready:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data: break
        os.write(1, data)
    if 0 in ready: os.write(fd, os.read(0, 4096))
time.sleep(600)
EOF

# shot TERMINAL NAME SECONDS KEYS... -- PROGRAM ARGS
shot() {
  local terminal=$1 name=$2 wait=$3; shift 3
  local title="shot-$name"
  case $terminal in
    kitty) kitty -T "$title" -o initial_window_width=84c -o initial_window_height=27c \
             -o remember_window_size=no python3 "$work/relay.py" "$@" >/dev/null 2>&1 & ;;
    xterm) COLORTERM=truecolor xterm -ti vt340 -T "$title" -geometry 84x27 -fa 'DejaVu Sans Mono' \
             -fs 11 -bg black -e python3 "$work/relay.py" "$@" >/dev/null 2>&1 & ;;
    mlterm) mlterm --title "$title" -g 80x24 --fontsize 17 -e python3 "$work/relay.py" "$@" \
             >/dev/null 2>&1 & ;;
    # kitty's own default window (71 x 20 cells with its default font).
    kitty-default) kitty -T "$title" -o remember_window_size=no python3 "$work/relay.py" "$@" \
             >/dev/null 2>&1 & ;;
    # xterm as a VT340 at its default 80 x 24: the whole screen as a sixel picture.
    xterm-vt340-default) COLORTERM=truecolor xterm -ti vt340 -T "$title" -geometry 80x24 \
             -fa 'DejaVu Sans Mono' -fs 11 -bg black -e python3 "$work/relay.py" "$@" >/dev/null 2>&1 & ;;
    # xterm at its default 80 x 24, not as a VT340 (no pictures).
    xterm-default) COLORTERM=truecolor xterm -T "$title" -geometry 80x24 -fa 'DejaVu Sans Mono' \
             -fs 11 -bg black -e python3 "$work/relay.py" "$@" >/dev/null 2>&1 & ;;
  esac
  local running=$!
  sleep "$wait"
  local window
  window=$(xwininfo -name "$title" | awk '/Window id:/{print $4}')
  import -window "$window" "$out/$name.png"
  kill $running 2>/dev/null || true
  wait $running 2>/dev/null || true
}

cd "$build/share/zahlwerk"
export PCCON_SOUND=off
shot kitty terminal-kitty-zahlwerk 6 n '\x1b[B' -- "$build/bin/zahlwerk"
shot xterm terminal-sixel-zahlwerk 6 n '\x1b[B' -- "$build/bin/zahlwerk"
shot mlterm terminal-mlterm-sixel-zahlwerk 7 n '\x1b[B' '\x1b[B' -- "$build/bin/zahlwerk"
# The sizes users meet first: kitty's default window of 71 x 20 (the whole screen as a
# picture), and tmux in xterm's default window (a pane of 80 x 23 beneath the status line,
# in cells; tmux on a socket of its own, ended with the shot).
shot kitty-default terminal-kitty-71x20-zahlwerk 6 n '\x1b[B' -- "$build/bin/zahlwerk"
shot kitty-default terminal-kitty-71x20-ratezahl 4 -- "$build/bin/ratezahl"
shot xterm-vt340-default terminal-sixel-80x24-zahlwerk 6 n '\x1b[B' -- "$build/bin/zahlwerk"
shot xterm-default terminal-tmux-80x23-zahlwerk 6 n '\x1b[B' -- \
  tmux -L "pccon-shot-$$" -f /dev/null new-session "$build/bin/zahlwerk"
tmux -L "pccon-shot-$$" kill-server 2>/dev/null || true
shot xterm-default terminal-tmux-80x23-zahlwerk-exercise 8 n '\r' '10\r' '10\r' -- \
  tmux -L "pccon-shot-$$" -f /dev/null new-session "$build/bin/zahlwerk"
tmux -L "pccon-shot-$$" kill-server 2>/dev/null || true
[ "$mode" = compare ] || exit 0

# The demo's graphics screen: its dots from a headless run, then in each terminal.
PCCON_DISPLAY=headless PCCON_KEYS="<snap>" PCCON_DUMP="$work/dump.txt" "$build/bin/pccon_demo" graphics >/dev/null || true
shot kitty compare-kitty 4 -- "$build/bin/pccon_demo" graphics
shot xterm compare-sixel 4 -- "$build/bin/pccon_demo" graphics
for name in compare-kitty compare-sixel; do
  convert "$out/$name.png" -depth 8 rgb:"$work/$name.rgb"
  size=$(identify -format '%w %h' "$out/$name.png")
  python3 - "$work/dump.txt" "$work/$name.rgb" $size "$name" <<'EOF'
import sys
dump, raw, width, height, name = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
lines = open(dump, encoding='utf-8').read().split('\n')
start = lines.index('pixels') + 1
dots = [l.strip('|') for l in lines[start:start + 200]]
palette = {'0': (0, 0, 0), '1': (0x55, 0xFF, 0xFF), '2': (0xFF, 0x55, 0xFF), '3': (0xFF, 0xFF, 0xFF)}
data = open(raw, 'rb').read()
at = lambda x, y: tuple(data[3 * (y * width + x): 3 * (y * width + x) + 3])
# The picture: the run of pixels that matches the first dot row best, found by its frame
# (the demo draws a white box around the whole screen).
best = None
for scale in (1, 2, 3, 4):
    for y in range(0, height - 200 * scale):
        for x in range(0, width - 320 * scale):
            if at(x, y) != (255, 255, 255) or at(x + 320 * scale - 1, y + 200 * scale - 1) != (255, 255, 255):
                continue
            if x > 0 and at(x - 1, y) == (255, 255, 255): continue
            if y > 0 and at(x, y - 1) == (255, 255, 255): continue
            wrong = 0
            for dy in range(200):
                for dx in range(320):
                    want = palette[dots[dy][dx]]
                    for k in range(scale * scale):
                        got = at(x + dx * scale + k % scale, y + dy * scale + k // scale)
                        if max(abs(a - b) for a, b in zip(got, want)) > 2: wrong += 1
            if best is None or wrong < best[0]: best = (wrong, scale, x, y)
        if best and best[0] == 0: break
    if best and best[0] == 0: break
print(f'{name}: scale {best[1]} at {best[2]},{best[3]}: {best[0]} of {320 * 200 * best[1] ** 2} pixels differ')
EOF
done
