#!/usr/bin/env bash
# Builds the Windows programs (windows/build.sh) and runs them under wine against the
# native programs of a build folder: the headless mode over a table of key scripts, whose
# exit statuses, snapshots, tone logs and printed bytes must be the same, and the zip's
# contents.
#   windows/test.sh [NATIVE_BUILD]      (default: build)
# Needs wine (Debian's wine and wine64) beside the cross compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-$root/build}" && pwd)/bin
out="$root/build-windows"
"$root/windows/build.sh" "$out" >/dev/null
cross="$out-parts/cross/bin"

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$out-parts/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
scratch=$(mktemp -d)
# A virtual X display for the window (Xvfb, started here and ended at the end), on a free
# number (WINDOWS_TEST_XVFB_DISPLAY chooses one); wine's desktop takes it when the wine server
# starts, so it comes first.
xvfb=""
if command -v Xvfb >/dev/null; then
  if [ -n "${WINDOWS_TEST_XVFB_DISPLAY:-}" ]; then
    Xvfb ":$WINDOWS_TEST_XVFB_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    display=$WINDOWS_TEST_XVFB_DISPLAY
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  else
    mkfifo "$scratch/displayfd"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/displayfd" >/dev/null 2>&1 &
    xvfb=$!
    read -r display <"$scratch/displayfd"
  fi
  export DISPLAY=":$display"
fi
# A sound server of its own for the speaker's test (PulseAudio with a sink that plays to
# nothing, started here and ended at the end); wine's audio driver takes it.
pulse=""
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  mkdir -p "$scratch/pulse/home"
  HOME="$scratch/pulse/home" XDG_RUNTIME_DIR="$scratch/pulse" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disable-shm=yes -L "module-null-sink sink_name=speaker" \
    -L "module-native-protocol-unix socket=$scratch/pulse/socket auth-anonymous=1" \
    >"$scratch/pulse/log" 2>&1 &
  pulse=$!
  export PULSE_SERVER="unix:$scratch/pulse/socket"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
