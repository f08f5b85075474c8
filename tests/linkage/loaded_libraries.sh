#!/usr/bin/env bash
# Which of the large libraries each program and mode loads, from the dynamic
# loader's own record (LD_DEBUG=files): the tool's commands other than render,
# the program's refusals and a box under a host load none of GTK, Pango,
# FFmpeg, SDL, FluidSynth and libvips, and a show without music or video only
# SDL; pack of JPEGs that go in as they are (a manifest's, a folder's that fit
# its layout) loads none either, pack of a video FFmpeg and libvips with what
# it draws with (the converters' plugin); the modes that use one load it (so the check can tell);
# and a missing plugin is named on standard error.
# Usage: loaded_libraries.sh VELLUMINE VELLUMINE-SHOW DEMO.DAT
set -u
program=$1
show_tool=$2
demo=$3
source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-linkage.XXXXXX")
xvfb=""
cleanup() {
    stopXServer
    rm -rf "$work"
}
trap cleanup EXIT

declare -A pattern=(
    [GTK]='libgtk-3\.so'
    [Pango]='libpango-1\.0\.so|libcairo\.so'
    [FFmpeg]='libav(codec|format)\.so|libswscale\.so'
    [SDL]='libSDL2-2\.0\.so'
    [FluidSynth]='libfluidsynth\.so'
    [vips]='libvips\.so'
)

# check NAME "LOADED..." -- COMMAND...: runs the command with the loader's
# record of every object it loads, and checks that of the libraries above
# exactly those named are among them.
check() {
    local name=$1 wanted=" $2 " library log=$work/$1.ld
    shift 3
    env LD_DEBUG=files LD_DEBUG_OUTPUT="$log" "$@" >"$work/$name.out" 2>&1
    cat "$log".* >"$log" 2>/dev/null
    grep -q 'file=' "$log" || { fail "$name: the loader recorded nothing"; return; }
    for library in "${!pattern[@]}"; do
        if grep -E 'file=' "$log" | grep -qE "${pattern[$library]}"; then
            [[ $wanted == *" $library "* ]] || fail "$name loads $library"
        else
            [[ $wanted == *" $library "* ]] && fail "$name does not load $library"
        fi
    done
}

ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240 -frames:v 1 "$work/photo.jpg" ||
    fail "making the photo failed"
ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v msvideo1 "$work/clip.avi" ||
    fail "making the clip failed"
mkdir -p "$work/pictures" "$work/video" "$work/out" "$work/screen-sized"
# As high as the folder's default screen and narrower: laid out as it is.
ffmpeg -loglevel error -f lavfi -i testsrc=size=1440x1080 -frames:v 1 "$work/screen-sized/photo.jpg" ||
    fail "making the screen-sized photo failed"
cat >"$work/pictures.json" <<JSON
{"creator": "Pictures", "copyright": "none",
 "slides": [{"media": "$work/photo.jpg", "inSeconds": 0.2, "holdSeconds": 0.2, "outSeconds": 0.2}]}
JSON
cat >"$work/video.json" <<JSON
{"creator": "Video", "copyright": "none",
 "slides": [{"media": "$work/clip.avi", "inSeconds": 0.2, "holdSeconds": 0.2, "outSeconds": 0.2}]}
JSON
"$show_tool" pack "$work/pictures.json" -o "$work/pictures/Vellumine.DAT" >/dev/null 2>&1 || fail "packing pictures"
"$show_tool" pack "$work/video.json" -o "$work/video/Vellumine.DAT" >/dev/null 2>&1 || fail "packing the video"

check info "" -- "$show_tool" info "$demo"
check pack-pictures "" -- "$show_tool" pack "$work/pictures.json" -o "$work/out/pictures.dat"
check pack-folder "" -- "$show_tool" pack "$work/screen-sized" -o "$work/out/folder.dat"
check pack-video "FFmpeg vips Pango" -- "$show_tool" pack "$work/video.json" -o "$work/out/video.dat"
check decode "" -- "$show_tool" decode "$work/photo.jpg" -o "$work/photo.bmp"
check usage "" -- "$show_tool"
check refused "" -- "$program" --help
check password "" -- "$program" /a
check render-video "FFmpeg Pango" -- "$show_tool" render "$work/video/Vellumine.DAT" --size 64x48 --ticks 20 --every 10 \
    --out "$work/out"
check render-demo "FFmpeg Pango SDL FluidSynth" -- "$show_tool" render "$demo" --size 64x48 --ticks 2 --out "$work/out" \
    --video "$work/out/demo.mp4"
# Without a display the settings dialog goes as far as GTK.
check settings "GTK Pango" -- env -u DISPLAY -u WAYLAND_DISPLAY "$program" /c
grep -q "No display for the dialog" "$work/settings.out" || fail "settings: $(cat "$work/settings.out")"

# A show of pictures in a window on a private X server, ended by SIGTERM.
if startXvfb "$work" 320x240; then
    show() {
        "$@" &
        local saver=$!
        sleep 2
        kill -TERM "$saver"
        wait "$saver"
    }
    check window "SDL" -- env DISPLAY="$display" VELLUMINE_WINDIR="$work/pictures" \
        SDL_AUDIODRIVER=dummy bash -c "$(declare -f show); show \"\$@\"" show "$program" --window
    # Without a show, under a host: the box's message goes on the host's
    # window, drawn with Xlib alone.
    boxed() {
        "$@" 2>"$work/boxed.err" &
        local saver=$!
        for _ in $(seq 600); do
            grep -q "Unable to open file for reading" "$work/boxed.err" && break
            sleep 0.1
        done
        kill -TERM "$saver"
        wait "$saver"
        cat "$work/boxed.err" >&2
    }
    mkdir -p "$work/empty"
    check host-box "" -- env DISPLAY="$display" VELLUMINE_WINDIR="$work/empty" \
        bash -c "work=$work; $(declare -f boxed); boxed \"\$@\"" boxed "$program" --root
    grep -q "Error: Unable to open file for reading." "$work/host-box.out" || fail "host-box: $(cat "$work/host-box.out")"
else
    fail "Xvfb did not start"
fi

# A program whose plugins are missing names the one it needs.
cp "$show_tool" "$work/vellumine-show"
"$work/vellumine-show" render "$work/video/Vellumine.DAT" --size 64x48 --ticks 2 --out "$work/out" \
    >"$work/missing.out" 2>&1
grep -q "cannot load .*video\.so (video slides)" "$work/missing.out" || fail "no plugin named: $(cat "$work/missing.out")"

[ "$failures" -eq 0 ] || exit 1
echo "every program and mode loads only what it uses"
