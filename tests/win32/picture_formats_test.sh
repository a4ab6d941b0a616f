#!/usr/bin/env bash
# Every kind of picture file a user brings, made here with ImageMagick from
# one reference picture, read by plughost (through scripts/plughost, as a
# user runs it) and written back as PNG with nothing changed (Flip
# cancelled). Each result is compared pixel for pixel with the file it came
# from as ImageMagick reads it, both as 8-bit sRGB: exactly for the lossless
# formats, within a stated tolerance for JPEG (two decoders round
# differently) and for 16-bit channels (cut to 8 bits). Kinds the system's
# Imaging Component cannot read must be refused with one line and exit 2,
# writing nothing.
# Prints one line per kind: its name, the outcome and the largest
# difference found.
#   picture_formats_test.sh [WORK FOLDER]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
plughost="$here/../../scripts/plughost"   # PLUGHOST_BIN may name the build
work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/picture-formats.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The reference: 61 x 43 (odd, so rows are padded in BMP), smooth ramps in
# red and green, a pattern in blue, and an alpha channel of its own.
im() { convert "$@" || { echo "cannot make a test picture: convert $*" >&2; exit 1; }; }
im -size 61x43 xc: -depth 8 -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i+2*j)%7)/7' \
  +channel -depth 8 rgb.png
im rgb.png \( +clone -fx '((i*3+j*5)%256)/255' \) -alpha off -compose CopyOpacity -composite -depth 8 rgba.png
im rgb.png -colors 16 -depth 8 rgb16colours.png
im rgba.png -channel A -threshold 50% +channel -colors 100 -depth 8 rgbabinary.png
im rgb.png -flop -depth 8 second-frame.png

# kind | how it is made | largest difference allowed (of 255), or "refused" |
# the picture to compare with, where it is not the file as ImageMagick reads it
table=(
  "PNG 8-bit RGB|rgb.png PNG24:x.png|0"
  "PNG 8-bit RGBA|rgba.png PNG32:x.png|0"
  "PNG 16-bit RGB|rgb.png -depth 16 PNG48:x.png|1"
  "PNG 16-bit RGBA|rgba.png -depth 16 PNG64:x.png|1"
  "PNG grey 8-bit|rgb.png -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 x.png|0"
  "PNG grey 16-bit|rgb.png -colorspace Gray -define png:color-type=0 -define png:bit-depth=16 x.png|1"
  "PNG grey 1-bit|rgb.png -colorspace Gray -monochrome -define png:color-type=0 -define png:bit-depth=1 x.png|0"
  "PNG grey with alpha|rgba.png -colorspace Gray -define png:color-type=4 x.png|0"
  "PNG palette 4-bit|rgb16colours.png PNG8:x.png|0"
  "PNG palette 8-bit with transparency|rgbabinary.png PNG8:x.png|0"
  "PNG interlaced RGBA|rgba.png -interlace PNG PNG32:x.png|0"
  "JPEG baseline|rgb.png -quality 92 x.jpg|12"
  "JPEG baseline 4:4:4|rgb.png -quality 92 -sampling-factor 1x1 x.jpg|12"
  "JPEG progressive|rgb.png -quality 92 -interlace JPEG x.jpg|12"
  "JPEG grey|rgb.png -colorspace Gray -quality 92 x.jpg|12"
  "JPEG CMYK|rgb.png -colorspace CMYK -quality 92 x.jpg|12"
  "TIFF RGB uncompressed|rgb.png -compress None x.tif|0"
  "TIFF RGBA|rgba.png -compress None x.tif|0"
  "TIFF LZW|rgb.png -compress LZW x.tif|0"
  "TIFF Deflate|rgba.png -compress Zip x.tif|0"
  "TIFF PackBits|rgb.png -compress RLE x.tif|0"
  "TIFF big-endian|rgb.png -endian MSB -compress LZW x.tif|0"
  "TIFF tiled|rgb.png -define tiff:tile-geometry=16x16 x.tif|0"
  "TIFF grey|rgb.png -colorspace Gray -compress LZW x.tif|0"
  "TIFF palette|rgb16colours.png -type Palette x.tif|0"
  "TIFF 16-bit RGB|rgb.png -depth 16 -compress Zip x.tif|1"
  "TIFF JPEG-compressed|rgb.png -compress JPEG -quality 92 x.tif|12"
  "GIF|rgb.png -colors 200 x.gif|0"
  "GIF with transparency|rgbabinary.png x.gif|0"
  "GIF interlaced|rgb.png -colors 200 -interlace GIF x.gif|0"
  "GIF animated (first frame)|rgb.png second-frame.png -colors 200 x.gif|0"
  "BMP 1-bit palette|rgb.png -colors 2 -type Palette BMP3:x.bmp|0"
  "BMP 4-bit palette|rgb16colours.png -type Palette -define bmp:format=bmp3 BMP3:x.bmp|0"
  "BMP 8-bit palette|rgb.png -colors 200 -type Palette BMP3:x.bmp|0"
  "BMP 8-bit RLE|rgb.png -colors 200 -type Palette -compress RLE BMP3:x.bmp|0"
  "BMP 16-bit 5-6-5 bit fields|rgb.png -define bmp:subtype=RGB565 BMP:x.bmp|0"
  "BMP 16-bit 5-5-5|rgb.png -define bmp:subtype=RGB555 BMP:x.bmp|0"
  # ImageMagick reads the alpha of its own 1-5-5-5 file wrongly: the colours
  # are compared with the picture it was made from, cut to 5 bits.
  "BMP 16-bit 1-5-5-5 with alpha|rgbabinary.png -define bmp:subtype=ARGB1555 BMP:x.bmp|8|rgbabinary.png"
  "BMP 24-bit|rgb.png -type TrueColor BMP3:x.bmp|0"
  "BMP 32-bit v5, alpha mask|rgba.png BMP:x.bmp|0"
  "BMP 32-bit v4|rgba.png -define bmp:format=bmp4 BMP:x.bmp|0"
  "BMP 32-bit v3, fourth byte|rgba.png BMP3:x.bmp|0"
  "BMP OS/2 v1 8-bit palette|rgb.png -colors 200 -type Palette BMP2:x.bmp|0"
  "BMP OS/2 v1 24-bit|rgb.png -type TrueColor BMP2:x.bmp|0"
)

