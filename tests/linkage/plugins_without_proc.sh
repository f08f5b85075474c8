#!/usr/bin/env bash
# Plugins come only from the program's own folder as the kernel reports it.
# With /proc hidden (an empty tmpfs over it, in a mount namespace of its own)
# the programs cannot tell that folder: each says so, loads no plugin, and a
# library planted in ./../lib/vellumine beside the current directory never
# runs. The same planted folder beside a copy of the programs, with /proc in
# place, is loaded, so the check can tell. Runs as root.
# Usage: plugins_without_proc.sh VELLUMINE VELLUMINE-SHOW PLANTED.so
set -u
program=$1
show_tool=$2
planted=$3

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: hiding /proc needs a mount namespace, made as root"; exit 77; }
unshare --mount --propagation private true 2>/dev/null ||
    { echo "SKIP: no mount namespace can be made here"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-plugins.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/lib/vellumine" "$work/out"
for plugin in gtk sound video videowriter sdl convert; do
    cp "$planted" "$work/lib/vellumine/$plugin.so" || fail "planting $plugin.so"
done

ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v msvideo1 "$work/clip.avi" &&
    ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48 -frames:v 1 "$work/photo.png" ||
    fail "making the media failed"
cat >"$work/video.json" <<JSON
{"creator": "Video", "copyright": "none",
 "slides": [{"media": "$work/clip.avi", "inSeconds": 0.2, "holdSeconds": 0.2, "outSeconds": 0.2}]}
JSON
cat >"$work/photo.json" <<JSON
{"creator": "Photo", "copyright": "none", "slides": [{"media": "$work/photo.png"}]}
JSON
"$show_tool" pack "$work/video.json" -o "$work/video.dat" >/dev/null 2>&1 || fail "packing the video"

# run NAME WITHOUT_PROC COMMAND...: runs the command in $work/bin, with /proc
# hidden when WITHOUT_PROC is yes; its output goes to $work/NAME.out and the
# planted library, if it runs, leaves $work/NAME.ran.
run() {
    local name=$1 hidden=$2
    shift 2
    if [ "$hidden" = yes ]; then
        (cd "$work/bin" && PLANTED_MARK="$work/$name.ran" unshare --mount --propagation private \
            bash -c 'mount -t tmpfs none /proc && exec "$@"' run "$@") >"$work/$name.out" 2>&1
    else
        (cd "$work/bin" && PLANTED_MARK="$work/$name.ran" "$@") >"$work/$name.out" 2>&1
    fi
}

# hostile NAME PLUGIN COMMAND...: the command of the build tree, /proc
# hidden, the planted folder at ./../lib/vellumine; it must say that it cannot
# load PLUGIN, and the planted library must not run.
hostile() {
    local name=$1 plugin=$2
    shift 2
    run "$name" yes "$@"
    [ -e "$work/$name.ran" ] && fail "$name: the planted library ran without /proc"
    grep -q "cannot load $plugin .*the program's folder is unknown: /proc/self/exe cannot be read" \
        "$work/$name.out" || fail "$name: not said: $(cat "$work/$name.out")"
}
# The dialog without a display, a video slide and a converted picture each
# need a plugin.
hostile settings gtk.so env -u DISPLAY -u WAYLAND_DISPLAY "$program" /c
hostile render video.so "$show_tool" render "$work/video.dat" --size 64x48 --ticks 2 --out "$work/out"
hostile pack convert.so "$show_tool" pack "$work/photo.json" -o "$work/photo.dat"
[ -e "$work/photo.dat" ] && fail "pack wrote a show without its converters"

# The control: copies of the programs beside the planted folder load it.
cp "$program" "$show_tool" "$work/bin/"
run own-settings no env -u DISPLAY -u WAYLAND_DISPLAY "$work/bin/$(basename "$program")" /c
[ -e "$work/own-settings.ran" ] || fail "the program's own folder was not used: $(cat "$work/own-settings.out")"
run own-render no "$work/bin/$(basename "$show_tool")" render "$work/video.dat" --size 64x48 --ticks 2 \
    --out "$work/out"
[ -e "$work/own-render.ran" ] || fail "the tool's own folder was not used: $(cat "$work/own-render.out")"

[ "$failures" -eq 0 ] || exit 1
echo "without /proc no plugin is loaded, and none from the current directory"
