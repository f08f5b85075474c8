#!/usr/bin/env bash
# vellumine-show.exe info and preview under Wine against the Linux tool on
# the same shows: info prints the same lines (as a table, as JSON, with a
# screen's sizes and notes) for a whole show and for one cut short, and a
# slide the player cannot decode is told on standard error as the Linux tool
# tells it; preview draws the same contact sheet, the labels pixel for pixel
# and each thumbnail the colour of its slide.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
tool=${VELLUMINE_WIN32_SHOW:?the path of vellumine-show.exe}
linuxProgram=${VELLUMINE_SHOW:?the path of vellumine-show}
[ -f "$tool" ] || missingScr "$tool"
for program in ffmpeg convert compare python3; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/setup)"
done
cp "$tool" "$WINE_WORK/vellumine-show.exe"
shows="$WINEPREFIX/drive_c/shows"
mkdir -p "$shows/photos"

# Runs vellumine-show.exe in the work directory: standard output to
# windows.out (without the console's carriage returns), standard error to
# windows.err.
windowsTool() {
    local status=0
    (cd "$WINE_WORK" && wine vellumine-show.exe "$@" >windows.raw 2>windows.err) || status=$?
    tr -d '\r' <"$WINE_WORK/windows.raw" >"$WINE_WORK/windows.out"
    return "$status"
}
linuxTool() {
    "$linuxProgram" "$@" >"$WINE_WORK/linux.out" 2>"$WINE_WORK/linux.err"
}

# A red photo wider than the screens below, a green one that fits, and a
# blue clip.
ffmpeg -nostdin -v error -f lavfi -i color=c=red:s=2400x1000 -frames:v 1 -q:v 2 "$shows/photos/a-red.jpg" ||
    fail "making the red photo failed"
ffmpeg -nostdin -v error -f lavfi -i color=c=0x20C040:s=320x240 -frames:v 1 -q:v 2 "$shows/photos/b-green.jpg" ||
    fail "making the green photo failed"
ffmpeg -nostdin -v error -f lavfi -i color=c=0x2040E0:s=160x120:r=10:d=1 -c:v cinepak "$shows/photos/c-clip.avi" ||
    fail "making the clip failed"
linuxTool pack "$shows/photos" -o "$shows/whole.DAT" || fail "the Linux tool's pack failed: $(cat "$WINE_WORK/linux.err")"
# Cut inside the clip, the last medium.
size=$(stat -c %s "$shows/whole.DAT")
head -c $((size - 2000)) "$shows/whole.DAT" >"$shows/cut.DAT"
# The green photo's picture made one the decoder refuses, where it stands in
# the show: its start-of-image marker gone.
offset=$(linuxTool info --json "$shows/whole.DAT" && python3 -c '
import json, sys
print(json.load(open(sys.argv[1]))["slides"][1]["media"]["offset"])' "$WINE_WORK/linux.out") ||
    fail "info --json of the whole show failed"
cp "$shows/whole.DAT" "$shows/broken.DAT"
printf '\0\0' | dd of="$shows/broken.DAT" bs=1 seek="$offset" conv=notrunc status=none

for case in "whole.DAT" "whole.DAT --json" "whole.DAT --screen 1024x768" "whole.DAT --json --screen 3000x2000" \
    "cut.DAT" "cut.DAT --screen 1024x768" "broken.DAT --screen 1024x768"; do
    read -r show options <<<"$case"
    # shellcheck disable=SC2086 # the options are words
    linuxTool info $options "$shows/$show"
    linuxStatus=$?
    # shellcheck disable=SC2086
    windowsTool info $options "C:\\shows\\$show"
    windowsStatus=$?
    [ "$windowsStatus" = "$linuxStatus" ] ||
        fail "info $case: exit $windowsStatus on Windows, $linuxStatus on Linux: $(cat "$WINE_WORK/windows.err")"
    [ -s "$WINE_WORK/linux.out" ] || fail "info $case printed nothing on Linux"
    # The shows' paths are the one difference: C:\shows\ is $shows/.
    diff -u <(sed "s|$shows/|SHOWS/|g" "$WINE_WORK/linux.out") \
        <(sed 's/C:\\shows\\/SHOWS\//g' "$WINE_WORK/windows.out") >"$WINE_WORK/info.diff" ||
        fail "info $case prints otherwise on Windows: $(cat "$WINE_WORK/info.diff")"
done
note "info prints the Linux tool's lines for every case"

# The broken photo: the same exit and the same lines on standard error, one
# of them the decoder's box, once the paths are taken out; the box came up
# on no screen.
tr -d '\r' <"$WINE_WORK/windows.err" | sed 's/C:\\shows\\/SHOWS\//g' | grep -v '^[0-9a-f]*:\(fixme\|err\|warn\):' \
    >"$WINE_WORK/windows.errors"
sed "s|$shows/|SHOWS/|g" "$WINE_WORK/linux.err" >"$WINE_WORK/linux.errors"
[ "$(wc -l <"$WINE_WORK/linux.errors")" -ge 2 ] || fail "the broken photo was told in fewer lines: $(cat "$WINE_WORK/linux.errors")"
diff -u "$WINE_WORK/linux.errors" "$WINE_WORK/windows.errors" >"$WINE_WORK/errors.diff" ||
    fail "the broken photo is told otherwise on Windows: $(cat "$WINE_WORK/errors.diff")"
! wineHasWindow "Error" || fail "a message box was left on the screen"
note "a picture the decoder refuses is told on standard error as on Linux"

# preview: the same sheet. The labels are drawn by the same font on both, so
# every pixel below the thumbnails is the same; the thumbnails are stretched by
# each system's own halftone, so their middles are compared by colour.
linuxTool preview "$shows/whole.DAT" -o "$WINE_WORK/linux.png" --columns 2 ||
    fail "the Linux tool's preview failed: $(cat "$WINE_WORK/linux.err")"
windowsTool preview 'C:\shows\whole.DAT' -o 'C:\shows\sheet.png' --columns 2 ||
    fail "preview failed on Windows: $(cat "$WINE_WORK/windows.err")"
sheet="$shows/sheet.png"
[ "$(identify -format '%wx%h' "$sheet")" = "$(identify -format '%wx%h' "$WINE_WORK/linux.png")" ] ||
    fail "the sheet is $(identify -format '%wx%h' "$sheet") on Windows, $(identify -format '%wx%h' "$WINE_WORK/linux.png") on Linux"
# A cell is 256 wide; its thumbnail box 240x180 at (8,8), its labels below.
for cell in "0 0" "256 0" "0 252"; do
    read -r left top <<<"$cell"
    crop="240x60+$((left + 8))+$((top + 190))"
    differing=$(compare -metric AE "$WINE_WORK/linux.png[$crop]" "${sheet}[$crop]" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "the labels of the cell at $left,$top differ in $differing pixels"
done
wineCheckColour "$sheet" 128 98 255,0,0 "the red photo's thumbnail"
wineCheckColour "$sheet" 384 98 32,192,64 "the green photo's thumbnail"
wineCheckColour "$sheet" 128 350 32,64,224 "the clip's thumbnail"
[ -z "$(find "$shows" "$WINEPREFIX/drive_c/users" -name 'vellumine-show-*')" ] || fail "a medium's temporary copy was left"
note "preview draws the Linux tool's sheet"
