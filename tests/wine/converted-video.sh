#!/usr/bin/env bash
# A show made from an MP4 plays under Wine: the packer converts the H.264
# clip (red for its first half, blue for its second, with a sound track) to
# MS Video 1, says that the sound is dropped, and the screen saver shows the
# clip moving from red to blue over the slide's hold, not black.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
command -v ffmpeg >/dev/null || skip "ffmpeg is not installed (scripts/setup)"

fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
ffmpeg -nostdin -v error -f lavfi -i color=c=red:s=320x240:r=25:d=2 -f lavfi -i color=c=blue:s=320x240:r=25:d=2 \
    -f lavfi -i sine=frequency=440:duration=4 -filter_complex "[0][1]concat=n=2:v=1:a=0[v]" -map "[v]" -map 2:a \
    -c:v libx264 -pix_fmt yuv420p -c:a aac "$fixture/halves.mp4" || fail "making the MP4 clip failed"
cat >"$fixture/show.json" <<'JSON'
{
  "creator": "Wine check",
  "copyright": "none",
  "slides": [
    {"media": "halves.mp4", "in": "None", "motion": "None", "out": "None",
     "inSeconds": 1, "holdSeconds": 8, "outSeconds": 1, "placement": 5}
  ]
}
JSON
winePackShow "$fixture/show.json"
grep -q "halves.mp4: its sound is dropped" "$WINE_WORK/pack.out" ||
    fail "the packer did not say that the sound is dropped: $(cat "$WINE_WORK/pack.out")"
note "packed: $(tr '\n' ' ' <"$WINE_WORK/pack.out")"


wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window appeared"
started=$(($(date +%s%N) / 1000000))

# Hold from 1 s to 9 s: red to 5 s, blue after; the clip is centred.
wineWaitUntil "$started" 2500
wineScreenshot "$WINE_WORK/early.png"
wineWaitUntil "$started" 7500
wineScreenshot "$WINE_WORK/late.png"
wineCheckColour "$WINE_WORK/early.png" 512 384 255,0,0 "the converted video early in the hold"
wineCheckColour "$WINE_WORK/late.png" 512 384 0,0,255 "the converted video late in the hold"
wineCheckColour "$WINE_WORK/late.png" 100 100 0,0,0 "the background"
note "the converted video plays over its hold: red, then blue"

wineKeyUntilExit a 5 || fail "a key press did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the key press"
