#!/usr/bin/env bash
# Full screen over two monitors: Xorg's dummy driver with two RandR outputs
# side by side on one X screen, the primary on the right and smaller. The show
# takes the primary's size and lies on it, the other output is black (the root
# is painted red first, so black is ours), and a key, a click or a move on
# either output closes it. Runs Xorg as root with its own configuration, on a
# free display number.
# Usage: outputs.sh FRAMEWORK_PROBE
set -u
probe=$1

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: Xorg with the dummy driver runs as root"; exit 77; }
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || fail "Xorg's dummy driver is missing (scripts/setup)"

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-outputs.XXXXXX")
server=""
saver=""
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null && wait "$saver" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/conf.d"
cat >"$work/xorg.conf" <<EOF
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 1280 480
    EndSubSection
EndSection
EOF
Xorg -displayfd 5 -noreset -nolisten tcp -config "$work/xorg.conf" -configdir "$work/conf.d" \
    -logfile "$work/xorg.log" 5>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xorg did not start: $(tail -n 5 "$work/xorg.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# DUMMY0 640x480 at the left; DUMMY1, the primary, 640x400 at its right.
xrandr --fb 1280x480 && xrandr --addmode DUMMY1 640x400 &&
    xrandr --output DUMMY1 --mode 640x400 --right-of DUMMY0 --primary ||
    fail "xrandr could not make the second output"
xsetroot -solid '#ff0000' || fail "xsetroot failed"
# The server takes the new layout in its own time (a minute at most, on a
# loaded machine).
for _ in $(seq 600); do
    xrandr --listmonitors | grep -q '^ 0: +\*DUMMY1 640/[0-9]*x400/[0-9]*+640+0' && break
    sleep 0.1
done
xrandr --listmonitors | grep -q '^ 0: +\*DUMMY1' || fail "the primary is not DUMMY1: $(xrandr --listmonitors)"

pixel() {
    import -silent -window root "$work/root.png" &&
        convert "$work/root.png" -format "%[hex:p{$1,$2}]" info:
}

# The probe paints its window 0x204080 and logs what reaches its procedure.
for input in "key x" "mousemove 300 200" "click 1" "mousemove 1000 200"; do
    rm -f "$work/probe.log"
    xdotool mousemove 900 100
    PROBE_LOG="$work/probe.log" "$probe" /s &
    saver=$!
    for _ in $(seq 100); do
        grep -q tick "$work/probe.log" 2>/dev/null && break
        sleep 0.05
    done
    grep -q "^create 640x400$" "$work/probe.log" || fail "the window is not the primary's size: $(cat "$work/probe.log")"
    sleep 0.3
    [ "$(pixel 900 100)" = 204080 ] || fail "the primary does not show the window: $(pixel 900 100)"
    [ "$(pixel 1279 399)" = 204080 ] || fail "the window does not reach the primary's corner"
    [ "$(pixel 100 100)" = 000000 ] || fail "the other output is not black: $(pixel 100 100)"
    [ "$(pixel 639 479)" = 000000 ] || fail "the other output is not black to its corner"
    # Input on the other output: the pointer goes there first (a move closes too).
    case "$input" in
        "mousemove 1000 200") ;;
        *) xdotool mousemove 300 200 ;;
    esac
    xdotool $input
    for _ in $(seq 1200); do
        kill -0 "$saver" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$saver" 2>/dev/null && fail "$input did not close the show"
    wait "$saver"
    status=$?
    saver=""
    [ "$status" -eq 0 ] || fail "$input: the show ended with $status"
    grep -q "^destroy$" "$work/probe.log" || fail "$input: the window was not destroyed"
done
echo "two outputs: the show on the primary, black on the other, input on either closes it"
