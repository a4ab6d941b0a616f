#!/usr/bin/env bash
# Builds the picture libraries the hosts link statically (zlib, libpng,
# libjpeg-turbo with its SIMD, libwebp with its SIMD, libtiff with its JPEG,
# Deflate and WebP codecs, giflib) for the cross compiler, from Debian's own source packages of the
# release this machine runs. Quick when they are built already: the result
# and its stamp stay in build/picture-libs, which FRESH builds do not wipe.
#   bash scripts/picture-libs.sh [--print-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
top="$root/build/picture-libs"
prefix="$top/win32"
if [ "${1:-}" = --print-dir ]; then
  echo "$prefix"
  exit 0
fi
packages=(zlib libpng1.6 libjpeg-turbo libwebp tiff giflib)
# The stamp names this script's own content, so a changed recipe builds again.
recipe=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
[ -f "$prefix/built-$recipe" ] && exit 0

echo "picture-libs: building ${packages[*]} for i686-w64-mingw32 into $prefix"
started=$(date +%s)
rm -rf "$top"
mkdir -p "$top/apt/lists/partial" "$top/apt/cache/archives/partial" "$top/src" "$prefix/include" "$prefix/lib"

# A sources list of the build's own: the deb-src twins of the machine's own
# Debian entries, so the machine's apt set-up is not touched.
. /etc/os-release
codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
option=""
[ -f "$keyring" ] && option="[signed-by=$keyring] "
. "$root/scripts/apt-sources.sh"
apt_deb_entries | awk -v codename="$codename" '$2 == codename || $2 == codename "-updates" || $2 == codename "-security" || $2 == codename "-security/updates"' \
  | sort -u | while read -r uri suite comps; do echo "deb-src ${option}$uri $suite $comps"; done >"$top/apt/sources.list"
if [ ! -s "$top/apt/sources.list" ]; then
  echo "picture-libs: no Debian $codename entry in the machine's apt sources to take the source mirror from" >&2
  exit 1
