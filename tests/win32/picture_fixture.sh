# What the shell tests of picture files share; sourced, after `set -uo
# pipefail`, by each:
#   source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" NAME [WORK FOLDER]
# It sets `here` (this folder) and `plughost` (scripts/plughost, which
# PLUGHOST_BIN may point at another build), makes `work`, a fresh folder
# NAME.XXXXXX under WORK FOLDER (default: $TMPDIR or /tmp) that is removed
# when the test exits, and runs the rest of the test in it.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
plughost="$here/../../scripts/plughost"
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/$1.XXXXXX") || { echo "cannot make a work folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# im ARGUMENT...: ImageMagick's convert, or the test stops saying which
# picture it could not make.
im() { convert "$@" || { echo "cannot make a test picture: convert $*" >&2; exit 1; }; }

# reference_pictures WIDTH HEIGHT: rgb.png, smooth ramps in red and green
# and a pattern in blue, and rgba.png, the same with an alpha channel of
# its own; 8 bits a channel.
reference_pictures() {
  im -size "$1x$2" xc: -depth 8 -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i+2*j)%7)/7' \
    +channel -depth 8 rgb.png
  im rgb.png \( +clone -fx '((i*3+j*5)%256)/255' \) -alpha off -compose CopyOpacity -composite -depth 8 rgba.png
}
