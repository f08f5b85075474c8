#!/usr/bin/env bash
# Derives the decoder tests' pictures from the photos Debian's mate-backgrounds
# package installs (scripts/setup), and has the JPEG library's own djpeg decode
# each of them to the 236-colour BMP the decoder must reproduce.
# Usage: make_media.sh OUTPUT_DIR TWELVE_BIT_SAMPLE
set -euo pipefail

out=$1
twelve=$2
photos=/usr/share/backgrounds/mate
mkdir -p "$out"
cd "$out"

for file in abstract/Elephants.jpg desktop/GreenTraditional.jpg nature/Storm.jpg nature/Garden.jpg nature/FreshFlower.jpg \
    nature/GreenMeadow.jpg; do
    [ -f "$photos/$file" ] || { echo "missing $photos/$file: run scripts/setup" >&2; exit 1; }
done

# Real photos as they come: 4:4:4 baseline; 4:2:2 baseline with EXIF;
# 4:2:0 baseline; 4:2:0 progressive 1600x1203; progressive 1280x1024;
# 4:4:4 progressive.
cp "$photos/desktop/GreenTraditional.jpg" baseline444.jpg
cp "$photos/nature/Storm.jpg" baseline422exif.jpg
cp "$photos/nature/Garden.jpg" baseline420.jpg
cp "$photos/nature/FreshFlower.jpg" progressive420odd.jpg
cp "$photos/nature/GreenMeadow.jpg" progressive420.jpg
cp "$photos/abstract/Elephants.jpg" progressive444photo.jpg

# Lossless variants of them.
jpegtran -restart 1 -outfile restart1row.jpg baseline422exif.jpg
jpegtran -restart 7B -outfile restart7blocks.jpg baseline420.jpg
jpegtran -progressive -outfile progressive444.jpg baseline444.jpg
jpegtran -arithmetic -outfile arithmetic.jpg baseline422exif.jpg
jpegtran -crop 101x75+0+0 -outfile crop101x75.jpg baseline420.jpg
jpegtran -crop 640x480+0+0 -outfile crop640x480.jpg baseline420.jpg
jpegtran -crop 333x217+40+24 -outfile crop333x217.jpg baseline444.jpg
jpegtran -grayscale -outfile greyscale.jpg baseline420.jpg
jpegtran -grayscale -crop 101x75+0+0 -outfile greyscale101x75.jpg baseline420.jpg

# Re-encoded: a CMYK picture (Adobe YCCK, as ImageMagick writes it), four
# flat colours (fewer than 236 chosen), a Windows bitmap named .jpg, and a
# truncated file.
convert progressive420odd.jpg -resize 640x480! -quality 95 cmyksource.jpg
convert cmyksource.jpg -colorspace CMYK -quality 95 ycck.jpg
convert -size 32x32 xc:'rgb(200,100,50)' xc:'rgb(20,140,220)' +append \
    \( -size 32x32 xc:'rgb(250,250,250)' xc:'rgb(10,10,10)' +append \) -append ppm:- |
    cjpeg -quality 100 -sample 1x1 -outfile fourcolours.jpg
convert crop101x75.jpg bmp3:bitmap.jpg
size=$(stat -c %s baseline422exif.jpg)
head -c $((size * 2 / 5)) baseline422exif.jpg >truncated.jpg

[ -f "$twelve" ] || { echo "missing $twelve: run scripts/setup" >&2; exit 1; }
cp "$twelve" twelvebit.jpg

for picture in baseline444 baseline422exif baseline420 progressive420odd progressive420 progressive444photo restart1row \
    restart7blocks progressive444 arithmetic crop101x75 crop640x480 crop333x217 greyscale greyscale101x75 \
    fourcolours truncated; do
    # Exit status 2 means warnings only (the truncated file).
    djpeg -colors 236 -dither fs -bmp -outfile "$picture.djpeg.bmp" "$picture.jpg" 2>/dev/null || [ $? -eq 2 ]
done
djpeg -bmp -outfile cmyksource.full.bmp cmyksource.jpg
# The library's own RGB output, unquantised, for the full-colour decode (grey
# pictures forced to RGB, as the decoder asks for them).
for picture in baseline444 baseline422exif progressive420odd crop101x75 crop333x217 greyscale101x75; do
    djpeg -rgb -bmp -outfile "$picture.rgb.bmp" "$picture.jpg"
done
touch stamp
