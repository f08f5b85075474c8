#!/usr/bin/env bash
# The settings dialog of the real .scr ("/c"): the logo fills its frame's width
# with its shape kept, the creator and copyright texts are shown, the stored
# 70000 comes back as 4464 and OK stores that, a typed 75 and Enter store 75,
# Escape stores nothing, other sections of control.ini stay, and the
# logo's temporary file is gone after the dialog.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
# A logo six times as wide as high, in four solid quadrants.
convert \( -size 120x20 xc:'#ff0000' xc:'#00ff00' +append \) \
    \( -size 120x20 xc:'#0000ff' xc:'#ffffff' +append \) -append \
    -quality 95 "$fixture/logo.jpg"
convert -size 64x48 xc:'#808080' -quality 95 "$fixture/slide.jpg"
packShow() {
    cat >"$fixture/show.json" <<EOF
{
  "creator": "$1",
  "copyright": "$2",
  $3
  "slides": [
    {"media": "slide.jpg", "in": "None", "motion": "None", "out": "None",
     "inSeconds": 1, "holdSeconds": 1, "outSeconds": 1, "placement": 5}
  ]
}
EOF
    winePackShow "$fixture/show.json"
}
settings=$(wineWindowsDir)/control.ini
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

window=""
openDialog() {
    wineStart /c
    window=$(wineWaitWindow "Vellumine" 30) || fail "no dialog captioned \"Vellumine\" appeared"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 1
}
closeDialog() {
    local key=$1 expected=$2
    xdotool key "$key"
    wineWaitExit 20 || fail "the dialog still runs after $key"
    [ "$WINE_EXIT" -eq "$expected" ] || fail "exit code $WINE_EXIT after $key, expected $expected"
}
# The bounding box "width height x y" of the pixels of one colour in image.
colourBox() {
    convert "$1" -fuzz 25% -fill black +opaque "$2" -fill white -opaque "$2" -trim \
        -format "%w %h %X %Y\n" info: | tr -d '+'
}
# The number of dark pixels in the area (width x height + x + y) of image.
darkPixels() {
    convert "$1" -crop "$2" +repage -colorspace gray -threshold 50% -negate -format "%[fx:int(mean*w*h)]\n" info:
}

printf '[Other]\r\nKeep=1\r\n[Screen Saver.Quillmoor]\r\nSpeed=70000\r\n' >"$settings"

# 1. Logo and texts; OK stores 4464.
packShow "Created by Pat Example" "Copyright 2026 Example Shows" '"logo": "logo.jpg",'
openDialog
[ "$(find "$temp" -iname 'JUC*.TMP.jpg' | wc -l)" -eq 1 ] || fail "the logo's file is not in $temp"
[ -z "$(find "$temp" -iname 'JUC*.TMP')" ] || fail "the logo's placeholder was not removed"
eval "$(xdotool getwindowgeometry --shell "$window")"
wineScreenshot "$WINE_WORK/screen.png"
convert "$WINE_WORK/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$WINE_WORK/dialog.png"
read -r redW redH redX redY < <(colourBox "$WINE_WORK/dialog.png" '#ff0000')
read -r greenW greenH greenX greenY < <(colourBox "$WINE_WORK/dialog.png" '#00ff00')
read -r blueW blueH blueX blueY < <(colourBox "$WINE_WORK/dialog.png" '#0000ff')
note "logo quadrants: red ${redW}x${redH}+${redX}+${redY}, green ${greenW}x${greenH}+${greenX}+${greenY}," \
    "blue ${blueW}x${blueH}+${blueX}+${blueY}"
[ "$redW" -gt 100 ] || fail "the logo's red quadrant is ${redW} pixels wide"
[ $((greenX - redX - redW)) -le 2 ] && [ $((greenX - redX - redW)) -ge -2 ] || fail "green does not follow red"
[ $((blueY - redY - redH)) -le 2 ] && [ $((blueY - redY - redH)) -ge -2 ] || fail "blue is not under red"
# Six times as wide as high, as each quadrant is (give or take a rounded row).
[ $((redW * 10)) -ge $((redH * 54)) ] && [ $((redW * 10)) -le $((redH * 66)) ] ||
    fail "the logo's shape is not kept: a quadrant is ${redW}x${redH}"
