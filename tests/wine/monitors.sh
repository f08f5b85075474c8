#!/usr/bin/env bash
# Full screen on two monitors side by side: the show plays on the primary
# monitor as on one, the other monitor, which showed the desktop, is black,
# and input on the other monitor closes the saver: a pointer move onto it, and a
# click on it without a move. No temporary file is left.
. "$(dirname "$0")/harness.sh"
wineSetup "$1" two-monitors
command -v xsetroot >/dev/null || skip "xsetroot is not installed (scripts/setup)"

fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert \( -size 200x150 xc:'#ff0000' xc:'#00ff00' +append \) \
    \( -size 200x150 xc:'#0000ff' xc:'#ffffff' +append \) -append \
    -quality 95 "$fixture/quadrants.jpg"
cat >"$fixture/show.json" <<'JSON'
{"slides": [{"media": "quadrants.jpg", "in": "None", "motion": "None", "out": "None",
             "inSeconds": 0, "holdSeconds": 60, "outSeconds": 1, "placement": 5}]}
JSON
winePackShow "$fixture/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"
# The desktop: a colour that neither the show nor a cover has. (The part of
# the X screen that lies on no monitor has no pixels of its own.)
xsetroot -solid '#336699'

expectColour() {  # image x y R,G,B what
    local actual r g b er eg eb value want pair
    actual=$(winePixel "$1" "$2" "$3")
    IFS=, read -r r g b <<<"$actual"
    IFS=, read -r er eg eb <<<"$4"
    for pair in "$r $er" "$g $eg" "$b $eb"; do
        read -r value want <<<"$pair"
        [ $((value > want ? value - want : want - value)) -le 24 ] ||
            fail "$5 at $2,$3 is $actual, expected about $4"
    done
}

wineScreenshot "$WINE_WORK/desktop.png"
expectColour "$WINE_WORK/desktop.png" 1424 300 51,102,153 "the desktop on the second monitor"

wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window appeared"
sleep 2
wineScreenshot "$WINE_WORK/screen.png"
# The slide stands centred on the primary monitor as it does on one monitor
# (see fullscreen.sh for the sample points).
expectColour "$WINE_WORK/screen.png" 412 309 255,0,0 "the red quadrant"
expectColour "$WINE_WORK/screen.png" 612 459 255,255,255 "the white quadrant"
expectColour "$WINE_WORK/screen.png" 100 100 0,0,0 "the primary monitor's background"
for point in "1030 5" "1424 300" "1818 594"; do
    expectColour "$WINE_WORK/screen.png" ${point% *} ${point#* } 0,0,0 "the second monitor"
done
note "the show is on the primary monitor, the second one is black"

xdotool mousemove 1424 300
wineWaitExit 20 || fail "a pointer move onto the second monitor did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the move"
[ -z "$(find "$temp" -name 'JUC*')" ] || fail "temporary files left behind after the move"
note "a pointer move onto the second monitor closed it"

# The pointer rests on the second monitor from the start; a click there
# without a move closes the saver.
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window at the second run"
sleep 2
wineHasWindow "Screen Saver" || fail "the saver closed before any input"
xdotool click 1
wineWaitExit 20 || fail "a click on the second monitor did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the click"
[ -z "$(find "$temp" -name 'JUC*')" ] || fail "temporary files left behind after the click"
note "a click on the second monitor closed it"