failures=0
for row in "${table[@]}"; do
  IFS='|' read -r kind recipe allowed expected <<<"$row"
  rm -f x.* out.png ref.png got.png
  # shellcheck disable=SC2086
  im $recipe
  input=$(ls x.*)
  said=$(timeout 120 "$plughost" run flip "$input" out.png --dialog cancel 2>&1)
  status=$?
  if [ "$allowed" = refused ]; then
    lines=$(grep -c . <<<"$said")
    if [ $status = 2 ] && [ ! -e out.png ] && [ "$lines" = 1 ]; then
      echo "$kind | refused as expected | ${said#*"$input: "}"
    elif [ $status = 0 ]; then
      echo "$kind | read, though it was expected to be refused (update the table)"
      failures=$((failures + 1))
    else
      echo "$kind | FAILED: exit $status, output written: $([ -e out.png ] && echo yes || echo no): $said"
      failures=$((failures + 1))
    fi
    continue
  fi
  if [ $status != 0 ] || [ ! -e out.png ]; then
    echo "$kind | FAILED: exit $status: $said"
    failures=$((failures + 1))
    continue
  fi
  size_in=$(identify -format '%wx%h' "$input[0]")
  size_out=$(identify -format '%wx%h' out.png)
  # Both sides as 8-bit sRGB with alpha first, so that every version of
  # ImageMagick compares the same thing: the colours a reader should give,
  # not the channels as stored (CMYK, grey, 5-bit fields, 16 bits).
  im "${expected:-$input[0]}" -colorspace sRGB -depth 8 PNG32:ref.png
  im out.png -colorspace sRGB -depth 8 PNG32:got.png
  # The largest difference of any channel, alpha included, in 0..255;
  # anything compare says that is not a number is a failure, not a zero.
  said=$(compare -metric PAE ref.png got.png null: 2>&1)
  peak=$(sed -nE 's/^[0-9.e+-]+ \(([0-9.e+-]+)\)$/\1/p' <<<"$said")
  if [ "$size_in" != "$size_out" ]; then
    echo "$kind | FAILED: $size_out, not $size_in"
    failures=$((failures + 1))
    continue
  fi
  if [ -z "$peak" ] || [ "$(grep -c . <<<"$said")" != 1 ]; then
    echo "$kind | FAILED: compare gave no difference: $said"
    failures=$((failures + 1))
    continue
  fi
  peak255=$(awk -v p="$peak" 'BEGIN { printf "%.1f", p * 255 }')
  if awk -v p="$peak255" -v a="$allowed" 'BEGIN { exit !(p <= a + 0.05) }'; then
    echo "$kind | read | largest difference $peak255 (allowed $allowed)"
  else
    echo "$kind | FAILED: largest difference $peak255, allowed $allowed"
    failures=$((failures + 1))
  fi
done
echo "$failures kinds failed"
[ $failures = 0 ]
