#!/usr/bin/env bash
# Full screen with a show that has a background sound, music and a slide
# sound, on a machine without an audio device (Wine loads no audio driver):
# the show wraps to its first slide several times, sending its sound and
# music commands each time, plays on silently, and a key press closes it with
# exit code 0 and no temporary file left.
. "$(dirname "$0")/harness.sh"
wineSetup "$1"

sounds=/usr/share/sounds/alsa
music=/usr/share/games/openttd/baseset/openmsx/chuggachugga.mid
for medium in "$sounds/Front_Center.wav" "$sounds/Front_Left.wav" "$music"; do
    [ -f "$medium" ] || skip "$medium is missing (scripts/setup)"
done
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f \
    >"$WINE_WORK/reg-audio.out" 2>"$WINE_WORK/reg-audio.err" || fail "switching the audio drivers off failed"
wineserver -w

# Two slides of 0.6 s each: the show starts from its first slide about every
# 1.3 s, and the second slide has a sound of its own.
fixture=$WINE_WORK/fixture
mkdir -p "$fixture"
convert -size 160x120 xc:'#3060c0' -quality 95 "$fixture/blue.jpg"
cp "$sounds/Front_Center.wav" "$fixture/background.wav"
cp "$sounds/Front_Left.wav" "$fixture/slide.wav"
cp "$music" "$fixture/music.mid"
cat >"$fixture/show.json" <<'EOF'
{
  "creator": "Wine check",
  "copyright": "none",
  "backgroundSound": "background.wav",
  "music": "music.mid",
  "slides": [
    {"media": "blue.jpg", "in": "None", "motion": "None", "out": "None",
     "inSeconds": 0.2, "holdSeconds": 0.2, "outSeconds": 0.2},
    {"media": "blue.jpg", "sound": "slide.wav", "in": "None", "motion": "None", "out": "None",
     "inSeconds": 0.2, "holdSeconds": 0.2, "outSeconds": 0.2}
  ]
}
EOF
winePackShow "$fixture/show.json"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"

# Wine's traces show the sounds and the MCI commands the saver sends.
WINEDEBUG=-all,trace+mci,trace+winmm wineStart /s
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "no saver window appeared"
[ -n "$(find "$temp" -name 'JUC*.wav')" ] || fail "no JUC .wav file in $temp while the show runs"
[ -n "$(find "$temp" -name 'JUC*.mid')" ] || fail "no JUC .mid file in $temp while the show runs"
sleep 5
wineHasWindow "Screen Saver" || fail "the saver window went away while the show played"

xdotool key a
wineWaitExit 20 || fail "a key press did not close the saver"
[ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT after the key press"
leftover=$(find "$temp" -name 'JUC*')
[ -z "$leftover" ] || fail "temporary files left behind: $leftover"

errors=$WINE_WORK/run-$WINE_RUNS.err
grep -q -i 'unhandled\|exception' "$errors" && fail "the saver faulted: $(grep -i -m 3 'unhandled\|exception' "$errors")"
opens=$(grep -c 'mciSendCommandA.*MCI_OPEN' "$errors")
closes=$(grep -c 'mciSendCommandA.*MCI_CLOSE' "$errors")
# At least the start and two wraps open the music; each is preceded by a
# close, and the stop closes once more. Every start of the first slide plays
# the background sound, the second slide its own, and the clean-up stops the
# sound last.
[ "$opens" -ge 3 ] || fail "the music was opened $opens times, expected at least 3 (see $errors)"
[ "$closes" -gt "$opens" ] || fail "the music was closed $closes times for $opens opens (see $errors)"
plays=$(grep -c 'MULTIMEDIA_PlaySound .*fdwSound=00020001' "$errors")
[ "$plays" -gt "$opens" ] || fail "$plays sounds were played for $opens starts of the first slide (see $errors)"
grep 'MULTIMEDIA_PlaySound' "$errors" | tail -n 1 | grep -q "pszSound='00000000'.*fdwSound=00000000" ||
    fail "the clean-up did not stop the sound last (see $errors)"
note "the show played silently through $opens starts of its first slide and closed cleanly"
