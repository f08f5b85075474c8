#!/usr/bin/env bash
# The real program on a private Xvfb, full screen and in a window of its own:
# a screenshot of its window (ImageMagick's import) equals its frame buffer, every pixel, while
# a slide moves and during a transition. The program writes each frame it
# presented to $VELLUMINE_FRAME_DUMP; the program is stopped (SIGSTOP) for the
# screenshot, so that screen and frame hold still together. A stop that falls
# between a present and its frame's file is taken again; a fault shows in every
# attempt. On failure actual.png (the screen), expected.png (the frame) and
# diff.png are left in OUTPUT_DIR.
# Usage: screenshot.sh VELLUMINE VELLUMINE-SHOW OUTPUT_DIR
set -u
program=$1
show_tool=$2
output=$3
source "$(dirname "${BASH_SOURCE[0]}")/../../../support/xserver.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-screenshot.XXXXXX")
xvfb=""
saver=""
cleanup() {
    [ -n "$saver" ] && kill -CONT "$saver" 2>/dev/null && kill "$saver" 2>/dev/null && wait "$saver" 2>/dev/null
    stopXServer
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/windows" "$work/temp"
# A picture with detail everywhere, so that a pixel out of place shows.
ffmpeg -loglevel error -f lavfi -i testsrc=size=200x150 -frames:v 1 "$work/pattern.jpg" ||
    fail "making the picture failed"
cat >"$work/show.json" <<EOF
{
  "slides": [
    {"media": "pattern.jpg", "in": "Left Horizontal Wipe In", "motion": "Bounce", "out": "Pixel Out",
     "inSeconds": 0.4, "holdSeconds": 1.6, "outSeconds": 1.5, "placement": 5}
  ]
}
EOF
"$show_tool" pack "$work/show.json" -o "$work/windows/Vellumine.DAT" >"$work/pack.out" 2>&1 ||
    fail "packing failed: $(cat "$work/pack.out")"

startXvfb "$work" 320x240 || fail "Xvfb did not start"
export DISPLAY=$display

# shoot MODE PHASE: one screenshot of the stopped program beside its frame.
shoot() {
    local mode=$1 phase=$2 window attempt
    if [ "$mode" = --window ]; then
        window=$(xdotool search --name '^Vellumine$' | head -n 1)
    else
        window=$(xdotool search --name '^Screen Saver$' | head -n 1)
    fi
    [ -n "$window" ] || fail "$mode: no window to take"
    for attempt in 1 2 3 4 5; do
        kill -STOP "$saver"
        import -silent -window "$window" "png:$work/shot.png" || fail "$mode: the screenshot failed"
        convert "png:$work/shot.png" -depth 8 "rgb:$work/actual.rgb" &&
            convert "ppm:$work/frame.ppm" -depth 8 "rgb:$work/expected.rgb" ||
            fail "$mode: converting the pictures failed"
        kill -CONT "$saver"
        if cmp -s "$work/actual.rgb" "$work/expected.rgb"; then
            return 0
        fi
        sleep 0.05
    done
    local folder="$output/${mode//[-\/]/}-${phase// /-}"
    mkdir -p "$folder"
    cp "$work/shot.png" "$folder/actual.png"
    convert "ppm:$work/frame.ppm" "$folder/expected.png"
    compare "$folder/actual.png" "$folder/expected.png" "$folder/diff.png" 2>/dev/null
    fail "$mode: the screen differs from the frame $phase (images in $folder)"
}

for mode in /s --window; do
    rm -f "$work/frame.ppm"
    VELLUMINE_WINDIR="$work/windows" TMPDIR="$work/temp" SDL_AUDIODRIVER=dummy \
        VELLUMINE_FRAME_DUMP="$work/frame.ppm" "$program" "$mode" >"$work/run.out" 2>&1 &
    saver=$!
    for _ in $(seq 100); do
        [ -s "$work/frame.ppm" ] && break
        kill -0 "$saver" 2>/dev/null || fail "$mode: the program ended by itself: $(cat "$work/run.out")"
        sleep 0.05
    done
    [ -s "$work/frame.ppm" ] || fail "$mode: nothing was presented"
    # The show's clock starts with the first frame: the slide moves from
    # 0.4 s to 2 s, then goes out pixel by pixel.
    sleep 1.2
    shoot "$mode" "while the slide moves"
    sleep 1.3
    shoot "$mode" "during the out-transition"
    kill "$saver"
    wait "$saver" 2>/dev/null
    saver=""
done
echo "screen equals frame: full screen and window, in motion and in a transition"
