#!/usr/bin/env bash
# The real program full screen on two monitors of different sizes, for each
# value of --monitors, on Xorg's dummy driver laid out two ways: two RandR
# outputs of one X screen, and two X screens joined by Xinerama. Screenshots
# of the root show what the value promises, and a key or a 5-pixel move on
# either monitor ends the saver, with no temporary file left. Runs Xorg as
# root with its own configuration, on a free display number. A screenshot
# that shows something else is left in OUTPUT_DIR as LAYOUT-VALUE/actual.png.
# Usage: monitors.sh VELLUMINE VELLUMINE-SHOW LAYOUT OUTPUT_DIR (LAYOUT: randr or xinerama)
set -u
program=$1
show_tool=$2
layout=$3
output=$4

fail() {
    echo "FAIL: $layout: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: Xorg with the dummy driver runs as root"; exit 77; }
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || fail "Xorg's dummy driver is missing (scripts/setup)"

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-monitors.XXXXXX")
server=""
saver=""
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null && wait "$saver" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Both layouts: the primary 640x480 at the left, the other 640x400 at its right.
mkdir -p "$work/conf.d"
screenSection() {  # identifier device width height
    cat <<EOF2
Section "Device"
    Identifier "$2"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Screen"
    Identifier "$1"
    Device "$2"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual $3 $4
    EndSubSection
EndSection
EOF2
}
{
    cat <<EOF2
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
EOF2
    case "$layout" in
        randr)
            screenSection screen0 dummy0 1280 480
            ;;
        xinerama)
            screenSection screen0 dummy0 640 480
            screenSection screen1 dummy1 640 400
            cat <<EOF2
Section "ServerLayout"
    Identifier "layout"
    Screen 0 "screen0" 0 0
    Screen 1 "screen1" RightOf "screen0"
    Option "Xinerama" "on"
