#!/usr/bin/env bash
# What plughost writes, checked with ImageMagick and libtiff's tools as a
# user's other programs would read it: JPEG at the quality asked for, with
# full colour resolution from 90 up and half below, and a JPEG from a JPEG
# with that JPEG's chroma sampling and, unasked, its quality; the EXIF block
# of the JPEG it came from kept and turned upright; PNG and TIFF with alpha
# only where the file read had alpha, TIFF compressed; a TIFF and a PNG
# (compressed in bands) of more than 64 megapixels written and read back;
# and writes made to fail (a full disk, a refused allocation) ending in exit
# 4 with the earlier OUT untouched.
#   picture_writes_test.sh [WORK FOLDER]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" picture-writes "${1:-}"
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }
run() { timeout 300 "$plughost" run flip "$@" --dialog cancel 2>&1; }

reference_pictures 61 43

# JPEG quality and chroma resolution, the default 92 among them.
for quality in 50 89 90 default 100; do
  rm -f q.jpg
  if [ $quality = default ]; then said=$(run rgb.png q.jpg); want=92; else said=$(run rgb.png q.jpg --quality $quality); want=$quality; fi
  sampling="2x2,1x1,1x1"
  [ "$want" -ge 90 ] && sampling="1x1,1x1,1x1"
  got=$(identify -format '%Q %[jpeg:sampling-factor]' q.jpg 2>&1)
  check "JPEG --quality $quality: quality $want, sampling $sampling (got: $got; $said)" '[ "$got" = "$want $sampling" ]'
done

# A JPEG from a JPEG: the source's chroma sampling, whatever the quality,
# and without --quality the quality the source's tables were made at.
for made in "75 2x2" "95 2x2" "85 1x1" "92 2x1" "60 1x2"; do
  read -r source_quality factor <<<"$made"
  im rgb.png -quality "$source_quality" -sampling-factor "$factor" source.jpg
  for asked in default 50 97; do
    rm -f q.jpg
    if [ $asked = default ]; then said=$(run source.jpg q.jpg); want=$source_quality; else
      said=$(run source.jpg q.jpg --quality $asked); want=$asked; fi
    got=$(identify -format '%Q %[jpeg:sampling-factor]' q.jpg 2>&1)
    check "a quality $source_quality, $factor JPEG written with --quality $asked: quality $want, sampling $factor (got: $got; $said)" \
      '[ "$got" = "$want $factor,1x1,1x1" ]'
  done
done

# A JPEG with an EXIF block saying "turned clockwise" and a description:
# read upright, and written again with the block, its orientation now 1.
im rgb.png -quality 95 plain.jpg
python3 - <<'PY' || { echo "cannot make the EXIF test picture" >&2; exit 1; }
import struct
text = b"written by the picture writes test\0"
entries = [(0x010E, 2, len(text), None), (0x0112, 3, 1, 6)]   # ImageDescription, Orientation
ifd_size = 2 + 12 * len(entries) + 4
tiff = bytearray(b"II*\0" + struct.pack("<I", 8))
data_at = 8 + ifd_size
tiff += struct.pack("<H", len(entries))
for tag, kind, count, value in entries:
    if value is None:
        tiff += struct.pack("<HHII", tag, kind, count, data_at)
    else:
        tiff += struct.pack("<HHIHH", tag, kind, count, value, 0)
tiff += struct.pack("<I", 0) + text
app1 = b"Exif\0\0" + tiff
data = open("plain.jpg", "rb").read()
open("turned.jpg", "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + data[2:])
PY
im turned.jpg -auto-orient upright.png
said=$(run turned.jpg kept.jpg)
got=$(identify -format '%wx%h|%[EXIF:Orientation]|%[EXIF:ImageDescription]' kept.jpg 2>&1)
check "a turned JPEG is written upright with its EXIF block, orientation 1 (got: $got; $said)" \
  '[ "$got" = "43x61|1|written by the picture writes test" ]'
# Written again at 92 the pattern's edges move by a few levels; turned the
# wrong way it would be another picture.
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -nE 's/^[0-9.e+-]+ \(([0-9.e+-]+)\)$/\1/p'; }
im upright.png -rotate 180 wrong.png
near=$(rmse upright.png kept.jpg) far=$(rmse wrong.png kept.jpg)
check "its pixels are the upright picture's (RMSE ${near:-none}; turned the other way ${far:-none})" \
  '[ -n "$near" ] && [ -n "$far" ] && awk -v n="$near" -v f="$far" "BEGIN { exit !(n < 0.03 && n * 5 < f) }"'

