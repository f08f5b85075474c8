#!/usr/bin/env bash
# Smooth playback in the Windows saver: with Smooth=1 in control.ini a photo
# of smooth gradients comes in by Cross Fade and is shown in full colour (more
# colours than the 236 of classic playback), and once it holds still the
# screen matches the Linux render of the same moment in smooth playback.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
show_tool=${VELLUMINE_SHOW:?the path of vellumine-show}

fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert -size 300x400 gradient:'#ff2000-#0020ff' -rotate 90 \
    \( -size 400x300 gradient:'#00ff00-#000000' \) -compose screen -composite -quality 95 "$fixture/gradient.jpg"
cat >"$fixture/show.json" <<'JSON'
{
  "creator": "Wine check",
  "copyright": "none",
  "slides": [
    {"media": "gradient.jpg", "in": "Cross Fade", "motion": "None", "out": "None",
     "inSeconds": 1, "holdSeconds": 60, "outSeconds": 1, "placement": 5}
  ]
}
JSON
winePackShow "$fixture/show.json"
printf '[Screen Saver.Quillmoor]\r\nSmooth=1\r\n' >"$(wineWindowsDir)/control.ini"

wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window appeared"
sleep 3
wineScreenshot "$WINE_WORK/slide.png"

# The slide's middle: a gradient that 236 colours can only dither.
colours=$(convert "$WINE_WORK/slide.png" -crop 360x260+332+254 +repage -format '%k' info:)
[ "$colours" -gt 1000 ] || fail "the slide shows $colours colours, not full colour"
note "the slide shows $colours colours"

# 3 s at 60 frames a second: the hold, the cross fade long over.
"$show_tool" render "$(wineWindowsDir)/Vellumine.DAT" --size 1024x768 --fullscreen "$WINE_FULLSCREEN_SIZE" \
    --smooth --fps 60 --ticks 180 --every 180 --out "$WINE_WORK/render" >"$WINE_WORK/render.out" 2>&1 ||
    fail "rendering the fixture failed: $(cat "$WINE_WORK/render.out")"
differing=$(wineDifferingPixels "$WINE_WORK/slide.png" "$WINE_WORK/render/frame-000180.png" 1024x768+0+0 10)
# Up to 1 % of the slide's pixels may differ (the system's area average is
# not ours to the last level).
[ "$differing" -le 1200 ] || fail "$differing pixels differ from the Linux render (see $WINE_WORK)"
note "the screen matches the Linux smooth render ($differing pixels differ)"

xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the key press"
note "a key press closed it"
