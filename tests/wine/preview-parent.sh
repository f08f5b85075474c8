#!/usr/bin/env bash
# A preview whose host is killed: the display settings' stand-in
# (preview-host.c) makes a window, a "/p" and a "/l" preview run in it, and
# each ends by itself once the host's process is killed, the "/l" one with
# its show's temporary files gone.
. "$(dirname "$0")/harness.sh"
command -v i686-w64-mingw32-gcc >/dev/null || skip "the MinGW-w64 C compiler is not installed (scripts/setup)"
wineSetup "$1"

i686-w64-mingw32-gcc -O2 -o "$WINE_WORK/host.exe" "$(dirname "$0")/preview-host.c" -lgdi32 2>"$WINE_WORK/host-build.err" ||
    fail "building the host failed: $(cat "$WINE_WORK/host-build.err")"
fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert -size 64x48 xc:'#ff8000' -quality 95 "$fixture/orange.jpg"
cat >"$fixture/show.json" <<'JSON'
{"slides": [{"media": "orange.jpg", "in": "None", "motion": "None", "out": "None",
             "inSeconds": 1, "holdSeconds": 60, "outSeconds": 1, "placement": 5}]}
JSON
winePackShow "$fixture/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

host_pid=""
stopHost() {
    [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null
    host_pid=""
}
trap 'status=$?; stopHost; (exit "$status"); wineCleanup' EXIT

for mode in /p /l; do
    (cd "$WINE_WORK" && exec wine host.exe >host.out 2>host.err) &
    host_pid=$!
    handle=""
    for _ in $(seq 100); do
        handle=$(head -n 1 "$WINE_WORK/host.out" 2>/dev/null | tr -d '\r')
        [ -n "$handle" ] && break
        sleep 0.2
    done
    [ -n "$handle" ] || fail "the host printed no window handle"

    wineStart "$mode" "$handle"
    for _ in $(seq 150); do
        grep -q '^preview' "$WINE_WORK/host.out" && break
        sleep 0.2
    done
    grep -q '^preview' "$WINE_WORK/host.out" || fail "$mode: no preview window appeared in the host's window"
    if [ "$mode" = /l ]; then
        [ -n "$(find "$temp" -name 'JUC*.jpg')" ] || fail "/l did not load the show"
    fi
    stopHost
    wineWaitExit 20 || fail "$mode: the preview still runs 20 s after its host was killed"
    leftover=$(find "$temp" -name 'JUC*')
    [ -z "$leftover" ] || fail "$mode: temporary files left behind: $leftover"
    note "$mode: the preview ended with $WINE_EXIT after its host was killed"
    rm -f "$WINE_WORK/host.out"
done
