#!/usr/bin/env bash
# Makes the release packages, named with the version in VERSION, in dist/:
#   image-filter-plugins-VERSION-win32.zip         the plug-in DLLs, INSTALL.txt,
#                                                  LICENSE.txt and SHA256SUMS
#   image-filter-plugins-tryout-VERSION-win32.zip  plughost, hostapp, hostapp_remote, the
#                                                  stand-in host libraries, the plug-ins in
#                                                  plugins\, README.txt, LICENSE.txt, SHA256SUMS
# and dist/SHA256SUMS of the two; beside them the Debian packages of the
# native library and command (imagefilters, libimagefilters1,
# libimagefilters-dev: VERSION's .deb files for this machine's architecture),
# built by dpkg-buildpackage from a copy of the source tree. By default it
# builds the shipped binaries from scratch in build/package (the tests are
# not built).
#   --build DIR   package the binaries of an existing win32 build instead
#                 (the test command passes the tree it has just built)
#   --dist DIR    write the packages to DIR instead of dist/
# The binaries are shipped without their debugging symbols.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=""
dist="$root/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || { echo "package.sh: --build needs a folder" >&2; exit 1; }; build=$2; shift 2 ;;
    --dist)  [ $# -ge 2 ] || { echo "package.sh: --dist needs a folder" >&2; exit 1; }; dist=$2; shift 2 ;;
    *) echo "usage: package.sh [--build DIR] [--dist DIR]" >&2; exit 1 ;;
  esac
done

version=$(head -n 1 "$root/VERSION")
source "$root/scripts/plugins.sh"
hostlibs=(hostcore hostprefs hostctls)
programs=(plughost hostapp hostapp_remote)

if [ -z "$build" ]; then
  bash "$root/scripts/setup.sh"
  bash "$root/scripts/picture-libs.sh"
  build="$root/build/package"
  rm -rf "$build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" --target "${plugins[@]}" "${hostlibs[@]}" "${programs[@]}"
fi
build=$(cd "$build" && pwd)
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
bin="$build/bin"
for file in "${plugins[@]/%/.dll}" "${hostlibs[@]/%/.dll}" "${programs[@]/%/.exe}"; do
  [ -f "$bin/$file" ] || { echo "package.sh: $bin/$file is missing; build first" >&2; exit 1; }
done

plugin_package="image-filter-plugins-$version-win32"
tryout_package="image-filter-plugins-tryout-$version-win32"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# The size limits in words, from the constants the hosts are built with.
side=$(sed -nE 's/.*kMaxPictureSide = ([0-9]+);.*/\1/p' "$root/host/common/image_block.h")
pixels=$(sed -nE 's/.*kMaxPicturePixels = ([0-9]+);.*/\1/p' "$root/host/common/image_block.h")
[ -n "$side" ] && [ -n "$pixels" ] || { echo "package.sh: the size limits are not in host/common/image_block.h" >&2; exit 1; }
# The same words as the hosts' messages (PictureLimitsText): "... or ...".
if [ $((pixels % 1000000)) = 0 ]; then limits="$side pixels a side or $((pixels / 1000000)) million pixels"
else limits="$side pixels a side or $pixels pixels"; fi

# The extensions OUT may end in, from the picture code's one table of the
# types it writes ("*.jpg;*.jpeg" gives ".jpg/.jpeg"), JPEG's with its quality.
quality=$(sed -nE 's/.*int jpegQuality = ([0-9]+);.*/\1/p' "$root/host/common/picture.h")
written=()
while read -r format patterns; do
  names=$(sed 's/\*\././g; s|;|/|g' <<<"$patterns")
  [ "$format" = Jpeg ] && names+=" (--quality 1 to 100, default $quality)"
  written+=("$names")
done < <(sed -nE 's/^ *\{PictureFormat::k([A-Za-z]+), "[^"]*", "([^"]*)", "[^"]*"\},.*/\1 \2/p' \
           "$root/host/common/picture_header.cpp")
