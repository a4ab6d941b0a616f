# Sourced: make_good_pictures FOLDER makes the tests' good picture files of
# every kind the hosts read (PNG with alpha, 16-bit interlaced and
# palette; baseline, progressive and CMYK JPEG; TIFF in LZW, JPEG, planar
# 16-bit and tiles; GIF plain and animated; BMP in RLE8, version 5 and 24
# bits), from a small picture with a gradient and an alpha pattern.
make_good_pictures() {
  local folder=$1
  im() { convert "$@" || { echo "cannot make a test picture: convert $*" >&2; return 1; }; }
  mkdir -p "$folder" || return 1
  im -size 29x19 xc: -depth 8 -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i+2*j)%7)/7' \
    +channel -depth 8 "$folder/rgb.png.tmp.png" || return 1
  im "$folder/rgb.png.tmp.png" \( +clone -fx '((i*3+j*5)%256)/255' \) -alpha off -compose CopyOpacity -composite \
    -depth 8 "$folder/rgba.png.tmp.png" || return 1
  local rgb="$folder/rgb.png.tmp.png" rgba="$folder/rgba.png.tmp.png"
  im "$rgba" "$folder/png-rgba.png" &&
  im "$rgb" -interlace PNG -depth 16 "$folder/png-16-interlaced.png" &&
  im "$rgb" -colors 16 "PNG8:$folder/png-palette.png" &&
  im "$rgb" -quality 90 "$folder/jpeg-baseline.jpg" &&
  im "$rgb" -interlace JPEG "$folder/jpeg-progressive.jpg" &&
  im "$rgb" -colorspace CMYK "$folder/jpeg-cmyk.jpg" &&
  im "$rgba" -compress LZW "$folder/tiff-lzw.tif" &&
  im "$rgb" -compress JPEG "$folder/tiff-jpeg.tif" &&
  im "$rgb" -interlace Plane -depth 16 -endian MSB "$folder/tiff-planar-16.tif" &&
  im "$rgb" -define tiff:tile-geometry=16x16 -compress Zip "$folder/tiff-tiled.tif" &&
  im "$rgb" -colors 64 "$folder/gif-plain.gif" &&
  im "$rgb" "$rgba" -colors 64 -interlace GIF "$folder/gif-animated.gif" &&
  im "$rgb" -colors 16 -type Palette -compress RLE "BMP3:$folder/bmp-rle8.bmp" &&
  im "$rgba" "BMP:$folder/bmp-v5.bmp" &&
  im "$rgb" -type TrueColor "BMP3:$folder/bmp-24.bmp" || return 1
  rm -f "$rgb" "$rgba"
}
