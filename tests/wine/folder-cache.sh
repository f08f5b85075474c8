#!/usr/bin/env bash
# A folder chosen as the show on Windows: the tool's `folder` command keeps
# its show in a cache, converting only what is new or changed (keyed on name,
# size and time), never trusting a cache whose show was cut or removed, and
# leaving nothing half-made when its reader goes. The .scr draws "Preparing N
# photos... P %" on black while a first pack runs, and a key or the system's
# close then ends it with nothing half-made left.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
tool=${VELLUMINE_WIN32_SHOW:?the path of vellumine-show.exe}
[ -f "$tool" ] || missingScr "$tool"
for program in convert python3; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/setup)"
done
cp "$tool" "$WINE_WORK/vellumine-show.exe"  # beside the .scr, which finds it there
cache="$WINEPREFIX/drive_c/cache"

# Runs `folder` on C:\photos with C:\cache; its lines go to folder.out.
folderTool() {
    (cd "$WINE_WORK" && wine vellumine-show.exe folder 'C:\photos' 'C:\cache' >folder.raw 2>folder.err)
    local status=$?
    tr -d '\r' <"$WINE_WORK/folder.raw" >"$WINE_WORK/folder.out"
    return "$status"
}
# The number of files the last run had to convert, from its first line.
toDo() { sed -n 's/^progress 0 \([0-9]*\)$/\1/p' "$WINE_WORK/folder.out" | head -n 1; }
theShow() { sed -n 's/^show //p' "$WINE_WORK/folder.out"; }

photos="$WINEPREFIX/drive_c/photos"
mkdir -p "$photos/sub"
for colour in red green blue; do
    convert -size 64x48 "xc:$colour" "$photos/$colour.jpg" || fail "making the photos failed"
done
printf 'not a picture' >"$photos/notes.txt"
convert -size 32x32 xc:white "$photos/sub/inner.jpg" || fail "making the sub-folder's photo failed"

folderTool || fail "the first run failed: $(cat "$WINE_WORK/folder.err")"
# The three photos and the text file, which is told once and left out.
[ "$(toDo)" = 4 ] || fail "the first run had $(toDo) files to do, not 4: $(cat "$WINE_WORK/folder.out")"
show=$(theShow)
[ -n "$show" ] || fail "the run named no show: $(cat "$WINE_WORK/folder.out")"
unixShow="$cache/$(basename "$(dirname "${show//\\//}")")/show.DAT"
[ -f "$unixShow" ] || fail "the show $show is not in the cache"
before=$(stat -c %Y.%s "$unixShow")
note "the first run converts the three photos and leaves the text out"

sleep 1.1  # a show written again would have another time
folderTool || fail "the second run failed: $(cat "$WINE_WORK/folder.err")"
[ -z "$(toDo)" ] && [ "$(theShow)" = "$show" ] || fail "an unchanged folder was worked on: $(cat "$WINE_WORK/folder.out")"
[ "$(stat -c %Y.%s "$unixShow")" = "$before" ] || fail "an unchanged folder's show was written again"
note "an unchanged folder's show is used as it is"

# A photo added and one changed: those two alone; one removed: the show
# has the rest.
convert -size 64x48 xc:yellow "$photos/yellow.jpg" && convert -size 80x60 xc:black "$photos/red.jpg" &&
    rm "$photos/green.jpg" || fail "changing the folder failed"
folderTool || fail "the run after the changes failed: $(cat "$WINE_WORK/folder.err")"
[ "$(toDo)" = 2 ] || fail "after adding and changing a photo, $(toDo) files were converted"
"$VELLUMINE_SHOW" info --json "$unixShow" >"$WINE_WORK/info.json" || fail "the changed show does not read"
python3 - "$WINE_WORK/info.json" <<'PY' || fail "the changed show is not the folder's"
import json, sys
slides = json.load(open(sys.argv[1]))["slides"]
assert len(slides) == 3, slides
assert [s["media"]["complete"] for s in slides] == [True] * 3, slides
PY
note "an added and a changed photo alone are converted, a removed one leaves"

