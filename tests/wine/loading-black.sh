#!/usr/bin/env bash
# The screen goes black as soon as the saver starts, not only once its show
# has loaded: the load runs inside the window's creation, before the window
# itself can be shown, and a show of many large photos takes seconds. A
# window standing in for the desktop must be covered while the media are
# still being copied out.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

# 60 photos of 12 megapixels, well within what the saver may hold: one
# JPEG, each copy made different by a tail after its end. The first is 24
# megapixels of noise, whose whole decode (the load's own, for the first
# slide) keeps the load going for a second or so however fast the copies
# and the checks of the others are.
fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert -size 4000x3000 xc:'#808080' -quality 90 "$fixture/base.jpg"
convert -size 6000x4000 xc:'#808080' -seed 1 +noise Random -quality 90 "$fixture/first.jpg"
{
    printf '{"slides": ['
    for i in $(seq 60); do
        { cat "$fixture/base.jpg"; printf 'photo %04d' "$i"; } >"$fixture/photo$i.jpg"
        [ "$i" -eq 1 ] && cp "$fixture/first.jpg" "$fixture/photo$i.jpg"
        [ "$i" -gt 1 ] && printf ','
        printf '{"media": "photo%d.jpg", "in": "None", "motion": "None", "out": "None",' "$i"
        printf ' "inSeconds": 0.5, "holdSeconds": 1, "outSeconds": 0.5, "placement": 5}\n'
    done
    printf ']}\n'
} >"$fixture/show.json"
winePackShow "$fixture/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

# The desktop: a blue window over the whole screen.
convert -size 1024x768 xc:'#3060c0' "$WINE_WORK/desktop.png"
display -geometry 1024x768+0+0 "$WINE_WORK/desktop.png" >"$WINE_WORK/display.log" 2>&1 &
desktop_pid=$!
trap 'status=$?; kill "$desktop_pid" 2>/dev/null; (exit "$status"); wineCleanup' EXIT
for _ in $(seq 50); do
    wineScreenshot "$WINE_WORK/desktop-shown.png"
    [ "$(winePixel "$WINE_WORK/desktop-shown.png" 512 384)" = 48,96,192 ] && break
    sleep 0.2
done
wineCheckColour "$WINE_WORK/desktop-shown.png" 512 384 48,96,192 "the desktop before the start"

wineStart /s
for _ in $(seq 300); do
    [ -n "$(find "$temp" -name 'JUC*.jpg' -print -quit)" ] && break
    sleep 0.05
done
[ -n "$(find "$temp" -name 'JUC*.jpg' -print -quit)" ] || fail "the load did not begin"
sleep 0.3
wineScreenshot "$WINE_WORK/loading.png"
copied=$(find "$temp" -name 'JUC*.jpg' | wc -l)
wineHasWindow "Screen Saver" && fail "the show loaded too fast to see the screen during its load ($copied photos)"
note "screenshot taken with $copied of 60 photos copied out"
for point in "512 384" "10 10" "1013 757" "10 757" "1013 10"; do
    # shellcheck disable=SC2086
    wineCheckColour "$WINE_WORK/loading.png" $point 0,0,0 "the screen during the load"
done
note "black during the load"
wineWaitWindow "Screen Saver" 60 >/dev/null || fail "the show did not start after its load"
wineKeyUntilExit a 5 || fail "a key press did not close the saver"
[ -z "$(find "$temp" -name 'JUC*')" ] || fail "temporary files left behind"
