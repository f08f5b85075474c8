#!/usr/bin/env bash
# Every text label of the real .scr's settings dialog shows its whole text on
# one line under Wine: the label's text, measured in the dialog's font, fits
# the label's width and height. A static label wraps a text wider than itself
# at a space and cuts off the second line that its height has no room for.
. "$(dirname "$0")/harness.sh"
command -v i686-w64-mingw32-gcc >/dev/null || skip "the MinGW-w64 C compiler is not installed (scripts/setup)"
wineSetup "$1"

i686-w64-mingw32-gcc -O2 -o "$WINE_WORK/labels.exe" "$(dirname "$0")/dialog-labels.c" -lgdi32 \
    2>"$WINE_WORK/labels-build.err" || fail "building the measuring program failed: $(cat "$WINE_WORK/labels-build.err")"
(cd "$WINE_WORK" && wine labels.exe Vellumine.scr >labels.out 2>labels.err) ||
    fail "measuring the labels failed: $(cat "$WINE_WORK/labels.err")"
tr -d '\r' <"$WINE_WORK/labels.out" >"$WINE_WORK/labels.txt"

# The labels the dialog has; each must be measured.
expected=("&Time interval:" "ms" "Created By:" "Copyright:" "&Monitors:" "Show:")
for label in "${expected[@]}"; do
    grep -qF -- " $label" "$WINE_WORK/labels.txt" || fail "no label \"$label\" measured: $(cat "$WINE_WORK/labels.txt")"
done
cut=""
while read -r id width height textWidth textHeight text; do
    note "label \"$text\" ($id): ${width}x${height} pixels, its text ${textWidth}x${textHeight}"
    [ "$textWidth" -le "$width" ] && [ "$textHeight" -le "$height" ] ||
        cut+=" \"$text\" needs ${textWidth}x${textHeight} in ${width}x${height};"
done <"$WINE_WORK/labels.txt"
[ -z "$cut" ] || fail "labels too small for their text:$cut"
note "every label shows its whole text on one line"
