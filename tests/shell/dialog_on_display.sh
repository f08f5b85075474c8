#!/usr/bin/env bash
# The settings dialog on a real X display (its own Xvfb), driven with xdotool:
# it shows the logo and both texts; an interval typed and Enter is stored;
# Escape, and Enter on the Cancel button, store nothing; the smooth check box
# is reached by Tab, checked by Space and stored; the logo's temporary file is
# gone afterwards. Then the program itself: a settings file that
# cannot be written is told in a box of its own when OK is pressed.
# Usage: dialog_on_display.sh PATH-OF-dialog_check PATH-OF-vellumine
set -euo pipefail
check=$1
program=$2
source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"

work=$(mktemp -d)
xvfb=""
dialog=""
cleanup() {
    [ -n "$dialog" ] && kill "$dialog" 2>/dev/null || true
    stopXServer || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/run.log" ] && cat "$work/run.log" >&2
    exit 1
}

export VELLUMINE_WINDIR=$work/windows TMPDIR=$work/tmp
mkdir -p "$VELLUMINE_WINDIR" "$TMPDIR"
"$check" show "$VELLUMINE_WINDIR/Vellumine.DAT"

startXvfb "$work" 800x600 || fail "Xvfb did not start"
export DISPLAY=$display
unset WAYLAND_DISPLAY
# No accessibility bus here: GTK would wait for it and keep its connection.
export NO_AT_BRIDGE=1

window=""
# Starts the dialog with the given command (dialog_check's by default).
startDialog() {
    rm -f "$work/geometry"
    [ $# -gt 0 ] || set -- "$check" run "$work/geometry"
    "$@" >"$work/run.log" 2>&1 &
    dialog=$!
    # The first of the windows found, taken from the whole answer: head would
    # leave xdotool writing into a closed pipe.
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vellumine$') ||
        fail "the dialog did not appear"
    window=${window%%$'\n'*}
    xdotool windowfocus --sync "$window"
    sleep 0.5
}
# Waits for the dialog's process and leaves its exit status in status.
status=""
finishDialog() {
    timeout 60 tail --pid="$dialog" -f /dev/null || fail "the dialog did not close"
    status=0
    wait "$dialog" || status=$?
    dialog=""
}

# The colour at x,y of the screen as "r g b".
pixel() {
    convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]\n" info:
}
# The share of dark pixels in the w x h area at x,y, in thousandths.
darkShare() {
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 50% -negate \
        -format "%[fx:int(1000*mean)]\n" info:
}

# 1. The logo and the texts are shown; 120 and Enter store 120.
startDialog
import -window root "$work/screen.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
read -r _ fx fy fw fh < <(grep '^1003 ' "$work/geometry")
read -r _ cx cy cw ch < <(grep '^1001 ' "$work/geometry")
read -r _ rx ry rw rh < <(grep '^1002 ' "$work/geometry")
[ "$(ls "$TMPDIR" | grep -c '^JUC.*\.TMP\.jpg$')" = 1 ] || fail "the logo's file is not there while the dialog is open"

# The logo (240 x 40, wider than the frame) fills the frame's width and stands
# in its middle: yellow above red on the left, cyan above blue on the right,
# and the frame's face above it.
read -r r g b < <(pixel $((X + fx + fw / 8)) $((Y + fy + fh / 2 - fh / 8)))
[ "$r" -gt 150 ] && [ "$g" -gt 150 ] || fail "top left of the logo is $r $g $b"
read -r r g b < <(pixel $((X + fx + fw / 8)) $((Y + fy + fh / 2 + fh / 8)))
[ "$r" -gt 150 ] && [ "$g" -lt 100 ] || fail "bottom left of the logo is $r $g $b"
read -r r g b < <(pixel $((X + fx + fw * 7 / 8)) $((Y + fy + fh / 2 + fh / 8)))
[ "$r" -lt 90 ] && [ "$b" -gt 150 ] || fail "bottom right of the logo is $r $g $b"
read -r r g b < <(pixel $((X + fx + fw / 2)) $((Y + fy + 3)))
[ "$r" -gt 200 ] && [ "$g" -gt 200 ] && [ "$b" -gt 200 ] || fail "above the logo is $r $g $b"
read -r r g b < <(pixel $((X + fx)) $((Y + fy + 2)))
[ "$r" -lt 40 ] && [ "$g" -lt 40 ] && [ "$b" -lt 40 ] || fail "the black frame is $r $g $b"

# Text in both boxes, none in the empty part of the dialog below the frame.
[ "$(darkShare $((X + cx + 3)) $((Y + cy + 3)) $((cw - 6)) $((ch - 6)))" -gt 5 ] || fail "no creator text"
[ "$(darkShare $((X + rx + 3)) $((Y + ry + 3)) $((rw - 6)) $((rh - 6)))" -gt 5 ] || fail "no copyright text"
[ "$(darkShare $((X + cx)) $((Y + fy + fh + 2)) "$cw" 4)" -eq 0 ] || fail "stray dark pixels under the frame"

