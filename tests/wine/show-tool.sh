#!/usr/bin/env bash
# vellumine-show.exe under Wine: `new` writes the manifest of a folder of
# JPEGs (one turned by its EXIF orientation 6) and an AVI, and `pack` makes
# the show of that manifest and of the folder itself (with a PNG too). The show the manifest
# packs plays in the .scr with the turned photo upright; the folder's show
# holds the slides, effects and times of the Linux tool's show of the same
# folder. A format the Windows tool does not take is named with its message:
# left out of a folder's show, refused in a manifest; a clip's PCM sound
# track is the slide's sound, byte for byte as the Linux tool makes it, and a
# compressed one is named as the Linux tool's. The .scr with Show naming a folder has the tool
# pack it and plays it.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"
tool=${VELLUMINE_WIN32_SHOW:?the path of vellumine-show.exe}
[ -f "$tool" ] || missingScr "$tool"
for program in ffmpeg exiftool python3; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/setup)"
done
cp "$tool" "$WINE_WORK/vellumine-show.exe"  # beside the .scr, which finds it there

# Runs vellumine-show.exe in the work directory; its output goes to tool.out.
showTool() {
    (cd "$WINE_WORK" && wine vellumine-show.exe "$@" >tool.out 2>&1)
}

# The photo as stored: 320x240, red above blue; orientation 6 says it is
# seen turned a quarter clockwise, 240x320 with blue on the left, red on the
# right. Both sides are multiples of 16, so a lossless turn keeps every pixel.
photos="$WINEPREFIX/drive_c/photos"
mkdir -p "$photos"
ffmpeg -nostdin -v error -f lavfi -i color=c=red:s=320x120 -f lavfi -i color=c=blue:s=320x120 \
    -filter_complex vstack -frames:v 1 -q:v 2 "$photos/a-turned.jpg" || fail "making the photo failed"
exiftool -q -overwrite_original -n -Orientation=6 "$photos/a-turned.jpg" || fail "exiftool failed"
ffmpeg -nostdin -v error -f lavfi -i color=c=0x20C040:s=320x240 -frames:v 1 "$photos/b-green.jpg" ||
    fail "making the second photo failed"
ffmpeg -nostdin -v error -f lavfi -i color=c=0x2040E0:s=160x120:r=10:d=2 -c:v cinepak "$photos/c-clip.avi" ||
    fail "making the clip failed"

showTool new 'C:\photos' -o 'C:\photos\manifest.json' || fail "new failed: $(cat "$WINE_WORK/tool.out")"
python3 - "$photos/manifest.json" <<'PY' || fail "the manifest is not the folder's: $(cat "$photos/manifest.json")"
import json, sys
slides = json.load(open(sys.argv[1]))["slides"]
assert [s["media"] for s in slides] == ["a-turned.jpg", "b-green.jpg", "c-clip.avi"], slides
assert slides[2]["holdSeconds"] == 2, slides[2]
PY
note "new wrote the folder's manifest, the clip held for its 2 s"

# Pairs and captions are the Linux tool's: refused by name, and not in --help.
for option in --pair-portraits "--caption {date}"; do
    # shellcheck disable=SC2086 # the option and its value are two words
    showTool new 'C:\photos' $option -o 'C:\other.json' && fail "the Windows tool took $option"
    grep -q -- "${option%% *} is for vellumine-show on Linux" "$WINE_WORK/tool.out" ||
        fail "$option was not refused for the Linux tool: $(cat "$WINE_WORK/tool.out")"
done
# So is the layout for a screen: its options refused, a manifest's layout
# named as the Linux tool's when its photos go in as they are.
for option in "--screen 1280x720" "--room 20%" "--max-upscale 2" "--fill blur"; do
    # shellcheck disable=SC2086 # the option and its value are two words
    showTool new 'C:\photos' $option -o 'C:\other.json' && fail "the Windows tool took $option"
    grep -q -- "${option%% *} is for vellumine-show on Linux, which lays photos out" "$WINE_WORK/tool.out" ||
        fail "$option was not refused for the Linux tool: $(cat "$WINE_WORK/tool.out")"
