#!/usr/bin/env bash
# The 32-bit Windows build plays a show of 500 distinct photos of 8 megapixels
# under Wine: loaded as the saver loads it, every slide started, drawn and
# ended in turn over two rounds by programs/rounds.cpp on a clock of its own,
# and nothing is left in the temporary directory afterwards.
#
# The photos are large in pixels and small in bytes: one 3264 x 2448 colour
# JPEG with a gradient, written once, and 500 copies of it whose quantisation
# tables differ (the DC entries of the luminance and the chrominance tables),
# so that every payload has bytes of its own and decodes to other colours,
# at the full cost in rows and in decoding of a photo of that size.
set -euo pipefail
. "$(dirname "$0")/harness.sh"
rounds_exe=${VELLUMINE_WIN32_ROUNDS:?the path of rounds.exe}
[ -f "$rounds_exe" ] || missingScr "$rounds_exe"
command -v python3 >/dev/null || skip "python3 is not installed"
wineSetup "$1"

photos=$WINE_WORK/photos
mkdir "$photos"
convert -size 3264x2448 gradient:'#d04020-#2050c0' -swirl 120 -quality 60 -sampling-factor 2x2 "$photos/base.jpg" ||
    fail "the base photo could not be made"
python3 - "$photos" 500 <<'PY' >"$WINE_WORK/show.json" || fail "the photos could not be made"
import json, sys
folder, count = sys.argv[1], int(sys.argv[2])
data = bytearray(open(folder + "/base.jpg", "rb").read())
# The first entry of each 8-bit table of every DQT segment: (offset, table id).
entries, at = [], 2
while at + 4 <= len(data) and data[at] == 0xFF and data[at + 1] not in (0xDA, 0xD9):
    length = data[at + 2] << 8 | data[at + 3]
    if data[at + 1] == 0xDB:
        t = at + 4
        while t < at + 2 + length:
            precision, table = data[t] >> 4, data[t] & 15
            if precision == 0:
                entries.append((t + 1, table))
            t += 1 + 64 * (precision + 1)
    at += 2 + length
tables = {table for _, table in entries}
assert 0 in tables and 1 in tables, "the base photo has no luminance and chrominance tables"
slides = []
for i in range(count):
    photo = bytearray(data)
    for offset, table in entries:
        photo[offset] = 4 + (i % 25) if table == 0 else 4 + (i // 25) % 20
    path = "%s/photo-%03d.jpg" % (folder, i)
    open(path, "wb").write(photo)
    slides.append({"media": path, "in": "None", "inSeconds": 0, "motion": "None", "holdSeconds": 1,
                   "out": "None", "outSeconds": 0})
json.dump({"creator": "rounds", "copyright": "", "slides": slides}, sys.stdout)
PY
[ "$(sha256sum "$photos"/photo-*.jpg | awk '{ print $1 }' | sort -u | wc -l)" -eq 500 ] ||
    fail "the 500 photos are not all different"
winePackShow "$WINE_WORK/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

cp "$rounds_exe" "$WINE_WORK/rounds.exe"
start=$(date +%s)
(cd "$WINE_WORK" && wine rounds.exe 'C:\windows\Vellumine.DAT' 2 >rounds.out 2>rounds.err) || {
    cat "$WINE_WORK/rounds.out" >&2
    fail "rounds.exe failed (exit $?)"
}
note "$(tr -d '\r' <"$WINE_WORK/rounds.out" | tr '\n' ';') in $(($(date +%s) - start)) s"
grep -q "^1000 of 1000 slide starts shown in turn" <(tr -d '\r' <"$WINE_WORK/rounds.out") ||
    fail "not every slide was shown in turn: $(cat "$WINE_WORK/rounds.out")"
left=$(find "$temp" -iname 'JUC*' | wc -l)
[ "$left" -eq 0 ] || fail "$left JUC files are left in the temporary directory"
echo "PASS: 500 photos of 8 MP, two rounds, every slide shown in turn, nothing left in TMP"