# The show cut, then removed: made again whole, every photo converted.
for damage in cut removed; do
    if [ "$damage" = cut ]; then
        truncate -s 2000 "$unixShow"
    else
        rm "$unixShow"
    fi
    folderTool || fail "the run after the show was $damage failed: $(cat "$WINE_WORK/folder.err")"
    [ "$(toDo)" = 3 ] || fail "a $damage show was trusted: $(toDo) files converted"
    "$VELLUMINE_SHOW" info "$unixShow" >"$WINE_WORK/info.out" 2>&1 && ! grep -q damaged "$WINE_WORK/info.out" ||
        fail "the show made again after it was $damage is not whole: $(cat "$WINE_WORK/info.out")"
done
note "a cut or removed show is made again, never trusted"

# The reader gone before the first line (it ends at once, long before Wine
# has started the tool): the tool stops, and the show before stays as it was.
convert -size 64x48 xc:white "$photos/white.jpg" || fail "making the white photo failed"
before=$(md5sum <"$unixShow")
(cd "$WINE_WORK" && wine vellumine-show.exe folder 'C:\photos' 'C:\cache' 2>stopped.err | true
    exit "${PIPESTATUS[0]}")
status=$?
[ "$status" = 3 ] || fail "a run without its reader ended with $status: $(cat "$WINE_WORK/stopped.err")"
[ "$(md5sum <"$unixShow")" = "$before" ] || fail "a stopped run changed the show"
[ -z "$(find "$cache" -name '*.DAT.*' -o -name 'index.json.*')" ] || fail "a stopped run left files: $(find "$cache")"
note "a run whose reader goes stops and leaves nothing half-made"

# The .scr on a folder of many photos: the words on black while it works.
# A key then ends it; nothing half-made stays in %LOCALAPPDATA%\Vellumine.
many="$WINEPREFIX/drive_c/many"
mkdir -p "$many"
convert -size 1600x1200 plasma:red-blue -quality 95 "$many/p000.png" || fail "making the big photo failed"
for i in $(seq -w 1 59); do cp "$many/p000.png" "$many/p0$i.png"; done
printf '[Screen Saver.Quillmoor]\r\nShow=C:\\many\r\n' >"$(wineWindowsDir)/control.ini"
rm -f "$(wineWindowsDir)/Vellumine.DAT"
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window while the folder is prepared"
sleep 1
wineScreenshot "$WINE_WORK/preparing.png"
# Light grey words, three times the font's size, in a band around the
# middle of the 1024x779 window; black all around.
read -r width height left top <<<"$(convert "$WINE_WORK/preparing.png" -crop 1024x779+0+0 +repage -fuzz 10% \
    -trim -format '%w %h %X %Y' info:)"
[ "$height" -le 39 ] && [ "$height" -ge 21 ] && [ "$width" -ge $((24 * 18 - 12)) ] &&
    [ "$width" -le $((27 * 18)) ] && [ $((top + height / 2)) -ge 370 ] && [ $((top + height / 2)) -le 410 ] &&
    [ $((left + width / 2)) -ge 500 ] && [ $((left + width / 2)) -le 524 ] ||
    fail "no words about the middle of the screen while preparing: ${width}x$height at $left,$top"
[ "$(convert "$WINE_WORK/preparing.png" -crop "${width}x$height+$left+$top" +repage -fuzz 8% -fill black \
    -opaque '#D0D0D0' -format '%[fx:maxima.r]' info:)" = 0 ] ||
    fail "the words while preparing are not light grey on black"
note "the words are on black while the folder is prepared"
# A key, then (in a run of its own) the system's close, while it works: the
# saver ends, and nothing half-made stays in %LOCALAPPDATA%\Vellumine.
for ending in key close; do
    if [ "$ending" = close ]; then
        wineStart /s
        wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window for the second preparation"
        sleep 1
        wineClose
        wineWaitExit 20 || fail "closing did not end the saver while the folder was prepared"
    else
        wineKeyUntilExit a 5 || fail "a key did not end the saver while the folder was prepared"
    fi
    # A tool that went on would finish its show: what is left is looked at
    # once every program of the prefix has ended.
    wineserver -w
    [ -z "$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Vellumine/*' \( -name '*.DAT.*' -o -name 'index.json.*' \))" ] ||
        fail "the preparation ended by $ending left files"
    [ -z "$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Vellumine/*' -name 'show.DAT')" ] ||
        fail "the preparation ended by $ending left a show"
done
note "a key or the system's close while the folder is prepared ends it with nothing half-made left"