EndSection
EOF2
            ;;
        *) fail "unknown layout" ;;
    esac
} >"$work/xorg.conf"
Xorg -displayfd 5 -noreset -nolisten tcp -config "$work/xorg.conf" -configdir "$work/conf.d" \
    -logfile "$work/xorg.log" 5>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xorg did not start: $(tail -n 5 "$work/xorg.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

if [ "$layout" = randr ]; then
    xrandr --fb 1280x480 && xrandr --addmode DUMMY1 640x400 &&
        xrandr --output DUMMY0 --mode 640x480 --pos 0x0 --primary --output DUMMY1 --mode 640x400 --right-of DUMMY0 ||
        fail "xrandr could not make the second output"
    for _ in $(seq 600); do
        xrandr --listmonitors | grep -q '^ 1: +DUMMY1 640/[0-9]*x400/[0-9]*+640+0' && break
        sleep 0.1
    done
    xrandr --listmonitors | grep -q '^ 0: +\*DUMMY0' || fail "the primary is not DUMMY0: $(xrandr --listmonitors)"
fi
xsetroot -solid '#336699' || fail "xsetroot failed"

# Two slides of 400x300, the first of four coloured quadrants (red, green /
# blue, white), the second all yellow; each holds still for a minute.
mkdir -p "$work/windows" "$work/temp"
convert \( -size 200x150 xc:'#ff0000' xc:'#00ff00' +append \) \
    \( -size 200x150 xc:'#0000ff' xc:'#ffffff' +append \) -append -quality 95 "$work/quadrants.jpg" &&
    convert -size 400x300 xc:'#ffff00' -quality 95 "$work/yellow.jpg" || fail "making the pictures failed"
cat >"$work/show.json" <<'JSON'
{"slides": [
  {"media": "quadrants.jpg", "in": "None", "motion": "None", "out": "None",
   "inSeconds": 0, "holdSeconds": 60, "outSeconds": 1, "placement": 5},
  {"media": "yellow.jpg", "in": "None", "motion": "None", "out": "None",
   "inSeconds": 0, "holdSeconds": 60, "outSeconds": 1, "placement": 5}
]}
JSON
"$show_tool" pack "$work/show.json" -o "$work/windows/Vellumine.DAT" >"$work/pack.out" 2>&1 ||
    fail "packing failed: $(cat "$work/pack.out")"
export VELLUMINE_WINDIR=$work/windows TMPDIR=$work/temp

shoot() {
    import -silent -window root "$work/root.png" || fail "the screenshot failed"
}
# colour X Y: the pixel of the last screenshot, as RRGGBB.
colour() {
    convert "$work/root.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6
}
# near X Y RRGGBB WHAT: within a JPEG's error of the colour.
near() {
    local actual want i a w
    actual=$(colour "$1" "$2")
    want=$3
    for i in 0 2 4; do
        a=$((16#${actual:i:2}))
        w=$((16#${want:i:2}))
        [ $((a > w ? a - w : w - a)) -le 24 ] || {
            mkdir -p "$output/$layout-$value" && cp "$work/root.png" "$output/$layout-$value/actual.png"
            fail "$value: $4 at $1,$2 is $actual, expected about $want (the screen: $output/$layout-$value/actual.png)"
        }
    done
}

# start VALUE: the saver runs and has drawn its first slide.
start() {
    value=$1
    rm -f "$work/frame.ppm"
    xdotool mousemove 320 240
    VELLUMINE_FRAME_DUMP="$work/frame.ppm" "$program" /s --monitors "$value" 2>"$work/saver.err" &
    saver=$!
    for _ in $(seq 1200); do
        [ -s "$work/frame.ppm" ] && break
        kill -0 "$saver" 2>/dev/null || fail "$value: the saver ended at once: $(cat "$work/saver.err")"
        sleep 0.05
    done
    [ -s "$work/frame.ppm" ] || fail "$value: nothing was presented"
    sleep 0.5
}

# finish VALUE INPUT...: the input ends the saver, which leaves nothing behind.
finish() {
    xdotool "${@:2}"
    for _ in $(seq 1200); do
        kill -0 "$saver" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$saver" 2>/dev/null && fail "$1: '${*:2}' did not end the saver"
    wait "$saver"
    local status=$?
    saver=""
    [ "$status" -eq 0 ] || fail "$1: the saver ended with $status: $(cat "$work/saver.err")"
    [ -z "$(ls -A "$work/temp")" ] || fail "$1: temporary files left: $(ls "$work/temp")"
}

# primary: the slide centred on the primary (its quadrants around 320,240),
# the other monitor black.
start primary
shoot
near 300 220 ff0000 "the red quadrant"
near 340 260 ffffff "the white quadrant"
near 10 10 000000 "the primary's background"
for point in "700 20" "960 200" "1270 390"; do
    near ${point% *} ${point#* } 000000 "the other monitor"
done
finish primary key x

# span: one window over both, 1280x480: the slide centred on it at 440,90,
# across the boundary (its red and blue quadrants on the primary, its green
# and white ones on the other).
start span
shoot
near 600 150 ff0000 "the red quadrant"
near 680 150 00ff00 "the green quadrant"
near 600 330 0000ff "the blue quadrant"
near 680 330 ffffff "the white quadrant"
near 430 240 000000 "the background left of the slide"
near 850 240 000000 "the background right of the slide"
# A 5-pixel move on the other monitor.
xdotool mousemove 900 200
finish span mousemove 905 200

# mirror: the primary's frame, 640x480, on the other monitor scaled by 400/480
# to 533x400 in its middle (from x 640+53): the quadrants scaled alike.
start mirror
shoot
near 300 220 ff0000 "the red quadrant on the primary"
near 340 260 ffffff "the white quadrant on the primary"
near $((640 + 53 + 250)) 183 ff0000 "the red quadrant mirrored"
near $((640 + 53 + 283)) 216 ffffff "the white quadrant mirrored"
near $((640 + 53 + 250)) 216 0000ff "the blue quadrant mirrored"
near $((640 + 53 + 10)) 200 000000 "the mirror's background"
near $((640 + 20)) 200 000000 "the mirror's side band"
xdotool mousemove 900 200
finish mirror key x
# each: the primary plays from the first slide, the other monitor from the
# second (1·2/2), each at its own size: the yellow slide scaled by 400/480 to
# 333x250, centred on the 640x400 monitor at 640+153,75.
start each
shoot
near 300 220 ff0000 "the red quadrant on the primary"
near 340 260 ffffff "the white quadrant on the primary"
near $((640 + 160)) 80 ffff00 "the other monitor's slide near its top left"
near $((640 + 480)) 320 ffff00 "the other monitor's slide near its bottom right"
near $((640 + 145)) 200 000000 "the other monitor's background left of its slide"
near $((640 + 320)) 330 000000 "the other monitor's background below its slide"
# A 5-pixel move on the other monitor ends both.
xdotool mousemove 900 200
finish each mousemove 905 200
start each
finish each key x
# A signal ends every monitor's show, and the files go with them.
start each
kill -TERM "$saver"
for _ in $(seq 1200); do
    kill -0 "$saver" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$saver" 2>/dev/null && fail "each: SIGTERM did not end the saver"
wait "$saver"
saver=""
[ -z "$(ls -A "$work/temp")" ] || fail "each: temporary files left after SIGTERM: $(ls "$work/temp")"

# A monitor that goes away while the show plays ends it, as input would
# (RandR only: Xinerama's screens are fixed).
if [ "$layout" = randr ]; then
    for value in primary each; do
        start "$value"
        xrandr --output DUMMY1 --off || fail "xrandr could not turn the second output off"
        finish "$value" sleep 0
        xrandr --output DUMMY1 --mode 640x400 --right-of DUMMY0 || fail "xrandr could not turn it on again"
        for _ in $(seq 600); do
            xrandr --listmonitors | grep -q '^ 1: +DUMMY1' && break
            sleep 0.1
        done
    done
fi
echo "$layout: primary, span, mirror and each show what they promise; a key or a move on either monitor, a signal, and a monitor going away end them"
