#!/usr/bin/env bash
# Makes the converter tests' inputs with the tools scripts/setup installs
# (ImageMagick, libvips' tools, exiftool, ffmpeg): the same four-quadrant
# picture in every format, stored turned for each EXIF orientation, and short
# clips and sounds in many codecs and containers.
# Usage: make_fixtures.sh OUTPUT_DIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
for tool in convert vips exiftool ffmpeg; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done

# The upright picture, 64 x 48: red top left, green top right, blue bottom
# left, white bottom right.
convert -size 32x24 xc:red xc:lime +append \( -size 32x24 xc:blue xc:white +append \) -append quadrants.png

convert quadrants.png -quality 95 baseline.jpg
convert quadrants.png -quality 95 -interlace JPEG progressive.jpg
convert quadrants.png -colorspace Gray -quality 95 grey.jpg
vips icc_transform quadrants.png "srgb-profile.jpg[Q=95]" srgb
vips icc_transform quadrants.png "p3-profile.jpg[Q=95]" p3
convert quadrants.png -colorspace CMYK -quality 95 cmyk.jpg
convert quadrants.png png.png
convert quadrants.png -quality 100 webp.webp
convert quadrants.png tiff.tif
convert quadrants.png bmp.bmp
vips copy quadrants.png "heic.heic[Q=90]"
vips copy quadrants.png "avif.avif[Q=90,compression=av1]"

# Sixteen bits a sample with alpha: the left half opaque, the right half at
# half opacity, so that it comes out at half brightness on black.
convert quadrants.png -alpha set -channel A -fx "i < w/2 ? 1 : 0.5" +channel -depth 16 PNG64:alpha16.png

# An animated GIF: the quadrants, then a black frame.
convert -delay 20 quadrants.png -size 64x48 xc:black -loop 0 animated.gif

# The upright picture stored as each EXIF orientation would show it upright.
stored=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate -90" "-transverse" "-rotate 90")
for orientation in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2086
    convert quadrants.png ${stored[$orientation]} -quality 95 "orientation$orientation.jpg"
    exiftool -q -overwrite_original -n -Orientation="$orientation" "orientation$orientation.jpg"
done

# A large picture, for the size limit.
convert -size 800x600 xc:orange large.jpg

# Files that are not what they seem.
: >empty.jpg
# Noise made from a fixed seed, so that every build has the same fixtures.
# Cut off half way: a JPEG that would go in as it is, one that would be
# turned, and a PNG.
cut() { head -c "$(($(stat -c %s "$1") / 2))" "$1" >"$2"; }
convert -seed 1 -size 128x96 xc: +noise Random -quality 90 noise.jpg
cut noise.jpg truncated.jpg
cp noise.jpg noise-turned.jpg
exiftool -q -overwrite_original -n -Orientation=6 noise-turned.jpg
cut noise-turned.jpg truncated-turned.jpg
convert -seed 2 -size 128x96 xc: +noise Random noise.png
cut noise.png truncated.png
{ printf '\211PNG\r\n\032\n'; head -c 300 /dev/urandom; } >corrupt.png
echo "not a picture" >text.jpg

# Videos: a 2-second pattern that moves (testsrc2), with sound where the
# container takes it.
pattern=(-f lavfi -i testsrc2=size=160x120:rate=15:duration=2 -f lavfi -i sine=frequency=440:duration=2)
ffmpeg -nostdin -v error -y "${pattern[@]}" -c:v libx264 -pix_fmt yuv420p -c:a aac mp4.mp4
ffmpeg -nostdin -v error -y "${pattern[@]}" -c:v libx264 -pix_fmt yuv420p -c:a aac mov.mov
ffmpeg -nostdin -v error -y "${pattern[@]}" -c:v libx264 -pix_fmt yuv420p -c:a libvorbis mkv.mkv
ffmpeg -nostdin -v error -y "${pattern[@]}" -c:v libvpx -b:v 500k -c:a libopus webm.webm
ffmpeg -nostdin -v error -y "${pattern[@]}" -c:v mpeg4 -c:a pcm_s16le mpeg4.avi
ffmpeg -nostdin -v error -y "${pattern[@]}" -map 0:v -c:v msvideo1 msvideo1.avi
ffmpeg -nostdin -v error -y "${pattern[@]}" -map 0:v -c:v cinepak cinepak.avi
ffmpeg -nostdin -v error -y "${pattern[@]}" -map 0:v -c:v rawvideo -pix_fmt bgr24 raw.avi
# A full-HD clip whose colours turn, for the frame-size limit; a clip with
# square samples stored at half width (pixel aspect 2:1); a phone clip
# recorded turned.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=10:duration=1,hue=H=2*PI*t" -c:v libx264 \
    -pix_fmt yuv420p fullhd.mp4
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=80x120:rate=10:duration=1 -vf setsar=2/1 -c:v libx264 \
    -pix_fmt yuv420p wide-pixels.mp4
