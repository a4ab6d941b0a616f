#!/usr/bin/env bash
# Every kind of picture file a user brings, made here with ImageMagick from
# one reference picture, read by plughost (through scripts/plughost, as a
# user runs it) and written back as PNG with nothing changed (Flip
# cancelled). Each result is compared pixel for pixel with the file it came
# from as ImageMagick reads it, both as 8-bit sRGB: exactly for the lossless
# formats, within a stated tolerance for JPEG (two decoders round
# differently) and for 16-bit channels (cut to 8 bits). Files made broken
# on purpose, and kinds that are not read, must be refused with one line
# naming the reason and exit 2, writing nothing. A picture whose file has no
# alpha must come out as a PNG without alpha.
# Prints one line per kind: its name, the outcome and the largest
# difference found.
#   picture_formats_test.sh [WORK FOLDER]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" picture-formats "${1:-}"

# The reference: 61 x 43 (odd, so rows are padded in BMP), with and without
# alpha.
reference_pictures 61 43
im rgb.png -colors 16 -depth 8 rgb16colours.png
im rgba.png -channel A -threshold 50% +channel -colors 100 -depth 8 rgbabinary.png
im rgb.png -flop -depth 8 second-frame.png

# Files no ImageMagick option makes: each writes x.<ext>, and where the
# picture to compare with is not x as ImageMagick reads it, expected.png.
edit() { python3 - "$@" || { echo "cannot make a test picture: python3 $*" >&2; exit 1; }; }
gif_without_colour_table() {
  im rgb.png -colors 4 -depth 8 four.gif
  # The same GIF with its colour table turned into the grey levels its
  # indices stand for, and without any colour table.
  edit <<'PY'
data = bytearray(open("four.gif", "rb").read())
flags = data[10]
assert flags & 0x80, "no global colour table"
n = 2 << (flags & 7)
grey = bytearray()
for i in range(n):
    grey += bytes([i * 255 // (n - 1)] * 3)
open("expected.gif", "wb").write(data[:13] + grey + data[13 + 3 * n:])
data[10] = flags & 0x7F
open("x.gif", "wb").write(data[:13] + data[13 + 3 * n:])
PY
  im expected.gif expected.png
}
jpeg_segments() {   # WHAT: bytes put in after the first segment that follows SOI
  im rgb.png -quality 92 plain.jpg
  im plain.jpg expected.png
  edit "$1" <<'PY'
import sys
data = open("plain.jpg", "rb").read()
first = 4 + int.from_bytes(data[4:6], "big")   # the end of the APP0 segment
extra = {"stray": b"\x00\x17\x42", "short-app14": b"\xff\xee\x00\x07Adobe"}[sys.argv[1]]
open("x.jpg", "wb").write(data[:first] + extra + data[first:])
PY
}
jpeg_claiming_10000() {
  im rgb.png -quality 92 plain.jpg
  edit <<'PY'
data = bytearray(open("plain.jpg", "rb").read())
frame = data.index(b"\xff\xc0")
data[frame + 5:frame + 9] = (10000).to_bytes(2, "big") * 2
open("x.jpg", "wb").write(data)
PY
}
png_picture_data_cut() {
  im rgb.png PNG24:plain.png
  edit <<'PY'
import struct, zlib
data = open("plain.png", "rb").read()
at, out = 8, bytearray(data[:8])
while at < len(data):
    length = struct.unpack(">I", data[at:at + 4])[0]
    kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
    if kind == b"IDAT":
        body = body[:len(body) // 3]   # the picture data ends early; the chunk and the file are whole
    out += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    at += 12 + length
open("x.png", "wb").write(out)
PY
}
# A header beyond the limits at the start of a file far larger than any
# picture file is read whole (sparse, so it costs no disk).
huge_file() {   # EXTENSION SIZE
  im rgb.png -quality 92 "plain.$1"
  edit "$1" <<'PY'
import struct, sys, zlib
data = bytearray(open("plain." + sys.argv[1], "rb").read())
if sys.argv[1] == "png":
    data[16:24] = struct.pack(">II", 40000, 40000)
    data[29:33] = struct.pack(">I", zlib.crc32(bytes(data[12:29])))
else:
    frame = data.index(b"\xff\xc0")
    data[frame + 5:frame + 9] = struct.pack(">HH", 60000, 60000)
open("x." + sys.argv[1], "wb").write(data)
PY
  truncate -s "$2" "x.$1"
}
gif_screen_65535() {
  im rgb.png -colors 200 plain.gif
  edit <<'PY'
data = bytearray(open("plain.gif", "rb").read())
data[6:10] = b"\xff\xff\xff\xff"
open("x.gif", "wb").write(data)
PY
}

# kind | how it is made (ImageMagick's arguments, or !function) | largest
# difference allowed (of 255), or "refused: WORDS" with the words of the
# reason | the picture to compare with, where it is not the file as
# ImageMagick reads it ("upright": the file turned upright by ImageMagick;
# "screen": its first frame laid on its screen) | "opaque" where the result
# must have no alpha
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
  "JPEG baseline|rgb.png -quality 92 x.jpg|12||opaque"
  "JPEG baseline 4:4:4|rgb.png -quality 92 -sampling-factor 1x1 x.jpg|12"
  "JPEG progressive|rgb.png -quality 92 -interlace JPEG x.jpg|12"
  "JPEG grey|rgb.png -colorspace Gray -quality 92 x.jpg|12"
  "JPEG CMYK|rgb.png -colorspace CMYK -quality 92 x.jpg|12"
  "JPEG with stray bytes before a marker|!jpeg_segments stray|0|expected.png"
  "JPEG with a short APP14 segment|!jpeg_segments short-app14|0|expected.png"
  "JPEG claiming 10000 x 10000 over a little coded data|!jpeg_claiming_10000|refused: damaged"
  "PNG whose picture data ends early|!png_picture_data_cut|refused: truncated"
  "PNG of 300 MB claiming 40000 x 40000|!huge_file png 300M|refused: too large: 40000 x 40000"
  "JPEG of 1.5 GB claiming 60000 x 60000|!huge_file jpg 1500M|refused: too large: 60000 x 60000"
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
  "TIFF 16-bit big-endian grey|rgb.png -colorspace Gray -depth 16 -endian MSB x.tif|1"
  "TIFF 16-bit big-endian RGB|rgb.png -depth 16 -endian MSB -compress Zip x.tif|1||opaque"
  "TIFF 16-bit big-endian RGBA|rgba.png -depth 16 -endian MSB x.tif|1"
  "TIFF 16-bit little-endian RGBA|rgba.png -depth 16 -endian LSB x.tif|1"
  # Colours stored multiplied by alpha come back divided by it, rounded by
  # each reader its own way: ImageMagick 7 differs by up to 2.2 on 16 bits.
  "TIFF 16-bit RGBA, associated alpha|rgba.png -depth 16 -define tiff:alpha=associated x.tif|3"
  "TIFF 8-bit RGBA, associated alpha|rgba.png -define tiff:alpha=associated x.tif|2"
  "TIFF planar|rgb.png -interlace Plane -compress LZW x.tif|0"
  "TIFF planar RGBA|rgba.png -interlace Plane x.tif|0"
  # CIELab of colours inside sRGB's gamut; 8-bit a and b are whole units,
  # which two conversions round apart by several levels in dark colours.
  "TIFF CIELab 8-bit|rgb.png -modulate 100,50 -colorspace Lab -depth 8 -compress None x.tif|11"
  "TIFF CIELab 16-bit|rgb.png -modulate 100,50 -colorspace Lab -depth 16 -compress None x.tif|1"
  "TIFF grey 2-bit|rgb.png -colorspace Gray -depth 2 x.tif|0"
  "TIFF grey 4-bit|rgb.png -colorspace Gray -depth 4 x.tif|0"
  "TIFF grey 1-bit|rgb.png -colorspace Gray -monochrome x.tif|0"
  "TIFF CMYK|rgb.png -colorspace CMYK x.tif|1"
  "TIFF CMYK with an alpha sample|rgba.png -colorspace CMYK x.tif|1"
  "TIFF orientation 2, mirrored|rgb.png -orient TopRight x.tif|0|upright"
  "TIFF orientation 3, turned half|rgb.png -orient BottomRight x.tif|0|upright"
  "TIFF orientation 5, transposed|rgb.png -orient LeftTop x.tif|0|upright"
  "TIFF orientation 6, turned clockwise|rgb.png -orient RightTop x.tif|0|upright"
  "TIFF orientation 8, turned anticlockwise|rgb.png -orient LeftBottom x.tif|0|upright"
  "TIFF floating-point samples|rgb.png -define quantum:format=floating-point -depth 32 x.tif|refused: not supported: TIFF with floating-point samples"
  "TIFF 32-bit integer samples|rgb.png -depth 32 x.tif|refused: not supported: TIFF with 32-bit samples"
  "GIF|rgb.png -colors 200 x.gif|0"
  "GIF with transparency|rgbabinary.png x.gif|0"
  "GIF interlaced|rgb.png -colors 200 -interlace GIF x.gif|0"
  "GIF animated (first frame)|rgb.png second-frame.png -colors 200 x.gif|0"
  "GIF frame at an offset on its screen|rgb.png -crop 30x20+10+5 -colors 200 x.gif|0|screen"
  "GIF without any colour table|!gif_without_colour_table|0|expected.png"
  "GIF whose screen is 65535 x 65535|!gif_screen_65535|refused: too large"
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
  "BMP 32-bit v3, fourth byte|rgba.png BMP3:x.bmp|0|rgb.png|opaque"
  "BMP OS/2 v1 8-bit palette|rgb.png -colors 200 -type Palette BMP2:x.bmp|0"
  "BMP OS/2 v1 24-bit|rgb.png -type TrueColor BMP2:x.bmp|0"
  "WebP lossless with alpha|rgba.png -define webp:lossless=true x.webp|0"
  "WebP lossy|rgb.png -quality 80 x.webp|1||opaque"
  "WebP lossy with alpha|rgba.png -quality 80 x.webp|1"
  "WebP animated (first frame)|rgb.png second-frame.png -quality 80 x.webp|1"
  "ICO of 48, 32 and 16 pixels (the largest)|rgba.png -define icon:auto-resize=48,32,16 x.ico|0"
  "ICO of 256 pixels in PNG and 16 in BMP (the largest)|rgba.png -define icon:auto-resize=256,16 x.ico|0"
  "TGA, of no format the hosts read (the Imaging Component is not used under Wine)|rgba.png x.tga|refused: not a picture file"
)

failures=0
for row in "${table[@]}"; do
  IFS='|' read -r kind recipe allowed expected alpha <<<"$row"
  rm -f x.* out.png ref.png got.png expected.*
  # shellcheck disable=SC2086
  if [ "${recipe:0:1}" = "!" ]; then ${recipe:1}; else im $recipe; fi
  input=$(ls x.*)
  case "$expected" in
    upright) im "$input" -auto-orient expected.png; expected=expected.png ;;
    screen) im "$input[0]" -background none -flatten expected.png; expected=expected.png ;;
  esac
  said=$(timeout 120 "$plughost" run flip "$input" out.png --dialog cancel 2>&1)
  status=$?
  if [ "${allowed%%:*}" = refused ]; then
    lines=$(grep -c . <<<"$said")
    words=${allowed#refused: }
    if [ $status = $status_bad_picture ] && [ ! -e out.png ] && [ "$lines" = 1 ] && grep -qF -- "$input: $words" <<<"$said"; then
      echo "$kind | refused as expected | ${said#*"$input: "}"
    elif [ $status = $status_done ]; then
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
  size_in=$(identify -format '%wx%h' "${expected:-$input[0]}")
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
  if [ "$alpha" = opaque ] && [ "$(identify -format '%A' out.png)" != False ] &&
     [ "$(identify -format '%A' out.png)" != Undefined ]; then
    echo "$kind | FAILED: the result has alpha, but the file had none"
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
