# Sourced: the tests' picture files, made with ImageMagick.

# im ARGUMENT...: ImageMagick's convert, or a failure saying which picture
# could not be made.
im() { convert "$@" || { echo "cannot make a test picture: convert $*" >&2; return 1; }; }

# reference_pictures WIDTH HEIGHT: rgb.png, smooth ramps in red and green
# and a pattern in blue, and rgba.png, the same with an alpha channel of
# its own; 8 bits a channel, in the current folder.
reference_pictures() {
  im -size "$1x$2" xc: -depth 8 -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i+2*j)%7)/7' \
    +channel -depth 8 rgb.png &&
  im rgb.png \( +clone -fx '((i*3+j*5)%256)/255' \) -alpha off -compose CopyOpacity -composite -depth 8 rgba.png
}

# make_good_pictures FOLDER makes the tests' good picture files of every
# kind the hosts read (PNG with alpha, 16-bit interlaced and palette;
# baseline, progressive and CMYK JPEG; TIFF in LZW, JPEG, planar 16-bit and
# tiles; GIF plain and animated; BMP in RLE8, version 5 and 24 bits), from
# the 29 x 19 reference pictures.
make_good_pictures() {
  mkdir -p "$1" || return 1
  (
    cd "$1" && reference_pictures 29 19 &&
    im rgba.png png-rgba.png &&
    im rgb.png -interlace PNG -depth 16 png-16-interlaced.png &&
    im rgb.png -colors 16 PNG8:png-palette.png &&
    im rgb.png -quality 90 jpeg-baseline.jpg &&
    im rgb.png -interlace JPEG jpeg-progressive.jpg &&
    im rgb.png -colorspace CMYK jpeg-cmyk.jpg &&
    im rgba.png -compress LZW tiff-lzw.tif &&
    im rgb.png -compress JPEG tiff-jpeg.tif &&
    im rgb.png -interlace Plane -depth 16 -endian MSB tiff-planar-16.tif &&
    im rgb.png -define tiff:tile-geometry=16x16 -compress Zip tiff-tiled.tif &&
    im rgb.png -colors 64 gif-plain.gif &&
    im rgb.png rgba.png -colors 64 -interlace GIF gif-animated.gif &&
    im rgb.png -colors 16 -type Palette -compress RLE BMP3:bmp-rle8.bmp &&
    im rgba.png BMP:bmp-v5.bmp &&
    im rgb.png -type TrueColor BMP3:bmp-24.bmp &&
    rm rgb.png rgba.png
  )
}
