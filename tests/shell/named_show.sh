#!/usr/bin/env bash
# The real program plays the show the command line names, on a private Xvfb:
# a show file of any name elsewhere, and a folder of photos (its path holding
# "/p", which must not read as the preview switch), made into a show in the
# cache at its first start and played from there at the next. The Windows
# directory holds no show, so what plays is what was named.
# While the first show of a larger folder is made, the window says so; a
# signal or a key then ends the program with nothing half-made in the cache.
# Usage: named_show.sh VELLUMINE VELLUMINE-SHOW
set -u
program=$1
show_tool=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-named.XXXXXX")
xvfb=""
saver=""
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null && wait "$saver" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/windows" "$work/temp" "$work/cache" "$work/shows" "$work/pictures/photos"
ffmpeg -loglevel error -f lavfi -i color=c=0x20C030:size=200x150 -frames:v 1 "$work/shows/green.jpg" &&
    ffmpeg -loglevel error -f lavfi -i color=c=0xC03020:size=200x150 -frames:v 1 "$work/pictures/photos/red.jpg" ||
    fail "making the pictures failed"
cat >"$work/shows/show.json" <<JSON
{"slides": [{"media": "green.jpg", "in": "None", "motion": "None", "out": "None",
             "inSeconds": 0.1, "holdSeconds": 30, "outSeconds": 0.1, "placement": 5}]}
JSON
"$show_tool" pack "$work/shows/show.json" -o "$work/shows/My Holiday.dat" >"$work/pack.out" 2>&1 ||
    fail "packing failed: $(cat "$work/pack.out")"

Xvfb -displayfd 5 -screen 0 320x240x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# near A B: two rrggbb colours within 12 in every channel (a flat JPEG and
# the player's palette keep a colour within a few steps).
near() {
    local i a b
    [ ${#1} -eq 6 ] || return 1
    for i in 0 2 4; do
        a=$((16#${1:i:2}))
        b=$((16#${2:i:2}))
        [ $((a > b ? a - b : b - a)) -le 12 ] || return 1
    done
}

# play SHOW COLOUR: the program in a window of its own shows COLOUR (rrggbb)
# in the middle of its frame within a minute.
play() {
    local show=$1 colour=$2 seen=""
    rm -f "$work/frame.ppm"
    VELLUMINE_WINDIR="$work/windows" TMPDIR="$work/temp" XDG_CACHE_HOME="$work/cache" SDL_AUDIODRIVER=dummy \
        VELLUMINE_FRAME_DUMP="$work/frame.ppm" "$program" --window "$show" >"$work/run.out" 2>&1 &
    saver=$!
    for _ in $(seq 600); do
        kill -0 "$saver" 2>/dev/null || fail "$show: the program ended by itself: $(cat "$work/run.out")"
        if [ -s "$work/frame.ppm" ]; then
            seen=$(convert "ppm:$work/frame.ppm" -gravity center -crop 1x1+0+0 -depth 8 txt:- 2>/dev/null |
                sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f')
            near "$seen" "$colour" && break
        fi
        sleep 0.1
    done
    kill "$saver"
    wait "$saver" 2>/dev/null
    saver=""
    near "$seen" "$colour" || fail "$show: the middle of the frame is ${seen:-nothing}, not $colour: $(cat "$work/run.out")"
}

play "$work/shows/My Holiday.dat" 20c030
echo "the show file named plays"
play "$work/pictures/photos" c03020
cached=$(find "$work/cache" -name show.DAT)
[ -n "$cached" ] || fail "no show was made in the cache"
stamp=$(stat -c %Y.%s "$cached")
play "$work/pictures/photos" c03020
[ "$(stat -c %Y.%s "$cached")" = "$stamp" ] || fail "the second start made the show again"
leftover=$(find "$work/temp" "$work/cache" -type f ! -name show.DAT ! -name index.json)
[ -z "$leftover" ] || fail "files left behind: $leftover"
echo "the folder named plays, made once into the cache"

# A folder whose pictures take a while to convert: PNGs, large.
mkdir -p "$work/many"
ffmpeg -loglevel error -f lavfi -i testsrc=size=2400x1800:rate=1 -frames:v 40 "$work/many/picture%02d.png" ||
    fail "making the PNGs failed"

# start_many: the program on that folder, once the work is on the screen.
start_many() {
    rm -rf "$work/cache" "$work/frame.ppm"
    mkdir -p "$work/cache"
    VELLUMINE_WINDIR="$work/windows" TMPDIR="$work/temp" XDG_CACHE_HOME="$work/cache" SDL_AUDIODRIVER=dummy \
        VELLUMINE_FRAME_DUMP="$work/frame.ppm" "$program" --window "$work/many" >"$work/run.out" 2>&1 &
    saver=$!
    for _ in $(seq 600); do
        [ -s "$work/frame.ppm" ] && break
        kill -0 "$saver" 2>/dev/null || fail "the program ended by itself: $(cat "$work/run.out")"
        sleep 0.05
    done
    [ -s "$work/frame.ppm" ] || fail "nothing was presented while the folder was made into a show"
    lit=$(convert "ppm:$work/frame.ppm" -format '%[fx:maxima>0.5]' info: 2>/dev/null)
    [ "$lit" = 1 ] || fail "the window stays black while the folder is made into a show"
    [ -z "$(find "$work/cache" -name show.DAT)" ] || fail "the show was made before the words were on screen"
}

# nothing_half_made HOW: the cache holds nothing, or a whole show and its index.
nothing_half_made() {
    local files
    files=$(find "$work/cache" -type f -printf '%f\n' | sort | tr '\n' ' ')
    [ -z "$files" ] || [ "$files" = "index.json show.DAT " ] || fail "$1 left in the cache: $files"
    [ -z "$(find "$work/temp" -type f)" ] || fail "$1 left temporary files: $(find "$work/temp" -type f)"
}

start_many
kill -TERM "$saver"
wait "$saver"
status=$?
saver=""
[ "$status" -eq 143 ] || fail "SIGTERM during the work: exit status $status, not 143: $(cat "$work/run.out")"
nothing_half_made "SIGTERM during the work"
echo "a signal during the first work ends it, nothing half-made"

start_many
window=$(xdotool search --name '^Vellumine$' | head -n 1)
[ -n "$window" ] || fail "no window named Vellumine"
xdotool windowfocus --sync "$window" key --window "$window" Escape 2>/dev/null ||
    xdotool key --window "$window" Escape
for _ in $(seq 300); do
    kill -0 "$saver" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$saver" 2>/dev/null && fail "Escape during the work did not end the program"
wait "$saver"
status=$?
saver=""
[ "$status" -eq 0 ] || fail "Escape during the work: exit status $status, not 0: $(cat "$work/run.out")"
nothing_half_made "Escape during the work"
echo "a key during the first work ends it, nothing half-made"
