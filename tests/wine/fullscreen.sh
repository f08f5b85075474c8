#!/usr/bin/env bash
# Full screen with a show in the Windows directory: the media appear as JUC
# files in the temporary directory, the first slide stands where it belongs
# once its in phase is over, pointer moves of up to 4 pixels keep the saver
# running, a second start only brings the running one forward, a key press
# closes it, and no temporary file is left. A second run closes on a move of
# 5 pixels.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
show_tool=${VELLUMINE_SHOW:?the path of vellumine-show}

# One picture slide of four solid quadrants, centred, wiped in over 1 s and
# then held still.
fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert \( -size 200x150 xc:'#ff0000' xc:'#00ff00' +append \) \
    \( -size 200x150 xc:'#0000ff' xc:'#ffffff' +append \) -append \
    -quality 95 "$fixture/quadrants.jpg"
cat >"$fixture/show.json" <<'EOF'
{
  "creator": "Wine check",
  "copyright": "none",
  "slides": [
    {"media": "quadrants.jpg", "in": "Left Horizontal Wipe In", "motion": "None", "out": "None",
     "inSeconds": 1, "holdSeconds": 60, "outSeconds": 1, "placement": 5}
  ]
}
EOF
winePackShow "$fixture/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

# Xvfb starts the pointer at the screen's centre, which is also where Wine
# believes it is until it sees a motion; the moves below are relative to it.
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window appeared"
[ -n "$(find "$temp" -name 'JUC*.jpg')" ] || fail "no JUC .jpg file in $temp while the show runs"
note "saver window up; temporary files: $(find "$temp" -name 'JUC*' -printf '%f ')"

sleep 2.5
wineScreenshot "$WINE_WORK/slide.png"
# Wine's full-screen client height (SM_CYFULLSCREEN) exceeds the screen's,
# so the slide is scaled by a little less than 1; the samples lie well inside
# each quadrant, the corners well outside the slide.
check_colour() {
    local x=$1 y=$2 expected=$3 what=$4 actual r g b er eg eb
    actual=$(winePixel "$WINE_WORK/slide.png" "$x" "$y")
    IFS=, read -r r g b <<<"$actual"
    IFS=, read -r er eg eb <<<"$expected"
    for pair in "$r $er" "$g $eg" "$b $eb"; do
        read -r value want <<<"$pair"
        [ $((value > want ? value - want : want - value)) -le 24 ] ||
            fail "$what at $x,$y is $actual, expected about $expected"
    done
}
check_colour 412 309 255,0,0 "the red quadrant"
check_colour 612 309 0,255,0 "the green quadrant"
check_colour 412 459 0,0,255 "the blue quadrant"
check_colour 612 459 255,255,255 "the white quadrant"
check_colour 100 100 0,0,0 "the background"
check_colour 900 700 0,0,0 "the background"
note "the first slide's quadrants are on screen where they belong"

# The same show rendered headless on Linux at the same sizes: after the in
# phase (60 ticks of 50 ms are 3 s) the screens must agree.
"$show_tool" render "$(wineWindowsDir)/Vellumine.DAT" --size 1024x768 --fullscreen "$WINE_FULLSCREEN_SIZE" \
    --ticks 60 --every 60 --out "$WINE_WORK/render" >"$WINE_WORK/render.out" 2>&1 ||
    fail "rendering the fixture failed: $(cat "$WINE_WORK/render.out")"
differing=$(wineDifferingPixels "$WINE_WORK/slide.png" "$WINE_WORK/render/frame-000060.png" 1024x768+0+0 10)
# Up to 1 % of the slide's pixels may differ.
[ "$differing" -le 1160 ] || fail "$differing pixels differ from the Linux render (see $WINE_WORK)"
note "the screen matches the Linux render ($differing pixels differ)"

xdotool mousemove 514 386
sleep 1
wineHasWindow "Screen Saver" || fail "a pointer move of 4 pixels closed the saver"
first_pid=$WINE_PID
wineStart /s
wineWaitExit 30 || fail "a second start did not end by itself"
[ "$WINE_EXIT" -eq 0 ] || fail "the second start ended with $WINE_EXIT"
WINE_PID=$first_pid
wineHasWindow "Screen Saver" || fail "the second start closed the running saver"
note "a move of 4 pixels and a second start left it running"

xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the key press"
leftover=$(find "$temp" -name 'JUC*')
[ -z "$leftover" ] || fail "temporary files left behind: $leftover"
note "a key press closed it; no temporary file is left"

xdotool mousemove 512 384
sleep 0.5
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window at the second run"
sleep 1
xdotool mousemove 515 386
wineWaitExit 20 || fail "a pointer move of 5 pixels did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the pointer move"
[ -z "$(find "$temp" -name 'JUC*')" ] || fail "temporary files left behind after the second run"
note "a move of 5 pixels closed it"