xdotool type --delay 40 "120"
xdotool key Return
finishDialog
[ "$status" = 1 ] || fail "OK ended the dialog with $status, not 1"
grep -qx 'Speed=120' "$VELLUMINE_WINDIR/control.ini" || fail "120 was not stored: $(cat "$VELLUMINE_WINDIR/control.ini")"
[ -z "$(ls "$TMPDIR")" ] || fail "temporary files left: $(ls "$TMPDIR")"
cp "$VELLUMINE_WINDIR/control.ini" "$work/stored.ini"

# 2. Escape stores nothing.
startDialog
xdotool type --delay 40 "999"
xdotool key Escape
finishDialog
[ "$status" = 0 ] || fail "Escape ended the dialog with $status, not 0"
cmp -s "$work/stored.ini" "$VELLUMINE_WINDIR/control.ini" || fail "Escape changed the settings file"

# 3. Tab, Tab reaches Cancel; Enter presses it.
startDialog
xdotool type --delay 40 "777"
xdotool key Tab Tab Return
finishDialog
[ "$status" = 0 ] || fail "Enter on Cancel ended the dialog with $status, not 0"
cmp -s "$work/stored.ini" "$VELLUMINE_WINDIR/control.ini" || fail "Cancel changed the settings file"
[ -z "$(ls "$TMPDIR")" ] || fail "temporary files left: $(ls "$TMPDIR")"

# 3b. The check box: eight Tabs from the interval reach it, Space checks it,
#     Enter stores Smooth=1 beside the interval.
startDialog
xdotool key Tab Tab Tab Tab Tab Tab Tab Tab space Return
finishDialog
[ "$status" = 1 ] || fail "OK after the check box ended the dialog with $status, not 1"
grep -qx 'Smooth=1' "$VELLUMINE_WINDIR/control.ini" ||
    fail "the check box was not stored: $(cat "$VELLUMINE_WINDIR/control.ini")"
grep -qx 'Speed=120' "$VELLUMINE_WINDIR/control.ini" || fail "the interval changed: $(cat "$VELLUMINE_WINDIR/control.ini")"

# 4. control.ini cannot be written (a directory stands in its place): OK puts
#    up a box that says so, and the dialog ends once the box is answered.
rm "$VELLUMINE_WINDIR/control.ini"
mkdir "$VELLUMINE_WINDIR/control.ini"
VELLUMINE_TRACE=$work/trace.json startDialog "$program" /c
xdotool type --delay 40 "130"
xdotool key Return
box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Error$') ||
    fail "no message box after OK"
box=${box%%$'\n'*}
expected="Unable to save the settings to $VELLUMINE_WINDIR/control.ini: it is not a regular file."
grep -qF "\"event\":\"MessageBoxA\",\"caption\":\"Error\",\"text\":\"$expected\"" "$work/trace.json" ||
    fail "the box does not say \"$expected\": $(grep MessageBoxA "$work/trace.json")"
kill -0 "$dialog" 2>/dev/null || fail "the dialog ended before its box was answered"
xdotool windowfocus --sync "$box"
xdotool key Return
finishDialog
[ "$status" = 1 ] || fail "OK ended the dialog with $status, not 1"
[ -d "$VELLUMINE_WINDIR/control.ini" ] || fail "the directory in the settings file's place was replaced"
[ "$(ls "$VELLUMINE_WINDIR")" = "$(printf 'Vellumine.DAT\ncontrol.ini')" ] ||
    fail "files left in the Windows directory: $(ls "$VELLUMINE_WINDIR")"
[ -z "$(ls "$TMPDIR")" ] || fail "temporary files left: $(ls "$TMPDIR")"

# 5. Choose... opens GTK's file chooser; the show file opened there is the
#    dialog's "Show:" and OK stores it under "Show".
rm -rf "$VELLUMINE_WINDIR/control.ini"
mkdir -p "$work/shows"
cp "$VELLUMINE_WINDIR/Vellumine.DAT" "$work/shows/Holiday.dat"
# The chooser draws icons, which GTK reads through the shared MIME database
# in the system's data folders; the tests' environment names none.
XDG_DATA_DIRS=/usr/local/share:/usr/share startDialog "$program" /c
xdotool key alt+h
chooser=$(timeout 60 xdotool search --sync --onlyvisible --name '^Choose a show file or a folder of photos$') ||
    fail "Choose... opened no file chooser"
chooser=${chooser%%$'\n'*}
xdotool windowfocus --sync "$chooser"
sleep 0.5
xdotool type --delay 40 "$work/shows/Holiday.dat"
sleep 0.5
xdotool key Return
timeout 60 bash -c "while xdotool search --onlyvisible --name '^Choose a show file or a folder of photos\$' >/dev/null; do sleep 0.2; done" ||
    fail "the file chooser stayed open"
xdotool windowfocus --sync "$window"
xdotool key Tab Return
finishDialog
[ "$status" = 1 ] || fail "OK after Choose... ended the dialog with $status, not 1"
grep -qxF "Show=$work/shows/Holiday.dat" "$VELLUMINE_WINDIR/control.ini" ||
    fail "the chosen show was not stored: $(cat "$VELLUMINE_WINDIR/control.ini")"
[ -z "$(ls "$TMPDIR")" ] || fail "temporary files left: $(ls "$TMPDIR")"

echo "dialog on display: all checks passed"