# One wine server for all runs, started here and ended at the end.
"$server" -k 2>/dev/null || true
"$server" -p
finish() {
  "$server" -k 2>/dev/null || true
  if [ -n "$pulse" ]; then
    kill "$pulse" 2>/dev/null || true
    wait "$pulse" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap finish EXIT
# The first start makes the prefix; it is not part of any case.
PCCON_DISPLAY=headless PCCON_KEYS= "$wine" "$cross/pccon_sample.exe" </dev/null >/dev/null 2>&1 || true

failures=0
fail() {
  echo "windows/test.sh: FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files the cases read, in each run's folder.
make_fixtures() {
  printf 'x\r\nJ\r\n' > keys.txt
  printf 'Grüße aus Köln\r\nZweite Zeile\r\n' > 'Grüße.txt'
  printf 'Über\r\n' > 'Ärger über Öl.txt'
}

# One run of `program` in the folder `dir`, headless, with the case's settings; what it
# did is left there: status, dump.txt, tones.txt, printed.txt.
run_case() {
  local system=$1 dir=$2 program=$3 args=$4 settings=$5 input=$6
  mkdir -p "$dir"
  (
    cd "$dir"
    make_fixtures
    for v in $(env | sed -n 's/^\(PCCON_[A-Z_]*\)=.*/\1/p'); do unset "$v"; done
    export PCCON_DISPLAY=headless PCCON_DUMP=dump.txt PCCON_TONES=tones.txt \
      PCCON_PRINTER=file:printed.txt
    local entry
    IFS=';' read -ra entries <<<"$settings"
    for entry in "${entries[@]}"; do
      entry="${entry#"${entry%%[![:space:]]*}"}"
      [ -n "$entry" ] && export "$entry"
    done
    local -a argv=()
    [ -n "$args" ] && read -ra argv <<<"$args"
    local status=0
    if [ "$system" = linux ]; then
      printf '%b' "$input" | timeout 60 "$native/$program" "${argv[@]}" >stdout.txt 2>stderr.txt ||
        status=$?
    else
      local exe="$out/$program.exe"
      [ -e "$exe" ] || exe="$cross/$program.exe"
      printf '%b' "$input" | timeout 60 "$wine" "$exe" "${argv[@]}" >stdout.txt 2>stderr.txt ||
        status=$?
    fi
    echo "$status" > status.txt
  )
}

# name | program | arguments | settings (NAME=VALUE;...) | standard input
cases=$(cat <<'TABLE'
script, tones, printer | pccon_sample |          | PCCON_KEYS=a<snap>xJ |
exhausted script       | pccon_sample |          | PCCON_KEYS=a |
wait timeline          | pccon_sample | timer    | PCCON_KEYS=n<wait 40><snap>q |
untrapped failure      | pccon_sample | fail     | |
malformed script       | pccon_sample |          | PCCON_KEYS=<Bogus> |
malformed seed         | pccon_sample |          | PCCON_SEED=abc |
malformed display      | pccon_sample |          | PCCON_DISPLAY=paper |
malformed printer      | pccon_sample |          | PCCON_PRINTER=fax:123 |
conversation           | pccon_sample | line     | PCCON_KEYS_FILE=- | 4\n2<Enter><snap>
conversation ends      | pccon_sample | line     | PCCON_KEYS_FILE=- | 4\r\n2\r<snap>\r
script file            | pccon_sample |          | PCCON_KEYS_FILE=keys.txt |
script file missing    | pccon_sample |          | PCCON_KEYS_FILE=nirgends.txt |
tones                  | pccon_sample | tones    | PCCON_KEYS=<wait 10>q |
graphics               | pccon_sample | graphics | PCCON_KEYS=<snap>x |
trainer menu           | zahlwerk     |          | PCCON_SEED=7;PCCON_KEYS=n<wait 30><snap><Down><Down><snap><Alt-X><wait 40> |
trainer instructions   | zahlwerk     |          | PCCON_SEED=7;PCCON_KEYS=j<wait 5><snap>x<wait 5><snap>x<snap> |
trainer exercise       | zahlwerk     |          | PCCON_SEED=3;PCCON_KEYS=n<wait 30><Enter><wait 10><snap>12<Enter><wait 30><snap>7<Enter><wait 30><snap> |
guessing trick         | ratezahl     |          | PCCON_SEED=5;PCCON_KEYS=<snap>jnjnjn<wait 20><snap>x<snap> |
reader, umlaut name    | buchstab     | Grüße.txt | PCCON_KEYS=<wait 200><snap>x |
reader, name in capitals | buchstab   | GRÜßE.TXT | PCCON_KEYS=<wait 200><snap>x |
reader, blanks in name | buchstab     | Ärger über Öl.txt | PCCON_KEYS=<wait 100><snap>x |
reader, missing file   | buchstab     | fehlt.txt | PCCON_KEYS=<snap>x |
envelope form          | zodivevi     | /K       | PCCON_KEYS=xj<snap>x<snap>n |
envelope three forms   | zodivevi     | /g       | PCCON_KEYS=xjxjxj<snap>n |
printer folder missing | zodivevi     | /K       | PCCON_PRINTER=file:fehlt/druck.txt;PCCON_KEYS=xj<snap>n |
TABLE
)

# With WINDOWS_TEST_VERBOSE set: what each Windows run did.
describe() {
  local d=$2 snaps=0 printed=0 tones=0
  [ -e "$d/dump.txt" ] && snaps=$(grep -c '^=== snapshot' "$d/dump.txt")
  [ -e "$d/printed.txt" ] && printed=$(wc -c <"$d/printed.txt")
  [ -e "$d/tones.txt" ] && tones=$(wc -l <"$d/tones.txt")
  echo "$1: status $(cat "$d/status.txt"), $snaps snapshots, $printed printed bytes, $tones tones"
}

count=0
while IFS='|' read -r name program args settings input; do
  trim() { local s=$1; s="${s#"${s%%[![:space:]]*}"}"; printf '%s' "${s%"${s##*[![:space:]]}"}"; }
  name=$(trim "$name"); program=$(trim "$program"); args=$(trim "$args")
  settings=$(trim "$settings"); input=$(trim "$input")
  [ -n "$name" ] || continue
  count=$((count + 1))
  dir="$scratch/$count"
  run_case linux "$dir/linux" "$program" "$args" "$settings" "$input"
  run_case windows "$dir/windows" "$program" "$args" "$settings" "$input"
  [ -z "${WINDOWS_TEST_VERBOSE:-}" ] || describe "$name" "$dir/windows"
  for f in status.txt dump.txt tones.txt printed.txt; do
    if [ -e "$dir/linux/$f" ] || [ -e "$dir/windows/$f" ]; then
      if ! cmp -s "$dir/linux/$f" "$dir/windows/$f"; then
        fail "$name ($program): $f differs"
        diff <(cat "$dir/linux/$f" 2>/dev/null) <(cat "$dir/windows/$f" 2>/dev/null) | head -8 >&2 || true
        sed -n 1,3p "$dir/windows/stderr.txt" >&2
      fi
    fi
  done
  # Where the native program says something on standard error, so does the Windows one.
  if [ -s "$dir/linux/stderr.txt" ] && ! [ -s "$dir/windows/stderr.txt" ]; then
    fail "$name ($program): no message on standard error"
  fi
done <<<"$cases"

# The Windows-only destinations, where nothing takes the bytes: a port that is not there,
# the spooler without a default printer or without the printer named, are time-outs
# (error 24) as the missing devices and queues are elsewhere; the null device takes all
# (the script then runs out: 3).
while IFS='|' read -r name setting expected; do
  name=$(echo $name)
  dir="$scratch/printer-$name"
  run_case windows "$dir" zodivevi /K "PCCON_PRINTER=$(echo $setting);PCCON_KEYS=xj<snap>n" ""
  [ "$(cat "$dir/status.txt")" = "$(echo $expected)" ] ||
    fail "PCCON_PRINTER=$(echo $setting) ends with $(cat "$dir/status.txt"), not $expected: $(head -c 300 "$dir/stderr.txt")"
done <<'TABLE'
port         | device:COM9   | 24
no-default   | win           | 24
unknown-name | win:Nirgends  | 24
null-device  | device:NUL    | 3
TABLE

# The console display in wine's console, in a pseudo-terminal read by libvterm.
if cmake --build "$native/.." --target windows_wine_console_test >/dev/null 2>&1 &&
    [ -x "$native/windows_wine_console_test" ]; then
  PCCON_WINDOWS_BIN="$out" PCCON_WINE="$wine" "$native/windows_wine_console_test" ||
    fail "the console display under wine"
else
  fail "the console test could not be built (libvterm-dev missing?)"
fi

# The window under wine on the virtual X display: its picture,
# dot for dot, is the native headless mode's PNG snapshot of the same moment; the title;
# Alt+Enter makes it fill the screen and back; Alt+F4 closes it with status 130.
# The id of the window titled $1, once it is there (none after 30 s).
find_window() {
  local id=""
  for _ in $(seq 150); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}
# Whether the picture of window $1 equals the PNG $2, dot for dot (tried for a while, as
# the window may not have drawn yet); what it showed is left in $3.
picture_is() {
  local geometry
  for _ in $(seq 25); do
    geometry=$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print w "x" h "+" x "+" y}')
    import -window root -crop "$geometry" +repage "$3" 2>/dev/null
    [ "$(compare -metric AE "$3" "$2" null: 2>&1 || true)" = 0 ] && return 0
    sleep 0.2
  done
  return 1
}

window_test() {
  local id pid dir="$scratch/window"
  mkdir -p "$dir/png"
  (cd "$dir" && PCCON_DISPLAY=headless PCCON_SEED=5 PCCON_KEYS='<snap>x<snap>' PCCON_PNG=png \
    "$native/ratezahl" >/dev/null 2>&1 || true)
  (cd "$dir" && status=0 && PCCON_DISPLAY=window PCCON_SEED=5 \
    "$wine" "$out/ratezahl.exe" >stdout.txt 2>stderr.txt || status=$?; echo "$status" >status.txt) &
  pid=$!
  # The window appears, then shows the first screen.
  id=$(find_window RATEZAHL)
  if [ -z "$id" ]; then
    fail "the window did not appear: $(cat "$dir/stderr.txt" 2>/dev/null)"
  else
    picture_is "$id" "$dir/png/snapshot-1.png" "$dir/window.png" || fail "the window's first picture is not the headless one"
    # The key's click opens the audio device (waveOut, a stream of the sound server),
    # which is closed again soon after, while the program waits. (What it plays is not
    # listened to: wine's PulseAudio stream plays nothing of a sound shorter than about
    # half a second, and the click is a few milliseconds.)
    if [ -n "$pulse" ]; then
      [ -z "$(pactl list short sink-inputs)" ] || fail "an audio stream is open before the first tone"
    fi
    xdotool key --window "$id" x 2>/dev/null
    if [ -n "$pulse" ]; then
      local opened=no closed=no
      for _ in $(seq 40); do
        [ -n "$(pactl list short sink-inputs)" ] && { opened=yes; break; }
        sleep 0.05
      done
      for _ in $(seq 60); do
        [ -z "$(pactl list short sink-inputs)" ] && { closed=yes; break; }
        sleep 0.05
      done
      [ "$opened" = yes ] || fail "the click opened no audio stream: $(cat "$dir/stderr.txt")"
      [ "$closed" = yes ] || fail "the audio stream stayed open after the click"
    fi
    picture_is "$id" "$dir/png/snapshot-2.png" "$dir/window.png" || fail "the window's picture after a key is not the headless one"
    [ "$(xdotool getwindowname "$id")" = RATEZAHL ] || fail "the window's title is $(xdotool getwindowname "$id")"
    size() { xwininfo -id "$id" | awk '/Width/{w=$2} /Height/{h=$2} END{print w "x" h}'; }
    [ "$(size)" = 704x528 ] || fail "the window is $(size), not the frame's natural 704x528"
    xdotool key --window "$id" alt+Return 2>/dev/null
    sleep 1
    [ "$(size)" = 1024x768 ] || fail "Alt+Enter: the window is $(size), not the screen's 1024x768"
    xdotool key --window "$id" alt+Return 2>/dev/null
    sleep 1
    [ "$(size)" = 704x528 ] || fail "Alt+Enter again: the window is $(size), not 704x528"
    xdotool key --window "$id" alt+F4 2>/dev/null
  fi
  wait "$pid" 2>/dev/null || true
  [ "$(cat "$dir/status.txt" 2>/dev/null)" = 130 ] ||
    fail "the closed window ended with $(cat "$dir/status.txt" 2>/dev/null), not 130"
}
# Characters typed by the keyboard layout (here the X server's, through wine) reach the
# program as their code-page-437 keys: the line the sample program reads shows them as the
# headless run with the same characters does.
typing_test() {
  # (Typed as xdotool types them: by the X server's own input, into the focused window.
  # It binds a character the keymap lacks to a spare key for the moment, which for a
  # capital umlaut wine takes without its Shift; so the umlauts are small ones here.)
  local id pid dir="$scratch/typing" typed="Grüße, öl & äpfel"
  mkdir -p "$dir/png"
  (cd "$dir" && PCCON_DISPLAY=headless PCCON_KEYS="$typed<Enter><snap>" PCCON_PNG=png \
    "$native/pccon_sample" line >/dev/null 2>&1 || true)
  (cd "$dir" && PCCON_DISPLAY=window PCCON_SOUND=off "$wine" "$cross/pccon_sample.exe" line \
    >/dev/null 2>&1 || true) &
  pid=$!
  id=$(find_window PCCON_SAMPLE)
  if [ -z "$id" ]; then
    fail "the sample program's window did not appear"
  else
    xdotool windowfocus "$id" 2>/dev/null || true
    sleep 0.3
    xdotool type --delay 60 "$typed" 2>/dev/null
    xdotool key Return 2>/dev/null
    picture_is "$id" "$dir/png/snapshot-1.png" "$dir/window.png" ||
      fail "the typed line in the window is not the headless one"
    xdotool key --window "$id" alt+F4 2>/dev/null
  fi
  wait "$pid" 2>/dev/null || true
}
if [ -n "$xvfb" ] && command -v xdotool >/dev/null && command -v compare >/dev/null; then
  window_test
  typing_test
else
  fail "Xvfb, xdotool or ImageMagick is missing for the window's test"
fi

# The zip holds the four programs, the instruction file and the read-me, and nothing else.
version=$(sed -n 's/^project(pcconsole VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
zip="$out/pcconsole-$version-windows-x64.zip"
listing=$(cd "$scratch" && cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$listing" = "README.txt ZAHLWERK.ANL buchstab.exe ratezahl.exe zahlwerk.exe zodivevi.exe " ] ||
  fail "the zip holds: $listing"

echo "windows/test.sh: $count cases under wine, $failures failures"
[ "$failures" -eq 0 ]
