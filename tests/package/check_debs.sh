#!/usr/bin/env bash
# The Debian packages that scripts/package.sh made, checked as a user meets
# them: lintian finds no error; apt-get accepts them for installing on this
# machine; unpacked into a throwaway root, they hold the command, its man
# page, the shared and static library, the header and imagefilters.pc; the
# command runs on a picture; and a small C program built with
# "pkg-config --cflags --libs imagefilters" calls the library, linked with
# the shared library and with the static one.
#   check_debs.sh DIST WORK
set -uo pipefail
dist=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
problem() { echo "FAILED: $*"; failures=$((failures + 1)); }
version=$(head -n 1 "$(dirname "$0")/../../VERSION")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debs=()
for package in imagefilters libimagefilters1 libimagefilters-dev; do
  deb="$dist/${package}_${version}_$arch.deb"
  [ -f "$deb" ] || { problem "no $deb"; continue; }
  debs+=("$deb")
done
[ ${#debs[@]} = 3 ] || { echo "$failures failures"; exit 1; }

lintian --fail-on error --suppress-tags spelling-error-in-binary "${debs[@]}" >"$work/lintian.txt" 2>&1 ||
  problem "lintian: $(grep -E '^E:' "$work/lintian.txt" | head -5)"
grep -E '^[EW]:' "$work/lintian.txt"
apt-get install --simulate -q "${debs[@]}" >"$work/apt.txt" 2>&1 || problem "apt-get would not install them: $(tail -5 "$work/apt.txt")"

root="$work/root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root" || problem "cannot unpack $deb"; done
for file in usr/bin/imagefilters usr/share/man/man1/imagefilters.1.gz usr/include/imagefilters.h \
            "usr/lib/$multiarch/libimagefilters.so.1" "usr/lib/$multiarch/libimagefilters.so" \
            "usr/lib/$multiarch/libimagefilters.a" "usr/lib/$multiarch/pkgconfig/imagefilters.pc"; do
  [ -e "$root/$file" ] || problem "no /$file in the packages"
done
readelf -d "$root/usr/bin/imagefilters" | grep -qE 'RPATH|RUNPATH' && problem "the command carries a library path"
[ "$(readelf -d "$root/usr/lib/$multiarch/libimagefilters.so.1" | sed -nE 's/.*SONAME.*\[(.*)\]/\1/p')" = \
  libimagefilters.so.1 ] || problem "the shared library is not named libimagefilters.so.1"
# Only the library's own functions are exported.
others=$(nm -D --defined-only "$root/usr/lib/$multiarch/libimagefilters.so.1" | awk '{print $3}' | grep -v '^imagefilters_')
[ -z "$others" ] || problem "the shared library exports more than its API: $(head -3 <<<"$others")"

export LD_LIBRARY_PATH="$root/usr/lib/$multiarch"
cd "$work" || exit 1
convert -size 5x3 xc:'#102030' in.png || problem "cannot make a picture"
said=$("$root/usr/bin/imagefilters" negative in.png out.png 2>&1) || problem "the command failed: $said"
[ "$(convert out.png -format '%[pixel:p{2,1}]' info: 2>/dev/null)" = "srgb(239,223,207)" ] ||
  problem "the command's Negative gave $(convert out.png -format '%[pixel:p{2,1}]' info: 2>&1)"
"$root/usr/bin/imagefilters" negative --help | grep -q -- "--distance" || problem "negative --help lists no --distance"
man -l "$root/usr/share/man/man1/imagefilters.1.gz" 2>/dev/null | grep -q "imagefilters FILTER IN OUT" ||
  problem "the man page does not read"

cat >call.c <<'C'
#include <imagefilters.h>
#include <stdio.h>
int main(void) {
    uint8_t pixels[2 * 2 * 4] = {10, 20, 30, 40};
    imagefilters_picture picture = {2, 2, 8, pixels, IMAGEFILTERS_TOP_DOWN};
    imagefilters_posterize_settings settings;
    imagefilters_posterize_defaults(&settings);
    settings.colors = 2;
    int status = imagefilters_posterize(&picture, NULL, &settings, NULL);
    printf("%s %d %d %d %d\n", imagefilters_message(status), pixels[0], pixels[1], pixels[2], pixels[3]);
    return status;
}
C
export PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$root/usr/lib/$multiarch/pkgconfig"
flags=$(pkg-config --cflags --libs imagefilters) || problem "pkg-config does not know imagefilters"
# shellcheck disable=SC2086
cc -Wall -Werror -o call call.c $flags || problem "the C program does not build with $flags"
expected="done 0 0 0 0"
[ "$(./call)" = "$expected" ] || problem "the C program said \"$(./call)\", not \"$expected\""
static=$(pkg-config --static --cflags --libs imagefilters)
# shellcheck disable=SC2086
cc -Wall -Werror -o call-static call.c "$root/usr/lib/$multiarch/libimagefilters.a" \
  $(sed "s|-limagefilters||" <<<"$static") || problem "the C program does not link the static library"
[ "$(LD_LIBRARY_PATH= ./call-static)" = "$expected" ] || problem "the statically linked program said \"$(./call-static)\""
echo "$failures failures"
[ $failures = 0 ]