[ -n "$quality" ] && [ ${#written[@]} -gt 0 ] ||
  { echo "package.sh: the written picture types are not in host/common/picture_header.cpp" >&2; exit 1; }
written_list=${written[0]}
for ((i = 1; i < ${#written[@]}; i++)); do
  if [ $i = $((${#written[@]} - 1)) ]; then written_list+=" or ${written[i]}"; else written_list+=", ${written[i]}"; fi
done

# What INSTALL.txt says of the plug-ins, from the plug-ins themselves: their
# labels and sections from their code, their summaries from their about.txt,
# which host libraries each imports from the DLLs.
numbers=(no one two three four five six seven eight nine ten eleven twelve)
count=${numbers[${#plugins[@]}]:-${#plugins[@]}}
plugin_list=""
sections=() without=()
for name in "${plugins[@]}"; do
  plugin_list+=$(printf '  %-15s %-15s %s' "$name.dll" "$(plugin_label "$name")" "$(plugin_about "$name" summary)")$'\n'
  section=$(plugin_section "$name")
  if [ -n "$section" ]; then sections+=("$section"); else without+=("$(plugin_label "$name")"); fi
done
plugin_list=${plugin_list%$'\n'}
# A, B and C
in_words() {
  local last=$(($# - 1)) words=("$@")
  if [ $# -le 1 ]; then echo "$*"; return; fi
  local IFS=,
  echo "${words[*]:0:$last}" | sed 's/,/, /g; s/$/ and '"${words[$last]}"'/'
}
settings_paragraph="Each plug-in keeps its settings in the host's settings store (hostprefs.dll),
one section each: $(in_words "${sections[@]}")"
[ ${#without[@]} = 0 ] || settings_paragraph+="; $(in_words "${without[@]}") $([ ${#without[@]} = 1 ] && echo has || echo have) none"
settings_paragraph+=". A dialog loads them when it opens and saves them on OK and on \"Crop Image...\". Where
the store keeps them is up to the host; the stand-in hostprefs.dll of the try-out package keeps them in the
INI file %APPDATA%\\HostPrefs\\plugins.ini, or in the file that the environment variable HOSTPREFS_FILE names."
settings_paragraph=$(tr '\n' ' ' <<<"$settings_paragraph" | fmt -w 76)
# importers LIBRARY: the plug-ins that import from LIBRARY, in words.
importers() {
  local name with=() others=()
  for name in "${plugins[@]}"; do
    if grep -qix "[[:space:]]*DLL Name: $1" <<<"$(i686-w64-mingw32-objdump -p "$bin/$name.dll")"; then with+=("$name.dll")
    else others+=("$name.dll"); fi
  done
  if [ ${#others[@]} = 0 ]; then echo "all $count"
  elif [ ${#with[@]} -ge ${#others[@]} ]; then echo "all but $(in_words "${others[@]}")"
  else in_words "${with[@]}"; fi
}

# Windows' own editors want CRLF line ends in text files.
crlf() { sed 's/$/\r/'; }
# Every file is dated to the last commit, the binaries' headers too (strip
# would write the time it ran there), so that the same binaries give the
# same packages.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
ship() { SOURCE_DATE_EPOCH=$stamp i686-w64-mingw32-strip --strip-all -o "$2" "$1"; }
underlined() { printf '%s\n%s\n' "$1" "$(sed 's/./=/g' <<<"$1")"; }

# The plug-in package.
p="$staging/$plugin_package"
mkdir -p "$p"
for name in "${plugins[@]}"; do ship "$bin/$name.dll" "$p/$name.dll"; done
crlf <"$root/LICENSE" >"$p/LICENSE.txt"
crlf >"$p/INSTALL.txt" <<EOF
$(underlined "Image Filter Plug-ins $version for 32-bit Windows")

${count^} filter plug-ins for the host image editor, one DLL each. Each adds
one command to the host's filter menu:

$plugin_list

Installing
----------
Copy the DLLs into the folder from which your host editor loads its
plug-ins and start the editor again. To remove a filter, delete its DLL.
(The try-out package's hostapp loads the plug-ins beside hostapp.exe and in
the "plugins" folder beside it.)

The plug-ins are 32-bit DLLs and need a 32-bit host. Besides Windows' own
libraries (kernel32, user32, msvcrt) they load the host's libraries, which
come with the host editor and are not in this package:

  hostcore.dll   scratch memory and the host's window handles   $(importers hostcore.dll)
  hostprefs.dll  the settings store                             $(importers hostprefs.dll)
  hostctls.dll   the progress window and the dialogs' controls  $(importers hostctls.dll)

Windows finds them in the host program's own folder, where the host editor
keeps them; a plug-in whose host library cannot be found is not loaded.
Leave them where they are: copying other versions of them beside the
plug-ins is not needed, and the stand-ins of the try-out package must never
replace the host editor's own.

Settings
--------
$settings_paragraph

Checking the files
------------------
Each DLL's Properties > Details shows its description, the version $version,
the product name and the copyright. SHA256SUMS holds the SHA-256 checksum of
every file; on Windows, "certutil -hashfile emboss.dll SHA256" prints one to
compare, elsewhere "sha256sum -c SHA256SUMS" checks them all.

Licence: MIT (LICENSE.txt). plughost and hostapp contain zlib, libpng,
libjpeg-turbo, libwebp, libtiff and giflib, each under its own licence (licences\\).
EOF

# The try-out package.
t="$staging/$tryout_package"
mkdir -p "$t/plugins"
for name in "${plugins[@]}"; do cp "$p/$name.dll" "$t/plugins/"; done
for name in "${hostlibs[@]}"; do ship "$bin/$name.dll" "$t/$name.dll"; done
for name in "${programs[@]}"; do ship "$bin/$name.exe" "$t/$name.exe"; done
cp "$p/LICENSE.txt" "$t/"
# The hosts link the picture libraries statically: their licences go beside ours.
libs=$(bash "$root/scripts/picture-libs.sh" --print-dir)
mkdir -p "$t/licences"
for licence in "$libs"/licences/*; do crlf <"$licence" >"$t/licences/$(basename "${licence%.*}").txt"; done
crlf >"$t/README.txt" <<EOF
$(underlined "Image Filter Plug-ins $version: try-out package for 32-bit Windows")

The $count filter plug-ins with two small hosts to try them in, and stand-ins
for the host editor's own libraries, which the hosts and the plug-ins load:

  plughost.exe         the batch host: one plug-in on one picture file
  hostapp.exe          the interactive host: a picture, a Filters menu, a selection
  hostapp_remote.exe   drives a running hostapp from a command line, for scripts
  hostcore.dll, hostprefs.dll, hostctls.dll   the stand-in host libraries
  plugins\\             the $count plug-in DLLs, the same as in the plug-in package

Keep the files together: the programs and the plug-ins find the host
libraries in this folder. The host libraries here are stand-ins for trying
the plug-ins out; never copy them into the host editor's folder.

On Windows
----------
Unpack the folder anywhere (64-bit Windows runs the 32-bit programs too).
Double-click hostapp.exe and open a picture with File > Open, or, in a
command prompt in this folder:

  hostapp.exe photo.jpg
  plughost.exe run plugins\\negative.dll photo.jpg negative.png --dialog ok

Under Wine
----------
The programs are 32-bit: they need Wine's 32-bit support (on Debian:
dpkg --add-architecture i386, apt-get update, apt-get install wine
wine32:i386). From this folder:

  wine hostapp.exe photo.jpg
  wine plughost.exe run plugins/negative.dll photo.jpg negative.png --dialog ok

A Wine prefix of their own keeps their settings apart from other programs':
export WINEPREFIX=\$HOME/.wine-filters before the first run.

plughost
--------
  plughost info PLUGIN.dll
  plughost run PLUGIN.dll IN OUT [--rect L,T,R,B] [--dialog show|ok|cancel|none]
               [--click ID]... [--store FILE] [--set SECTION.KEY=VALUE]... [--quality N]

Pictures: PNG, JPEG (turned upright by its EXIF orientation), TIFF, GIF (the
first frame), WebP (the first frame; turned upright by its EXIF orientation),
every kind of BMP and ICO (the largest icon) are read; OUT is written in the
format its extension names (--quality 1 to 100 for JPEG and WebP, WebP
lossless at 100):
  $written_list
Pictures larger than $limits are refused.

run reads the picture IN, shows the plug-in's settings dialog (ok and cancel
press that button for you, none skips the dialog), runs the filter on the
rectangle (default: the whole picture; row 0 at the top, bounds inclusive)
and writes OUT; "Crop Image..." crops to the rectangle. IN is never changed,
and OUT is written only when everything worked. --set writes a setting into
the store before the dialog opens, for example --set CONTRAST.SHIFT=-20.
Exit status: 0 done, 1 wrong usage, 2 bad picture or rectangle, 3 bad
plug-in, 4 the output could not be written.

hostapp
-------
  hostapp.exe [--plugins FOLDER] [PICTURE]

Lists every plug-in beside hostapp.exe and in its plugins folder (with
--plugins: only those in FOLDER) in its Filters menu, by label. Drag with the
left mouse button to select a rectangle (with nothing selected a filter takes
the whole picture), pick a filter, set it up and press OK; "Crop Image..."
cuts the picture down to the selection. Edit > Undo and Redo (Ctrl+Z,
Ctrl+Y) take filter runs and crops back and forth; Edit > Repeat (Ctrl+F)
runs the last filter again with the same settings. View zooms from 1/16 to 16
times (Ctrl+wheel, Ctrl+plus and minus, Ctrl+0 fits, Ctrl+1 actual size).
File > Save (Ctrl+S) writes back in the picture's own format, Save As
(Ctrl+Shift+S) in PNG, JPEG, BMP or TIFF; File > Recent lists the last 8
pictures, and a picture dropped on the window opens. Changes are never
thrown away without asking "Save changes to NAME?".

Settings
--------
The stand-in settings store keeps each plug-in's settings in
%APPDATA%\\HostPrefs\\plugins.ini (under Wine:
<prefix>/drive_c/users/<you>/AppData/Roaming/HostPrefs/plugins.ini), or in
the file that the environment variable HOSTPREFS_FILE names; plughost's
--store FILE uses FILE.

Licence: MIT (LICENSE.txt). plughost and hostapp contain zlib, libpng,
libjpeg-turbo, libwebp, libtiff and giflib, each under its own licence (licences\\).
EOF

# Checksums of every file, each package's files from their folder.
for folder in "$p" "$t"; do
  (cd "$folder" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
done

# The zips: one folder each, files in a fixed order, all dated to the last
# commit.
find "$staging" -exec touch -h -d "@$stamp" {} +
for package in "$plugin_package" "$tryout_package"; do
  rm -f "$dist/$package.zip"
  (cd "$staging" && find "$package" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D "$dist/$package.zip" -@)
done
(cd "$dist" && sha256sum "$plugin_package.zip" "$tryout_package.zip" >SHA256SUMS)

# The Debian packages, from a copy of the tracked and new files of the tree
# (the builds and dist/ left out); dpkg-buildpackage writes beside the copy.
debs="$staging/debs"
source_copy="$debs/imagefilters-$version"
mkdir -p "$source_copy"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$source_copy")
else
  (cd "$root" && tar --exclude=./build --exclude=./dist --exclude=./.git -cf - .) | (cd "$source_copy" && tar -xf -)
fi
[ "$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)" = "$version" ] ||
  { echo "package.sh: debian/changelog's version is not VERSION's $version" >&2; exit 1; }
(cd "$source_copy" && dpkg-buildpackage -us -uc -b >"$debs/build.log" 2>&1) ||
  { tail -n 30 "$debs/build.log" >&2; echo "package.sh: dpkg-buildpackage failed" >&2; exit 1; }
rm -f "$dist"/*.deb
for deb in "$debs"/*.deb; do
  case "$deb" in *-dbgsym_*) continue ;; esac
  cp "$deb" "$dist/"
done

for package in "$plugin_package" "$tryout_package"; do
  echo "$dist/$package.zip: $(stat -c %s "$dist/$package.zip") bytes"
done
for deb in "$dist"/*.deb; do echo "$deb: $(stat -c %s "$deb") bytes"; done
