#!/usr/bin/env bash
# Installs what the build, the tests and the Debian packages need on Debian 12
# or 13 (debhelper, lintian), plus any packages
# named as arguments (the benchmark adds OpenCV). Quick when everything is
# already there.
set -euo pipefail

packages=(g++-mingw-w64-i686 wine wine32:i386 wine64 xvfb cmake ninja-build googletest libgtest-dev libstb-dev
          g++ clang libclang-rt-dev imagemagick fonts-dejavu-core fonts-wine xauth x11-apps zip unzip
          dpkg-dev nasm libpng-dev libjpeg-dev libtiff-dev libgif-dev libwebp-dev zlib1g-dev libjpeg-turbo-progs libtiff-tools
          python3 x11-utils build-essential debhelper lintian fakeroot pkg-config gegl libgegl-dev libbabl-dev
          "$@")

# GIMP 3 (Debian 13 on) for the test in which GIMP itself applies the GEGL
# module's operations in batch mode; GIMP 2.10's batch mode cannot.
. /etc/os-release
[ "${VERSION_ID%%.*}" -ge 13 ] 2>/dev/null && packages+=(gimp)

missing=()
no_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || no_i386=1
# One question for all of them first (the usual answer: all there); only
# when one is not, which.
installed=$(dpkg-query -W -f='${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | grep -c '^ii' || true)
if [ "$installed" != ${#packages[@]} ]; then
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
fi

# The one install, as root runs it and as another user is told to run it.
install=(apt-get install -y -q --no-install-recommends)
if [ ${#missing[@]} -gt 0 ] || [ $no_i386 = 1 ]; then
  if [ "$(id -u)" != 0 ]; then
    [ ${#missing[@]} = 0 ] || echo "Missing packages: ${missing[*]}" >&2
    [ $no_i386 = 0 ] || echo "Missing: the i386 architecture (for 32-bit Wine)" >&2
    echo "Run as root:" >&2
    echo "  dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive ${install[*]} ${packages[*]}" >&2
    exit 1
  fi
  [ $no_i386 = 0 ] || echo "Adding the i386 architecture (for 32-bit Wine)"
  [ ${#missing[@]} = 0 ] || echo "Installing ${#missing[@]} packages and what they need: ${missing[*]}"
  dpkg --add-architecture i386
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${install[@]}" "${packages[@]}"
fi

# One cross compiler for everything: the posix thread model, which GoogleTest needs.
for c in i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix i686-w64-mingw32-windres; do
  command -v "$c" >/dev/null || { echo "setup: $c not found after install" >&2; exit 1; }
done