# Alpha only where the file read had it: a JPEG and a 32-bit BMP whose
# header declares no alpha make RGB PNGs and TIFFs; a PNG with alpha keeps it.
im rgba.png BMP3:noalpha.bmp
im rgb.png -quality 92 opaque.jpg
for input in opaque.jpg noalpha.bmp rgba.png; do
  run "$input" "$input.png" >/dev/null
  run "$input" "$input.tif" >/dev/null
  want=False samples=3
  [ $input = rgba.png ] && want=True samples=4
  # The PNG's own colour type (byte 25, in its header chunk): 6 RGBA, 2 RGB.
  # ImageMagick's word for the alpha channel differs between versions.
  type=$(od -An -tu1 -j25 -N1 "$input.png" | tr -d ' ')
  got=False
  [ "$type" = 6 ] && got=True
  check "$input as PNG: alpha $want (got $got, colour type $type)" '[ "$got" = $want ]'
  info=$(tiffinfo "$input.tif" 2>&1)
  check "$input as TIFF: $samples samples a pixel, Deflate" \
    'grep -q "Samples/Pixel: $samples" <<<"$info" && grep -Eq "Compression Scheme: (Adobe)?Deflate" <<<"$info"'
done
peak=$(compare -metric PAE rgba.png rgba.png.tif null: 2>&1 | sed -nE 's/^[0-9.e+-]+ \(([0-9.e+-]+)\)$/\1/p')
check "the RGBA TIFF holds the picture exactly (largest difference ${peak:-none})" '[ "$peak" = 0 ]'

# A TIFF of 72 megapixels, more than the 64 that once came out broken: written
# and read back to the same pixels.
im -size 9000x8000 gradient:'#204080-#F0C010' -depth 8 big.png
said=$(run big.png big.tif)
check "a 9000 x 8000 picture is written as TIFF ($said)" '[ -s big.tif ] && [ "$(identify -format %wx%h big.tif 2>&1)" = 9000x8000 ]'
said=$(run big.tif back.png)
check "the 9000 x 8000 TIFF reads back ($said)" '[ -s back.png ]'
check "to the same pixels" '[ "$(convert big.png rgb:- | md5sum)" = "$(convert back.png rgb:- | md5sum)" ]'
# The same as PNG, whose rows are compressed in bands on several threads:
# one zlib stream whose checksum holds (Python's zlib checks it), read back
# by ImageMagick to the same pixels.
said=$(run big.png banded.png)
check "a 9000 x 8000 picture is written as PNG ($said)" '[ -s banded.png ]'
zlib_stream=$(python3 - banded.png <<'PY' 2>&1
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at, stream, idats = 8, b"", 0
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IDAT":
        stream += data[at + 8:at + 8 + length]
        idats += 1
    at += 12 + length
rows = zlib.decompress(stream)
print("%d IDAT chunks, %d bytes of rows" % (idats, len(rows)))
PY
)
check "its IDAT chunks are one zlib stream of 8000 rows of 27001 bytes ($zlib_stream)" \
  'grep -q " 216008000 bytes of rows" <<<"$zlib_stream"'
check "read back to the same pixels" '[ "$(convert big.png rgb:- | md5sum)" = "$(convert banded.png rgb:- | md5sum)" ]'
rm -f big.png big.tif back.png banded.png

# Writes made to fail leave the earlier OUT as it was.
im -size 700x700 xc: +noise Random -depth 8 noise.png
for extension in png jpg tif bmp; do
  printf 'an earlier result' >"old.$extension"
  said=$(PICTURE_WRITE_MEMORY=2000 run noise.png "old.$extension"; echo "exit $?")
  check "a refused allocation writing .$extension: exit $status_write_failed, the reason, the old file kept ($said)" \
    'grep -qx "exit $status_write_failed" <<<"$said" && grep -q "not enough memory to write the picture" <<<"$said" &&
     [ "$(cat "old.$extension")" = "an earlier result" ]'
done
if [ "$(id -u)" = 0 ] && mkdir full && mount -t tmpfs -o size=512k tmpfs full 2>/dev/null; then
  mounted="$work/full"
  printf 'an earlier result' >full/out.png
  dd if=/dev/zero of=full/filler bs=4k 2>/dev/null
  said=$(run noise.png full/out.png; echo "exit $?")
  check "a full disk: exit $status_write_failed, the reason, the old file kept ($said)" \
    'grep -qx "exit $status_write_failed" <<<"$said" && grep -qi "full" <<<"$said" && [ "$(cat full/out.png)" = "an earlier result" ]'
  check "and no temporary file left on it ($(ls full | tr '\n' ' '))" '[ "$(ls full | sort | tr "\n" " ")" = "filler out.png " ]'
else
  echo "skipped: the full disk (it needs root to mount a small tmpfs)"
fi

echo "$failures checks failed"
[ $failures = 0 ]