fi
apt_own=(-o Dir::Etc::SourceList="$top/apt/sources.list" -o Dir::Etc::SourceParts=- -o Dir::State::Lists="$top/apt/lists"
         -o Dir::Cache="$top/apt/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_own[@]}" -q update >"$top/apt/update.log" 2>&1 || { cat "$top/apt/update.log" >&2; exit 1; }
(cd "$top/src" && apt-get "${apt_own[@]}" -q source --download-only "${packages[@]}") >"$top/apt/source.log" 2>&1 ||
  { cat "$top/apt/source.log" >&2; exit 1; }
for dsc in "$top"/src/*.dsc; do
  name=$(basename "$dsc" .dsc)
  (cd "$top/src" && dpkg-source --no-check -x "$(basename "$dsc")" "${name%%_*}") >>"$top/src/extract.log" 2>&1
done

cc=i686-w64-mingw32-gcc-posix
export CFLAGS="-O2 -msse2 -mfpmath=sse"
jobs=$(nproc)
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
             -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/i686-w64-mingw32")
log="$top/build.log"
: >"$log"
step() { echo "== $*" >>"$log"; "$@" >>"$log" 2>&1 || { tail -n 60 "$log" >&2; echo "picture-libs: failed: $*" >&2; exit 1; }; }

# zlib and giflib: a makefile for Unix only each; their libraries are a
# handful of C files, compiled here as they are.
compile_into() {   # LIBRARY SOURCE-FOLDER NAME...
  local library=$1 folder=$2 objects=()
  shift 2
  mkdir -p "$top/obj/$library"
  for c in "$@"; do
    [ -f "$folder/$c.c" ] || continue
    step $cc $CFLAGS -I"$folder" -c "$folder/$c.c" -o "$top/obj/$library/$c.o"
    objects+=("$top/obj/$library/$c.o")
  done
  step i686-w64-mingw32-ar rcs "$prefix/lib/lib$library.a" "${objects[@]}"
}
compile_into z "$top/src/zlib" adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
  inftrees trees uncompr zutil
cp "$top/src/zlib/zlib.h" "$top/src/zlib/zconf.h" "$prefix/include/"
zlib_args=(-DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_ROOT="$prefix")

step cmake -S "$top/src/libpng1.6" -B "$top/obj/png" "${cmake_cross[@]}" "${zlib_args[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
step cmake --build "$top/obj/png" -j"$jobs"
step cmake --install "$top/obj/png"

step cmake -S "$top/src/libjpeg-turbo" -B "$top/obj/jpeg" "${cmake_cross[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_ASM_NASM_COMPILER=nasm
step cmake --build "$top/obj/jpeg" -j"$jobs" --target jpeg-static
cp "$top/obj/jpeg/libjpeg.a" "$prefix/lib/"
cp "$top/obj/jpeg/jconfig.h" "$top/src/libjpeg-turbo/jpeglib.h" "$top/src/libjpeg-turbo/jmorecfg.h" \
   "$top/src/libjpeg-turbo/jerror.h" "$prefix/include/"

# libwebp: the codec and its container reader (the first frame of an
# animation, the EXIF chunk); newer releases add the sharpyuv library it needs.
step cmake -S "$top/src/libwebp" -B "$top/obj/webp" "${cmake_cross[@]}" -DWEBP_ENABLE_SIMD=ON -DWEBP_USE_THREAD=ON \
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
  -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF
step cmake --build "$top/obj/webp" -j"$jobs"
step cmake --install "$top/obj/webp"

step cmake -S "$top/src/tiff" -B "$top/obj/tiff" "${cmake_cross[@]}" "${zlib_args[@]}" \
  -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" \
  -Djpeg=ON -Dzlib=ON -Dpixarlog=ON -Dold-jpeg=ON -DWebP_INCLUDE_DIR="$prefix/include" -DWebP_LIBRARY="$prefix/lib/libwebp.a" \
  -Dlzma=OFF -Dzstd=OFF -Dwebp=ON -Djbig=OFF -Dlerc=OFF \
  -Dlibdeflate=OFF -Djpeg12=OFF -Dcxx=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON -DCMAKE_DISABLE_FIND_PACKAGE_Deflate=ON
step cmake --build "$top/obj/tiff" -j"$jobs" --target tiff
cp "$top/obj/tiff/libtiff/libtiff.a" "$prefix/lib/"
cp "$top/src/tiff/libtiff/tiff.h" "$top/src/tiff/libtiff/tiffio.h" "$top/obj/tiff/libtiff/tiffconf.h" "$prefix/include/"
# tiffvers.h is made by the build in newer libtiff (Debian 13's 4.7) and
# shipped in the sources in older ones.
for vers in "$top/obj/tiff/libtiff/tiffvers.h" "$top/src/tiff/libtiff/tiffvers.h" ""; do
  [ -n "$vers" ] || { echo "picture-libs: libtiff made no tiffvers.h" >&2; exit 1; }
  [ -f "$vers" ] && { cp "$vers" "$prefix/include/"; break; }
done

compile_into gif "$top/src/giflib" dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray
cp "$top/src/giflib/gif_lib.h" "$prefix/include/"

# The licences, for the release packages.
mkdir -p "$prefix/licences"
cp "$top/src/zlib/LICENSE" "$prefix/licences/zlib.txt" 2>/dev/null ||
  sed -n '/Copyright notice/,$p' "$top/src/zlib/README" >"$prefix/licences/zlib.txt"
cp "$top/src/libpng1.6/LICENSE" "$prefix/licences/libpng.txt"
cp "$top/src/libjpeg-turbo/LICENSE.md" "$prefix/licences/libjpeg-turbo.md"
cp "$top/src/libjpeg-turbo/README.ijg" "$prefix/licences/libjpeg-turbo-ijg.txt"
cp "$top/src/tiff/LICENSE.md" "$prefix/licences/libtiff.md" 2>/dev/null || cp "$top/src/tiff/COPYRIGHT" "$prefix/licences/libtiff.txt"
cp "$top/src/giflib/COPYING" "$prefix/licences/giflib.txt"
cp "$top/src/libwebp/COPYING" "$prefix/licences/libwebp.txt"
cp "$top/src/libwebp/PATENTS" "$prefix/licences/libwebp-patents.txt"
ls "$top"/src/*.dsc | xargs -n1 basename | sed 's/\.dsc$//' >"$prefix/versions.txt"

rm -rf "$top/obj"
touch "$prefix/built-$recipe"
echo "picture-libs: built $(tr '\n' ' ' <"$prefix/versions.txt")in $(( $(date +%s) - started )) s"