# The frame is 228 x 57 dialog units at 13, 7: the logo spans its width, so
# its left edge and width give the horizontal unit; the frame's top line
# (the only dark line above the logo) and the logo's centre, which is the frame's,
# give the vertical one. The text boxes stand at 53..238 across and 74..103
# and 112..141 down; their insides, 4 pixels in from the box, are measured.
frameTop=$(convert "$WINE_WORK/dialog.png" -crop "1x${redY}+$((redX + redW))+0" +repage -colorspace gray \
    -threshold 60% txt:- | awk -F'[,:]' '/#000000/ { y = $2 } END { print y }')
[ -n "$frameTop" ] || fail "no frame line above the logo"
frameHeight=$((2 * (redY + redH - frameTop)))
textArea() {
    local top=$1
    local x=$((redX + (53 - 13) * 2 * redW / 228 + 4))
    local y=$((frameTop + (top - 7) * frameHeight / 57 + 4))
    echo "$((185 * 2 * redW / 228 - 8))x$((29 * frameHeight / 57 - 8))+${x}+${y}"
}
note "frame top $frameTop, height $frameHeight; creator box inside $(textArea 74)"
creatorDark=$(darkPixels "$WINE_WORK/dialog.png" "$(textArea 74)")
copyrightDark=$(darkPixels "$WINE_WORK/dialog.png" "$(textArea 112)")
closeDialog Return 1
grep -q '^Speed=4464' "$settings" || fail "OK did not store 4464: $(cat "$settings")"
grep -q '^Keep=1' "$settings" || fail "the other section is gone: $(cat "$settings")"
[ -z "$(find "$temp" -iname 'JUC*')" ] || fail "temporary files left: $(find "$temp" -iname 'JUC*')"

# 2. The same boxes of a show without texts or logo hold no text, and no logo.
packShow "" "" ""
openDialog
wineScreenshot "$WINE_WORK/screen-empty.png"
convert "$WINE_WORK/screen-empty.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$WINE_WORK/dialog-empty.png"
emptyCreator=$(darkPixels "$WINE_WORK/dialog-empty.png" "$(textArea 74)")
emptyCopyright=$(darkPixels "$WINE_WORK/dialog-empty.png" "$(textArea 112)")
note "dark pixels in the creator box: $creatorDark with text, $emptyCreator without;" \
    "copyright box: $copyrightDark, $emptyCopyright"
[ "$creatorDark" -gt $((emptyCreator + 40)) ] || fail "no creator text in its box"
[ "$copyrightDark" -gt $((emptyCopyright + 40)) ] || fail "no copyright text in its box"
[ "$(convert "$WINE_WORK/dialog-empty.png" -fuzz 25% -fill black +opaque '#ff0000' -fill white -opaque '#ff0000' \
    -format '%[fx:int(mean*w*h)]' info:)" -eq 0 ] || fail "a logo is shown for a show without one"

# 3. A typed 75 and Enter store 75. (Wine's face for "Helv" is wide: the box,
# which takes only what fits, holds two digits here.)
xdotool type --delay 40 "75"
closeDialog Return 1
grep -q '^Speed=75' "$settings" || fail "75 was not stored: $(cat "$settings")"
cp "$settings" "$WINE_WORK/stored.ini"

# 4. Escape stores nothing.
openDialog
xdotool type --delay 40 "999"
closeDialog Escape 0
cmp -s "$settings" "$WINE_WORK/stored.ini" || fail "Escape changed control.ini: $(cat "$settings")"
[ -z "$(find "$temp" -iname 'JUC*')" ] || fail "temporary files left: $(find "$temp" -iname 'JUC*')"
note "settings dialog: logo, texts, 4464, 75 and Escape as expected"
