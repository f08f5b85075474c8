#!/usr/bin/env bash
# Command lines that end at once: an unknown mode, a preview handle that is no
# window, and the password change outside the Windows 95 family all end with
# -1 (255 as Wine's exit status); no window appears.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

for arguments in "/x" "-q" "/p 12345" "/l 7" "/a"; do
    # Word splitting is wanted: "/p 12345" is two arguments.
    # shellcheck disable=SC2086
    wineRun 30 $arguments
    [ "$WINE_EXIT" -eq 255 ] || fail "\"$arguments\": exit code $WINE_EXIT, expected 255"
    note "\"$arguments\": ended with -1"
done
