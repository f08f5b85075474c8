#!/usr/bin/env bash
# Preview mode as a child of the desktop window: with "/p" nothing is loaded,
# with "/l" the show plays in it (the "/p" test of the command line fails);
# input does not close a preview, a WM_CLOSE ends it with 0, and the "/l"
# show's temporary files are gone afterwards.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert -size 64x48 xc:'#ff8000' -quality 95 "$fixture/orange.jpg"
cat >"$fixture/show.json" <<'JSON'
{"slides": [{"media": "orange.jpg", "in": "None", "motion": "None", "out": "None",
             "inSeconds": 1, "holdSeconds": 60, "outSeconds": 1, "placement": 5}]}
JSON
winePackShow "$fixture/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

for mode in /p /l; do
    wineStart "$mode" "$WINE_DESKTOP_HANDLE"
    wineWaitWindow "Preview" 30 >/dev/null || {
        wineWaitExit 1 && fail "$mode: ended with $WINE_EXIT before showing its window"
        fail "$mode: no window titled \"Preview\" appeared"
    }
    wineHasWindow "Screen Saver" && fail "$mode: a full-screen window opened"
    files=$(find "$temp" -name 'JUC*')
    if [ "$mode" = /p ]; then
        [ -z "$files" ] || fail "/p loaded the show: $files"
    else
        [ -n "$(find "$temp" -name 'JUC*.jpg')" ] || fail "/l did not load the show"
    fi
    xdotool mousemove 600 500
    xdotool key a
    sleep 1
    wineHasWindow "Preview" || fail "$mode: input closed the preview"
    wineClose
    wineWaitExit 20 || fail "$mode: WM_CLOSE did not end the preview"
    [ "$WINE_EXIT" -eq 0 ] || fail "$mode: exit code $WINE_EXIT"
    leftover=$(find "$temp" -name 'JUC*')
    [ -z "$leftover" ] || fail "$mode: temporary files left behind: $leftover"
    note "$mode: preview ran, ignored input and ended with 0"
done
