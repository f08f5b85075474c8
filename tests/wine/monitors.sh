#!/usr/bin/env bash
# Full screen on two monitors side by side: the show plays on the primary
# monitor as on one, the other monitor, which showed the desktop, is black,
# and input on the other monitor closes the saver: a pointer move onto it, and a
# click on it without a move. No temporary file is left. With the Monitors
# setting at span one slide stands across both monitors, at mirror the second
# monitor shows the primary's slide scaled to fit, at each both monitors play,
# each its own slide.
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

# The Monitors setting, in the settings file the dialog writes.
useMonitors() {
    printf '[Screen Saver.Quillmoor]\r\nMonitors=%s\r\n' "$1" >"$(wineWindowsDir)/control.ini"
}

# span: one window over both monitors, 1824x768; the slide, scaled by
# 768/749 (the full-screen client height) to 410x307 as on a window that
# tall, stands centred at 707,230 across the boundary at 1024.
useMonitors span
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "span: no saver window appeared"
sleep 2
wineScreenshot "$WINE_WORK/span.png"
expectColour "$WINE_WORK/span.png" 800 300 255,0,0 "span: the red quadrant"
expectColour "$WINE_WORK/span.png" 1000 300 0,255,0 "span: the green quadrant on the primary"
expectColour "$WINE_WORK/span.png" 1080 300 0,255,0 "span: the green quadrant on the second monitor"
expectColour "$WINE_WORK/span.png" 1080 460 255,255,255 "span: the white quadrant"
expectColour "$WINE_WORK/span.png" 600 384 0,0,0 "span: the background on the primary"
expectColour "$WINE_WORK/span.png" 1300 384 0,0,0 "span: the background on the second monitor"
xdotool key x
wineWaitExit 20 || fail "span: a key did not close the saver"
[ -z "$(find "$temp" -name 'JUC*')" ] || fail "span: temporary files left behind"
note "span: one slide across both monitors; a key closed it"

# mirror: the primary as ever, the second monitor its copy scaled by 800/1024
# to fill it.
useMonitors mirror
xdotool mousemove 500 400
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "mirror: no saver window appeared"
sleep 2
wineScreenshot "$WINE_WORK/mirror.png"
expectColour "$WINE_WORK/mirror.png" 412 309 255,0,0 "mirror: the red quadrant on the primary"
expectColour "$WINE_WORK/mirror.png" 612 459 255,255,255 "mirror: the white quadrant on the primary"
expectColour "$WINE_WORK/mirror.png" $((1024 + 322)) 241 255,0,0 "mirror: the red quadrant mirrored"
expectColour "$WINE_WORK/mirror.png" $((1024 + 478)) 358 255,255,255 "mirror: the white quadrant mirrored"
expectColour "$WINE_WORK/mirror.png" $((1024 + 78)) 78 0,0,0 "mirror: the background mirrored"
xdotool mousemove 1424 300
xdotool mousemove 1429 300
wineWaitExit 20 || fail "mirror: a move on the second monitor did not close the saver"
[ -z "$(find "$temp" -name 'JUC*')" ] || fail "mirror: temporary files left behind"
note "mirror: the second monitor shows the primary's slide scaled; a move there closed it"

# each: the primary plays from the first slide, the second monitor from the
# second, at its own size: the yellow slide scaled by 800/1024 to 312x234,
# centred at 1024+244,183.
convert -size 400x300 xc:'#ffff00' -quality 95 "$fixture/yellow.jpg"
cat >"$fixture/two.json" <<'JSON'
{"slides": [{"media": "quadrants.jpg", "in": "None", "motion": "None", "out": "None",
             "inSeconds": 0, "holdSeconds": 60, "outSeconds": 1, "placement": 5},
            {"media": "yellow.jpg", "in": "None", "motion": "None", "out": "None",
             "inSeconds": 0, "holdSeconds": 60, "outSeconds": 1, "placement": 5}]}
JSON
winePackShow "$fixture/two.json"
useMonitors each
for input in key mousemove; do
    xdotool mousemove 500 400
    wineStart /s
    wineWaitWindow "Screen Saver" 30 >/dev/null || fail "each: no saver window appeared"
    sleep 2
    wineScreenshot "$WINE_WORK/each.png"
    expectColour "$WINE_WORK/each.png" 412 309 255,0,0 "each: the red quadrant on the primary"
    expectColour "$WINE_WORK/each.png" 612 459 255,255,255 "each: the white quadrant on the primary"
    expectColour "$WINE_WORK/each.png" $((1024 + 250)) 190 255,255,0 "each: the second slide's top left"
    expectColour "$WINE_WORK/each.png" $((1024 + 550)) 410 255,255,0 "each: the second slide's bottom right"
    expectColour "$WINE_WORK/each.png" $((1024 + 100)) 300 0,0,0 "each: the second monitor's background"
    if [ "$input" = key ]; then
        xdotool key x
    else
        xdotool mousemove 1424 300
        xdotool mousemove 1429 300
    fi
    wineWaitExit 20 || fail "each: $input did not close the saver"
    [ "$WINE_EXIT" -eq 0 ] || fail "each: exit code $WINE_EXIT after $input"
    [ -z "$(find "$temp" -name 'JUC*')" ] || fail "each: temporary files left behind after $input"
    wineHasWindow "Screen Saver" && fail "each: a window stayed after $input"
done
note "each: both monitors play, each its own slide at its own size; a key or a move on either closed both"
rm -f "$(wineWindowsDir)/control.ini"
