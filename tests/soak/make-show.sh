#!/usr/bin/env bash
# Makes the soak show: every in-transition, motion path and out-transition at
# least once, a video slide, slide sounds, a background sound and music.
#   make-show.sh VELLUMINE_SHOW OUTPUT.DAT
set -euo pipefail
tool=$1
output=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert -size 64x48 xc:'#c03020' red.jpg
convert -size 40x30 gradient:blue-yellow gradient.jpg
convert -size 90x20 pattern:checkerboard checker.jpg
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=48x36:rate=10 -t 2 -c:v msvideo1 clip.avi
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=0.2 -ar 8000 -c:a pcm_u8 beep.wav
# A minimal standard MIDI file: one track, one note.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\74\100\140\200\74\0\0\377\57\0' > tune.mid

ins=("None" "Zoom In" "Pixel In" "Left Horizontal Wipe In" "Centre Horizontal Wipe In" "Right Horizontal Wipe In"
     "Top Vertical Wipe In" "Centre Vertical Wipe In" "Bottom Vertical Wipe In" "Horizontal Blind In" "Vertical Blind In")
motions=("None" "To Top" "To Bottom" "To Left" "To Right" "Bounce" "Diamond" "Square"
         "Diagonal Down Left To Right" "Diagonal Up Left To Right" "Diagonal Down Right To Left" "Diagonal Up Right To Left")
outs=("None" "Zoom Out" "Pixel Out" "Left Horizontal Wipe Out" "Centre Horizontal Wipe Out" "Right Horizontal Wipe Out"
      "Top Vertical Wipe Out" "Centre Vertical Wipe Out" "Bottom Vertical Wipe Out" "Horizontal Blind Out" "Vertical Blind Out")
media=(red.jpg gradient.jpg checker.jpg clip.avi)

{
    echo '{"creator": "soak", "copyright": "", "backgroundSound": "beep.wav", "music": "tune.mid", "slides": ['
    for i in $(seq 0 11); do
        [ "$i" -gt 0 ] && echo ','
        sound=""
        [ $((i % 3)) -eq 1 ] && sound='"sound": "beep.wav", '
        printf '{"media": "%s", %s"in": "%s", "motion": "%s", "out": "%s", "inSeconds": 0.7, "holdSeconds": %s, "outSeconds": 0.45, "placement": %d}' \
            "${media[$((i % 4))]}" "$sound" "${ins[$((i % 11))]}" "${motions[$i]}" "${outs[$(((i + 5) % 11))]}" \
            "1.$((i * 7 % 10))3" $((i % 9 + 1))
    done
    echo ']}'
} > manifest.json
"$tool" pack manifest.json -o "$output"
