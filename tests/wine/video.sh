#!/usr/bin/env bash
# A Cinepak video slide plays under Wine: a clip that is red for its first
# half and blue for its second, centred, zoomed in over 1 s and held for 8 s,
# shows red early in the hold and blue late in it, and leaves no temporary
# file behind. Then an uncompressed top-down clip (ffmpeg writes 32-bit frames
# top-down), green above red, stands upright.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
command -v ffmpeg >/dev/null || skip "ffmpeg is not installed (scripts/setup)"

fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
ffmpeg -nostdin -v error -f lavfi -i color=c=red:s=320x240:r=10:d=2 -f lavfi -i color=c=blue:s=320x240:r=10:d=2 \
    -filter_complex concat=n=2:v=1:a=0 -c:v cinepak "$fixture/halves.avi" ||
    fail "making the Cinepak clip failed"
cat >"$fixture/show.json" <<'JSON'
{
  "creator": "Wine check",
  "copyright": "none",
  "slides": [
    {"media": "halves.avi", "in": "Zoom In", "motion": "None", "out": "None",
     "inSeconds": 1, "holdSeconds": 8, "outSeconds": 1, "placement": 5}
  ]
}
JSON
winePackShow "$fixture/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"


wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window appeared"
[ -n "$(find "$temp" -name 'JUC*.avi')" ] || fail "no JUC .avi file in $temp while the show runs"
started=$(($(date +%s%N) / 1000000))

# Hold from 1 s to 9 s: red to 5 s, blue after.
wineWaitUntil "$started" 2500
wineScreenshot "$WINE_WORK/early.png"
wineWaitUntil "$started" 7500
wineScreenshot "$WINE_WORK/late.png"
wineCheckColour "$WINE_WORK/early.png" 512 384 255,0,0 "the video early in the hold"
wineCheckColour "$WINE_WORK/early.png" 100 100 0,0,0 "the background"
wineCheckColour "$WINE_WORK/late.png" 512 384 0,0,255 "the video late in the hold"
wineCheckColour "$WINE_WORK/late.png" 900 700 0,0,0 "the background"
note "the video plays over its hold: red, then blue"

xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the key press"
leftover=$(find "$temp" -name 'JUC*')
[ -z "$leftover" ] || fail "temporary files left behind: $leftover"
note "a key press closed it; no temporary file is left"

ffmpeg -nostdin -v error -filter_complex \
    "color=c=green:s=320x120:r=10:d=1[a];color=c=red:s=320x120:r=10:d=1[b];[a][b]vstack" \
    -c:v rawvideo -pix_fmt bgra "$fixture/topdown.avi" || fail "making the top-down clip failed"
sed 's/halves.avi/topdown.avi/' "$fixture/show.json" >"$fixture/topdown.json"
winePackShow "$fixture/topdown.json"
xdotool mousemove 512 384
sleep 0.5
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window for the top-down clip"
started=$(($(date +%s%N) / 1000000))
wineWaitUntil "$started" 3000
wineScreenshot "$WINE_WORK/topdown.png"
wineCheckColour "$WINE_WORK/topdown.png" 512 320 0,128,0 "the top half of the top-down clip"
wineCheckColour "$WINE_WORK/topdown.png" 512 448 255,0,0 "the bottom half of the top-down clip"
note "a top-down clip stands upright"
xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the key press"
