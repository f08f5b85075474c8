#!/usr/bin/env bash
# The settings' Show key names the show under Wine: a show file of another
# name in another folder plays (the Windows directory holds none), and a Show
# naming a missing file gives the loader's "Error" box, after which the screen
# saver ends.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
command -v ffmpeg >/dev/null || skip "ffmpeg is not installed (scripts/setup)"

fixture=$WINE_WORK/fixture
shows="$WINEPREFIX/drive_c/shows"
mkdir -p "$fixture" "$shows"
ffmpeg -nostdin -v error -f lavfi -i color=c=0x2040E0:s=320x240 -frames:v 1 "$fixture/blue.jpg" ||
    fail "making the picture failed"
cat >"$fixture/show.json" <<'JSON'
{"slides": [{"media": "blue.jpg", "in": "None", "motion": "None", "out": "None",
             "inSeconds": 0.1, "holdSeconds": 30, "outSeconds": 0.1, "placement": 5}]}
JSON
"${VELLUMINE_SHOW:?the path of vellumine-show}" pack "$fixture/show.json" -o "$shows/Holiday.dat" \
    >"$WINE_WORK/pack.out" 2>&1 || fail "packing failed: $(cat "$WINE_WORK/pack.out")"
rm -f "$(wineWindowsDir)/Vellumine.DAT"
settings="$(wineWindowsDir)/control.ini"

printf '[Screen Saver.Quillmoor]\r\nShow=C:\\shows\\Holiday.dat\r\n' >"$settings"
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window appeared for the chosen show"
started=$(($(date +%s%N) / 1000000))
wineWaitUntil "$started" 2500
wineHasWindow "Error" && fail "an error box came up for a show that is there"
wineScreenshot "$WINE_WORK/chosen.png"
wineCheckColour "$WINE_WORK/chosen.png" 512 384 32,64,224 "the chosen show's picture"
note "the show that Show names plays"
xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the key press"

printf '[Screen Saver.Quillmoor]\r\nShow=C:\\shows\\gone.DAT\r\n' >"$settings"
wineStart /s
wineWaitWindow "Error" 30 >/dev/null || fail "no box captioned \"Error\" for a Show that is missing"
wineKeyUntilExit Return 5 || fail "the process still runs after the box was dismissed"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT"
note "a Show naming a missing file gives the loader's box, then the saver ends"
rm -f "$settings"