done
[ ! -e "$WINEPREFIX/drive_c/other.json" ] || fail "a refused new wrote its manifest"
showTool new --help || fail "new --help failed: $(cat "$WINE_WORK/tool.out")"
! grep -q -e --pair-portraits -e --caption -e --screen -e --room -e --max-upscale -e --fill "$WINE_WORK/tool.out" ||
    fail "the Windows tool's help lists pairs, captions or the layout: $(cat "$WINE_WORK/tool.out")"
note "pairs, captions and the layout are refused for the Linux tool, and not in the Windows tool's help"

# The turned photo held still long enough to look at, then packed from the
# manifest into the Windows directory's show.
python3 - "$photos/manifest.json" <<'PY'
import json, sys
manifest = json.load(open(sys.argv[1]))
manifest["slides"][0].update({"in": "None", "motion": "None", "out": "None", "inSeconds": 0.1,
                              "holdSeconds": 30, "outSeconds": 0.1, "placement": 5})
json.dump(manifest, open(sys.argv[1], "w"))
PY
showTool pack 'C:\photos\manifest.json' -o 'C:\windows\Vellumine.DAT' ||
    fail "pack of the manifest failed: $(cat "$WINE_WORK/tool.out")"
grep -q 'a-turned.jpg: turned upright losslessly' "$WINE_WORK/tool.out" ||
    fail "pack did not say it turned the photo: $(cat "$WINE_WORK/tool.out")"
grep -q "the manifest's layout is for vellumine-show on Linux" "$WINE_WORK/tool.out" ||
    fail "pack did not say the manifest's layout is the Linux tool's: $(cat "$WINE_WORK/tool.out")"
wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window for the packed show"
started=$(($(date +%s%N) / 1000000))
wineWaitUntil "$started" 2500
wineScreenshot "$WINE_WORK/turned.png"
# Upright, the photo stands 240 wide and 320 high around the screen's centre
# (512,389): blue left of the middle and red right of it, top to bottom, and
# black where the photo lying down would reach.
for spot in "452 269 0,0,255" "452 509 0,0,255" "572 269 255,0,0" "572 509 255,0,0" "372 389 0,0,0" \
    "652 389 0,0,0"; do
    read -r x y colour <<<"$spot"
    wineCheckColour "$WINE_WORK/turned.png" "$x" "$y" "$colour" "the turned photo"
done
note "the .scr plays the show with the turned photo upright"
xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"

# The folder packed at once, now with a PNG whose right half is transparent,
# beside the Linux tool's show of the same folder: the same slides with the
# same effects and times, the PNG a JPEG flattened onto black.
rm "$photos/manifest.json"
convert -size 64x48 xc:none -fill '#20C040' -draw 'rectangle 0,0 31,47' "$photos/e-half.png" ||
    fail "making the PNG failed"
showTool pack 'C:\photos' -o 'C:\windows-show.DAT' || fail "pack of the folder failed: $(cat "$WINE_WORK/tool.out")"
"${VELLUMINE_SHOW:?the path of vellumine-show}" pack "$photos" -o "$WINE_WORK/linux-show.DAT" \
    >"$WINE_WORK/linux.out" 2>&1 || fail "the Linux tool's pack failed: $(cat "$WINE_WORK/linux.out")"
for show in windows linux; do
    file="$WINE_WORK/linux-show.DAT"
    [ "$show" = windows ] && file="$WINEPREFIX/drive_c/windows-show.DAT"
    "$VELLUMINE_SHOW" extract "$file" "$WINE_WORK/$show" >"$WINE_WORK/extract.out" 2>&1 ||
        fail "the $show show does not extract: $(cat "$WINE_WORK/extract.out")"
