#!/usr/bin/env bash
# The Linux program with a show that has a background sound, music and a slide
# sound, in a window of its own on a private Xvfb, its audio going to SDL's
# disk driver: the sound and music are heard, and SIGTERM ends the show in
# order (the music closed, the sound stopped, every temporary file removed).
# Usage: program.sh VELLUMINE VELLUMINE-SHOW
set -u
program=$1
show_tool=$2
source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-sound-program.XXXXXX")
xvfb=""
saver=""
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null
    stopXServer
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/windows" "$work/temp"
ffmpeg -loglevel error -f lavfi -i color=c=0x3060c0:s=160x120 -frames:v 1 "$work/blue.jpg" ||
    fail "making the picture failed"
cat >"$work/show.json" <<EOF
{
  "creator": "Sound check",
  "copyright": "none",
  "backgroundSound": "/usr/share/sounds/alsa/Front_Center.wav",
  "music": "/usr/share/games/openttd/baseset/openmsx/chuggachugga.mid",
  "slides": [
    {"media": "blue.jpg", "inSeconds": 0.3, "holdSeconds": 0.3, "outSeconds": 0.3},
    {"media": "blue.jpg", "sound": "/usr/share/sounds/alsa/Front_Left.wav",
     "inSeconds": 0.3, "holdSeconds": 0.3, "outSeconds": 0.3}
  ]
}
EOF
"$show_tool" pack "$work/show.json" -o "$work/windows/Vellumine.DAT" >"$work/pack.out" 2>&1 ||
    fail "packing failed: $(cat "$work/pack.out")"

startXvfb "$work" 640x480 || fail "Xvfb did not start"

DISPLAY=$display VELLUMINE_WINDIR="$work/windows" TMPDIR="$work/temp" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" VELLUMINE_TRACE="$work/trace.json" \
    "$program" --window >"$work/run.out" 2>&1 &
saver=$!

# Three seconds of audio: two starts of the first slide and the slide sound.
for _ in $(seq 200); do
    [ "$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)" -ge $((3 * 44100 * 4)) ] && break
    kill -0 "$saver" 2>/dev/null || fail "the program ended by itself: $(cat "$work/run.out")"
    sleep 0.1
done
[ -n "$(find "$work/temp" -name 'JUC*.mid')" ] || fail "no temporary music file while the show plays"
kill -TERM "$saver"
wait "$saver"
status=$?
saver=""
[ "$status" -eq 143 ] || fail "the program ended with $status, not by SIGTERM (143)"

leftover=$(find "$work/temp" -mindepth 1)
[ -z "$leftover" ] || fail "temporary files left behind: $leftover"
grep -q '"command":"MCI_OPEN".*"result":0' "$work/trace.json" || fail "the music did not open"
tail -n 20 "$work/trace.json" | grep -q '"command":"MCI_CLOSE".*"result":0' || fail "the music was not closed at the end"
tail -n 20 "$work/trace.json" | grep -q '"event":"PlaySoundA","sound":null' || fail "the sound was not stopped at the end"

# Loud enough to be heard: ffmpeg reports the peak in dB below full scale.
peak=$(ffmpeg -hide_banner -f s16le -ar 44100 -ac 2 -i "$work/audio.raw" -af volumedetect -f null - 2>&1 |
    sed -n 's/.*max_volume: \(-\?[0-9.]*\) dB.*/\1/p')
[ -n "$peak" ] || fail "no audio was written"
awk -v peak="$peak" 'BEGIN { exit !(peak > -20) }' || fail "the audio peaks at $peak dB, nearly silent"
echo "the show was heard (peak $peak dB) and ended in order on SIGTERM"
