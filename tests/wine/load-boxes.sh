#!/usr/bin/env bash
# A show with photos larger than the saver may hold: each is refused with an
# "Unable to allocate ..." box ("error") while the show loads inside the
# window's creation. Answered one by one, the boxes leave the show to play
# what fitted; the window closed while a box is up (as the system does at
# log-off) ends the saver at once, with no box after it. Either way no
# temporary file stays behind.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

# Three small photos, then twelve whose headers declare 40000x40000 pixels,
# 1.6 GB of rows each: more than a picture may take. The tool refuses to pack
# such a picture, so the show is packed with small ones in their place and
# their headers are then changed where they lie in the show file (a picture's
# bytes are held as they are). Each photo is made different in its bytes by a
# tail after its end, so that none is taken for a repeat of another; the
# decoder reads no tail.
fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert -size 64x48 xc:'#808080' -quality 90 "$fixture/small.jpg"
convert -size 48x40 xc:'#808080' -quality 90 "$fixture/huge.jpg"
{
    printf '{"slides": ['
    for i in $(seq 15); do
        base=small
        [ "$i" -gt 3 ] && base=huge
        { cat "$fixture/$base.jpg"; printf 'photo %04d' "$i"; } >"$fixture/photo$i.jpg"
        [ "$i" -gt 1 ] && printf ','
        printf '{"media": "photo%d.jpg", "in": "None", "motion": "None", "out": "None",' "$i"
        printf ' "inSeconds": 0.5, "holdSeconds": 1, "outSeconds": 0.5, "placement": 5}\n'
    done
    printf ']}\n'
} >"$fixture/show.json"
winePackShow "$fixture/show.json"
python3 - "$(wineWindowsDir)/Vellumine.DAT" "$fixture/huge.jpg" <<'PY' || fail "the large photos' headers were not found in the show"
import sys
show, photo = sys.argv[1], sys.argv[2]
data = bytearray(open(show, "rb").read())
# The photo's baseline frame header: marker, length, precision, height 40,
# width 48; the same bytes with 40000 and 40000.
picture = open(photo, "rb").read()
at = picture.index(b"\xff\xc0")
old = picture[at:at + 9]
new = old[:5] + (40000).to_bytes(2, "big") + (40000).to_bytes(2, "big")
count = data.count(old)
if count != 12:
    sys.exit(f"found {count} frame headers of 48x40 in the show, not 12")
open(show, "wb").write(data.replace(old, new))
PY
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

# Waits up to 60 s for the next box; prints its id.
nextBox() { wineWaitWindow error 60; }

leftover() {
    local files
    files=$(find "$temp" -name 'JUC*' | wc -l)
    [ "$files" -eq 0 ] || fail "$1: $files temporary files left behind ($(du -sh "$temp" | cut -f1))"
}

# 1. Every box answered: the show plays, and a pointer move ends it.
wineStart /s
box=$(nextBox) || fail "no \"Unable to allocate\" box appeared"
answered=0
while [ -n "$box" ]; do
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    answered=$((answered + 1))
    # Wine gives a key to whichever window has the focus: the next press
    # waits until this box has surely gone, so that none reaches the saver.
    sleep 0.5
    box=""
    for _ in $(seq 50); do
        box=$(xdotool search --onlyvisible --name '^error$' 2>/dev/null | head -n 1)
        [ -n "$box" ] && break
        wineHasWindow "Screen Saver" && break
        kill -0 "$WINE_PID" 2>/dev/null || break
        sleep 0.2
    done
done
note "$answered boxes answered"
[ "$answered" -eq 12 ] || fail "$answered boxes came before the load ended, not one for each of the 12 large photos"
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "the show did not play after its boxes were answered"
sleep 1
wineHasWindow "Screen Saver" || fail "the saver ended by itself after its boxes"
xdotool mousemove 100 100
wineWaitExit 20 || wineKeyUntilExit a 5 || fail "the saver did not end on input"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the boxes were answered"
leftover "boxes answered"
note "with its boxes answered the show played, and ended leaving nothing"

# 2. The window closed while the first box is up: the saver ends, no box
# follows, nothing is left.
xdotool mousemove 512 384
sleep 0.5
wineStart /s
nextBox >/dev/null || fail "no \"Unable to allocate\" box appeared at the second start"
wineClose
for _ in $(seq 100); do
    kill -0 "$WINE_PID" 2>/dev/null || break
    # A box that still comes is answered, and counted against the saver.
    if box=$(xdotool search --onlyvisible --name '^error$' 2>/dev/null | head -n 1) && [ -n "$box" ]; then
        late=$((${late:-0} + 1))
        xdotool key --window "$box" Return
    fi
    sleep 0.2
done
wineWaitExit 20 || fail "the saver still runs after its window was closed during a box"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the close"
[ "${late:-0}" -le 1 ] || fail "${late} boxes came after the window was closed"
leftover "closed during a box"
note "closed during a box, the saver ended leaving nothing"