done
python3 - "$WINE_WORK/windows/manifest.json" "$WINE_WORK/linux/manifest.json" <<'PY' ||
import json, sys
windows, linux = (json.load(open(path)) for path in sys.argv[1:])
strip = lambda m: [{k: v for k, v in s.items() if k != "media"} for s in m["slides"]]
assert strip(windows) == strip(linux), (windows, linux)
assert len(windows["slides"]) == 4, windows
PY
    fail "the Windows tool's show of the folder differs from the Linux tool's"
media() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["slides"][int(sys.argv[2])]["media"])' \
    "$WINE_WORK/windows/manifest.json" "$1"; }
cmp -s "$photos/c-clip.avi" "$WINE_WORK/windows/$(media 2)" || fail "the clip is not in the Windows tool's show as it is"
png=$WINE_WORK/windows/$(media 3)
[ "$(head -c 3 "$png" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "the PNG is not a JPEG in the show"
wineCheckColour "$png" 16 24 32,192,64 "the PNG's opaque half"
wineCheckColour "$png" 48 24 0,0,0 "the PNG's transparent half"
grep -q 'e-half.png: PNG picture converted to a baseline JPEG (64x48; transparency flattened onto black)' \
    "$WINE_WORK/tool.out" || fail "pack did not say it converted the PNG: $(cat "$WINE_WORK/tool.out")"
note "pack of the folder gives the Linux tool's slides, the clip as it is, the PNG flattened"

# A GIF: left out of a folder's show with the reason, refused in a manifest.
ffmpeg -nostdin -v error -f lavfi -i color=c=white:s=64x48 -frames:v 1 "$photos/d-other.gif" ||
    fail "making the GIF failed"
showTool pack 'C:\photos' -o 'C:\gif-show.DAT' || fail "pack of the folder with a GIF failed: $(cat "$WINE_WORK/tool.out")"
grep -q 'left out .*d-other.gif: it is a GIF picture; .*vellumine-show on Linux' "$WINE_WORK/tool.out" ||
    fail "the GIF left out was not said so: $(cat "$WINE_WORK/tool.out")"
printf '{"slides": [{"media": "d-other.gif"}]}' >"$photos/gif.json"
showTool pack 'C:\photos\gif.json' -o 'C:\gif-manifest.DAT' && fail "pack took a GIF it cannot convert"
grep -q 'd-other.gif is a GIF picture; .*vellumine-show on Linux' "$WINE_WORK/tool.out" ||
    fail "the refused GIF was not named: $(cat "$WINE_WORK/tool.out")"
[ ! -e "$WINEPREFIX/drive_c/gif-manifest.DAT" ] || fail "a refused show was written"
[ -z "$(find "$WINEPREFIX/drive_c" -maxdepth 1 -name 'gif-manifest.DAT.*')" ] || fail "a temporary file was left"
note "a GIF is named as needing the Linux tool"

# Clips with a PCM sound track (16-bit mono; 8-bit stereo at 22 kHz; 16-bit
# mono in a clip whose video stream's header says it starts a frame, 0.1 s,
# in): each track becomes the slide's own sound lined up with the first
# frame, and the show is the Linux tool's show of the same manifest, byte for
# byte. A clip
# whose sound is compressed (MS ADPCM) is packed without it, with a message
# that names it and the Linux tool; --strict refuses that folder.
mkdir -p "$WINEPREFIX/drive_c/voiced" "$WINEPREFIX/drive_c/adpcm"
voiced="$WINEPREFIX/drive_c/voiced"
ffmpeg -nostdin -v error -f lavfi -i color=c=red:s=160x120:r=10:d=1 -f lavfi -i sine=d=1 -c:v cinepak \
    -c:a pcm_s16le "$voiced/a-mono.avi" || fail "making the clip with 16-bit sound failed"
ffmpeg -nostdin -v error -f lavfi -i color=c=blue:s=160x120:r=10:d=1 -f lavfi -i sine=d=1:sample_rate=22050 -ac 2 \
    -c:v cinepak -c:a pcm_u8 "$voiced/b-stereo.avi" || fail "making the clip with 8-bit sound failed"
ffmpeg -nostdin -v error -f lavfi -i color=c=white:s=160x120:r=10:d=1 -f lavfi -i sine=d=1 -c:v cinepak \
    -c:a pcm_s16le "$voiced/c-late.avi" || fail "making the clip whose video starts late failed"
python3 - "$voiced/c-late.avi" <<'PY' || fail "patching the start of the clip's video failed"
import sys
path = sys.argv[1]
avi = bytearray(open(path, "rb").read())
at = avi.find(b"strh")
while avi[at + 8 : at + 12] != b"vids":
    at = avi.find(b"strh", at + 1)
avi[at + 8 + 28 : at + 8 + 32] = (1).to_bytes(4, "little")  # dwStart: one frame
open(path, "wb").write(avi)
PY
ffmpeg -nostdin -v error -f lavfi -i color=c=green:s=160x120:r=10:d=1 -f lavfi -i sine=d=1 -c:v cinepak \
    -c:a adpcm_ms "$WINEPREFIX/drive_c/adpcm/c-adpcm.avi" || fail "making the clip with ADPCM sound failed"
printf '{"slides": [{"media": "a-mono.avi", "in": "Zoom In", "inSeconds": 1.5}, {"media": "b-stereo.avi"}, %s]}' \
    '{"media": "c-late.avi"}' >"$voiced/voiced.json"
showTool pack 'C:\voiced\voiced.json' -o 'C:\voiced.DAT' ||
    fail "pack of clips with sound failed: $(cat "$WINE_WORK/tool.out")"
for clip in "a-mono.avi: its PCM signed 16-bit little-endian sound track becomes the slide's sound, a 16-bit PCM WAV (44100 Hz, mono)" \
    "b-stereo.avi: its PCM unsigned 8-bit sound track becomes the slide's sound, a 16-bit PCM WAV (22050 Hz, stereo)"; do
    grep -qF "$clip" "$WINE_WORK/tool.out" || fail "pack did not say \"$clip\": $(cat "$WINE_WORK/tool.out")"
done
"$VELLUMINE_SHOW" pack "$voiced/voiced.json" -o "$WINE_WORK/voiced-linux.DAT" >"$WINE_WORK/linux.out" 2>&1 ||
    fail "the Linux tool's pack of clips with sound failed: $(cat "$WINE_WORK/linux.out")"
cmp "$WINEPREFIX/drive_c/voiced.DAT" "$WINE_WORK/voiced-linux.DAT" ||
    fail "the Windows tool's show of clips with sound is not the Linux tool's"
"$VELLUMINE_SHOW" extract "$WINEPREFIX/drive_c/voiced.DAT" "$WINE_WORK/voiced" >"$WINE_WORK/extract.out" 2>&1 ||
    fail "the show of clips with sound does not extract: $(cat "$WINE_WORK/extract.out")"
python3 - "$WINE_WORK/voiced" <<'PY' || fail "the clips' sounds are not lined up with their first frames"
import json, os, sys, wave
folder = sys.argv[1]
slides = json.load(open(os.path.join(folder, "manifest.json")))["slides"]
for slide, rate, channels, late in ((slides[0], 44100, 1, 0), (slides[1], 22050, 2, 0), (slides[2], 44100, 1, 0.1)):
    sound = wave.open(os.path.join(folder, slide["sound"]))
    assert (sound.getframerate(), sound.getnchannels(), sound.getsampwidth()) == (rate, channels, 2), slide
    # Silent until the video starts after the in-transition, then the tone,
    # which in the late clip starts 0.1 s before its first frame.
    lead = round((slide["inSeconds"] - late) * rate)
    frames = sound.readframes(sound.getnframes())
    width = 2 * channels
    assert not any(frames[: lead * width]), (slide, "sound before the first frame")
    assert any(frames[lead * width : (lead + rate // 100) * width]), (slide, "no sound at the first frame")
PY
note "a clip's PCM sound track is the slide's sound, as the Linux tool makes it"

showTool pack 'C:\adpcm' -o 'C:\adpcm.DAT' || fail "pack of a clip with ADPCM sound failed: $(cat "$WINE_WORK/tool.out")"
grep -q 'warning: .*c-adpcm.avi has a sound track .*cannot decode; vellumine-show on Linux converts it.*; the slide has no sound' \
    "$WINE_WORK/tool.out" || fail "the ADPCM track left out was not said so: $(cat "$WINE_WORK/tool.out")"
"$VELLUMINE_SHOW" info --json "$WINEPREFIX/drive_c/adpcm.DAT" >"$WINE_WORK/adpcm.json" 2>&1 ||
    fail "the show of the ADPCM clip does not read: $(cat "$WINE_WORK/adpcm.json")"
python3 -c 'import json,sys; s=json.load(open(sys.argv[1]))["slides"]; assert len(s)==1 and s[0]["soundSize"]==0, s' \
    "$WINE_WORK/adpcm.json" || fail "the ADPCM clip is not a slide without sound"
showTool pack 'C:\adpcm' -o 'C:\adpcm-strict.DAT' --strict && fail "--strict packed a clip without its sound track"
grep -q 'could not keep its sound track, which --strict refuses' "$WINE_WORK/tool.out" ||
    fail "--strict did not say why: $(cat "$WINE_WORK/tool.out")"
[ -z "$(find "$WINEPREFIX/drive_c" -maxdepth 1 -name 'adpcm-strict.DAT*')" ] || fail "--strict left a file"
note "a compressed sound track is named as the Linux tool's, and --strict refuses it"

# The .scr with Show naming a folder: the tool beside it makes the folder's
# show in %LOCALAPPDATA%\Vellumine\, and the turned photo plays upright.
mkdir -p "$WINEPREFIX/drive_c/chosen"
cp "$photos/a-turned.jpg" "$WINEPREFIX/drive_c/chosen/"
rm -f "$(wineWindowsDir)/Vellumine.DAT"
printf '[Screen Saver.Quillmoor]\r\nShow=C:\\chosen\r\n' >"$(wineWindowsDir)/control.ini"
wineStart /s
wineWaitWindow "Screen Saver" 60 >/dev/null || fail "no saver window for the folder Show names"
started=$(($(date +%s%N) / 1000000))
wineWaitUntil "$started" 4000
wineHasWindow "Error" && fail "an error box came up for the folder Show names"
wineScreenshot "$WINE_WORK/folder.png"
# The slide's placement is the folder show's own: wherever the photo stands,
# it stands upright (about 240 wide, 320 high; a slide on its way may stand
# a little smaller), blue on its left and red on its right.
read -r width height left top <<<"$(convert "$WINE_WORK/folder.png" -fuzz 10% -trim -format '%w %h %X %Y' info:)"
[ "$width" -ge 200 ] && [ "$width" -le 240 ] && [ $((height * 3)) -ge $((width * 4 - 12)) ] &&
    [ $((height * 3)) -le $((width * 4 + 12)) ] || fail "the folder's turned photo stands ${width}x$height on the screen"
wineCheckColour "$WINE_WORK/folder.png" $((left + width / 4)) $((top + height / 2)) 0,0,255 "the folder's turned photo"
wineCheckColour "$WINE_WORK/folder.png" $((left + width * 3 / 4)) $((top + height / 2)) 255,0,0 \
    "the folder's turned photo"
[ -n "$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Vellumine/*/show.DAT')" ] ||
    fail "the folder's show is not in %LOCALAPPDATA%\\Vellumine"
xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"
note "the .scr plays the folder Show names, packed by the tool beside it"