# One second at 60 frames a second.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=60:duration=1 -c:v libx264 -pix_fmt yuv420p \
    sixty.mp4
convert quadrants.png -rotate -90 quadrants-turned.png
ffmpeg -nostdin -v error -y -loop 1 -i quadrants-turned.png -t 1 -r 10 -c:v libx264 -pix_fmt yuv420p turned.mp4
exiftool -q -overwrite_original -Rotation=90 turned.mp4

# Sounds: one second of a tone in each coding.
tone=(-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1)
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a pcm_u8 pcm8.wav
ffmpeg -nostdin -v error -y "${tone[@]}" -ac 2 -c:a pcm_s16le pcm16.wav
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a adpcm_ms msadpcm.wav
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a adpcm_ima_wav imaadpcm.wav
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a pcm_f32le float.wav
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a pcm_s24le pcm24.wav
ffmpeg -nostdin -v error -y "${tone[@]}" -ac 6 -c:a pcm_s16le surround.wav
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a libmp3lame mp3.mp3
# An MP3 with its cover picture, which FFmpeg shows as a video stream.
ffmpeg -nostdin -v error -y -i mp3.mp3 -i quadrants.png -map 0 -map 1 -c:a copy -c:v mjpeg \
    -disposition:v attached_pic covered.mp3
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a libvorbis ogg.ogg
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a flac flac.flac
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a libopus opus.opus
ffmpeg -nostdin -v error -y "${tone[@]}" -c:a aac m4a.m4a
ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=96000:duration=1 -c:a flac hirate.flac

# Files that only name or describe other files, which must never bring
# those into a show: an HLS playlist and a concat list naming a local video,
# and text that FFmpeg would show as "ASCII art" video.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p \
    -f mpegts secret.ts
printf '#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile://%s/secret.ts\n#EXT-X-ENDLIST\n' "$PWD" >playlist.m3u8
printf 'ffconcat version 1.0\nfile %s/secret.ts\n' "$PWD" >list.ffconcat
printf 'Notes for the show\nThe photos are from the trip.\n' >notes.txt
printf 'README of the pictures\n  ------\n  (c) someone\n' >readme.nfo

# Beyond the converters' limits, each in a few kilobytes: 21 frames whose
# last comes an hour after the others; the same with its length in the
# header set to 2 s (so only the frames' timestamps tell); frames 8208
# pixels wide; a picture whose header says 20000x20000; 3601 s of sound.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=10 -vf "setpts='if(eq(N\,20)\,3600/TB\,PTS)'" \
    -fps_mode passthrough -c:v libx264 -pix_fmt yuv420p -frames:v 21 hour-gap.mkv
cp hour-gap.mkv short-header.mkv
# The header's Duration element (ID 44 89, 8 bytes) becomes 2000.0 ms.
at=$(LC_ALL=C grep -m1 -obUaP '\x44\x89\x88' short-header.mkv | LC_ALL=C sed 's/:.*//')
printf '\x40\x9f\x40\x00\x00\x00\x00\x00' | dd of=short-header.mkv bs=1 seek=$((at + 3)) conv=notrunc status=none
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=8208x16:rate=10:duration=0.3 -c:v libx264 -pix_fmt yuv420p \
    wide-frames.mkv
cp baseline.jpg huge-header.jpg
# The start of frame's height and width (after FF C0, length and precision).
at=$(LC_ALL=C grep -m1 -obUaP '\xff\xc0' huge-header.jpg | LC_ALL=C sed 's/:.*//')
printf '\x4e\x20\x4e\x20' | dd of=huge-header.jpg bs=1 seek=$((at + 5)) conv=notrunc status=none
# A progressive JPEG whose header says 12000x12000: under the pixel limit,
# over what a progressive one may have (its start of frame is FF C2).
cp progressive.jpg huge-progressive.jpg
at=$(LC_ALL=C grep -m1 -obUaP '\xff\xc2' huge-progressive.jpg | LC_ALL=C sed 's/:.*//')
printf '\x2e\xe0\x2e\xe0' | dd of=huge-progressive.jpg bs=1 seek=$((at + 5)) conv=notrunc status=none
ffmpeg -nostdin -v error -y -f lavfi -i anullsrc=r=8000:cl=mono -t 3601 -c:a flac -frame_size 32768 over-hour.flac
# Just under an hour at 48 kHz in stereo: 691 MB once converted.
ffmpeg -nostdin -v error -y -f lavfi -i anullsrc=r=48000:cl=stereo -t 3599 -c:a flac -frame_size 32768 \
    under-hour.flac

# A minimal standard MIDI file: one track, one note.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\74\100\140\200\74\0\0\377\57\0' >tune.mid

touch stamp
