#!/usr/bin/env bash
# Full screen without a show file: the loader's error box appears, and once it
# is dismissed the screen saver ends without leaving a temporary file.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

rm -f "$(wineWindowsDir)/Vellumine.DAT"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"
wineStart /s
wineWaitWindow "Error" 30 >/dev/null || fail "no box captioned \"Error\" appeared"
note "the \"Error\" box is up"
wineHasWindow "Screen Saver" && fail "the saver window is still there behind the error box"
wineKeyUntilExit Return 5 || fail "the process still runs after the box was dismissed"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT"
leftover=$(find "$temp" -name 'JUC*')
[ -z "$leftover" ] || fail "temporary files left behind: $leftover"
note "dismissed; the process ended with 0"
