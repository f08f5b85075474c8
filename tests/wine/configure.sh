#!/usr/bin/env bash
# Configuration mode: "/c" and the display settings' "/c:NNN" show dialog 2003
# under the screen saver's name; Escape cancels it and the process ends with 0.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

for mode in /c /c:1234; do
    wineStart "$mode"
    wineWaitWindow "Vellumine" 30 >/dev/null || fail "$mode: no dialog captioned \"Vellumine\" appeared"
    wineHasWindow "Screen Saver" && fail "$mode: a saver window opened in configuration mode"
    wineKeyUntilExit Escape 5 || fail "$mode: the process still runs after Escape"
    [ "$WINE_EXIT" -eq 0 ] || fail "$mode: exit code $WINE_EXIT after Escape"
    note "$mode: dialog shown, Escape ended it with 0"
done
