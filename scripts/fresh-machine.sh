#!/usr/bin/env bash
# Runs the README's two commands on a fresh Debian machine: a clean chroot of
# the release made with debootstrap from this machine's own apt mirror, with
# the -updates and -security suites a normal install has, this repository
# cloned into it at REF (default: this repository's HEAD), and the commands
# run there as root, one after the other. Prints each command's time, exit
# status and last lines, and removes the chroot, its mounts first, on any
# exit. Not part of the test command: it downloads a whole system. Run as
# root (debootstrap, mount and chroot need it).
#   bash scripts/fresh-machine.sh [--ref REF] [--dir FOLDER] [--debs] bookworm|trixie
# FOLDER is where the chroot is made (default: $TMPDIR or /tmp). --debs runs,
# instead of the two commands, what a Debian developer and then a user do
# with the Debian packages: the packages debian/control builds with, then
# dpkg-buildpackage -us -uc -b, the packages' check (lintian and the rest of
# tests/package/check_debs.sh and check_gegl_deb.sh), and apt-get install
# ./*.deb for real, the command and gegl's imagefilters:negative then run on
# a picture.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() { echo "usage: bash scripts/fresh-machine.sh [--ref REF] [--dir FOLDER] [--debs] bookworm|trixie" >&2; exit 1; }

ref=HEAD
base=${TMPDIR:-/tmp}
release=""
debs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --debs) debs=1; shift ;;
    --ref) [ $# -ge 2 ] || usage; ref=$2; shift 2 ;;
    --dir) [ $# -ge 2 ] || usage; base=$2; shift 2 ;;
    bookworm|trixie) [ -z "$release" ] || usage; release=$1; shift ;;
    *) usage ;;
  esac
done
[ -n "$release" ] || usage
if [ "$(id -u)" != 0 ]; then
  echo "fresh-machine.sh: run as root (debootstrap, mount and chroot need it)" >&2
  exit 1
fi
commit=$(git -C "$root" rev-parse --verify "$ref^{commit}") || { echo "fresh-machine.sh: no such commit: $ref" >&2; exit 1; }

# This machine's Debian mirror and its security archive, from its own apt
# sources (one-line or deb822 form); the security archive, where the sources
# name none, beside the mirror.
. "$root/scripts/apt-sources.sh"
entries=$(apt_deb_entries)
mirror=$(awk '$2 !~ /-security$/ && $1 ~ /^https?:/ { print $1; exit }' <<<"$entries")
security=$(awk '$2 ~ /-security$/ && $1 ~ /^https?:/ { print $1; exit }' <<<"$entries")
if [ -z "$mirror" ]; then
  echo "fresh-machine.sh: no Debian mirror (an http or https deb line) in /etc/apt/sources.list or sources.list.d" >&2
  exit 1
fi
mirror=${mirror%/}
security=${security:-${mirror%/debian}/debian-security}
security=${security%/}

# A step whose output matters only when it fails.
quietly() {
  local said
  if ! said=$("$@" 2>&1); then
    tail -n 30 <<<"$said" >&2
    echo "fresh-machine.sh: failed: $*" >&2
    exit 1
  fi
}

if ! command -v debootstrap >/dev/null; then
  echo "Installing debootstrap"
  DEBIAN_FRONTEND=noninteractive quietly apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
    debootstrap
fi

mkdir -p "$base"
target=$(mktemp -d "$(realpath "$base")/fresh-$release.XXXXXX")
chmod 755 "$target"   # the chroot's own root folder, which its other users (apt's _apt) pass through

# Everything mounted under the chroot, deepest first.
mounts_under() {
  awk -v t="$target" '{ gsub(/\\040/, " ", $5); if ($5 == t || index($5, t "/") == 1) print $5 }' /proc/self/mountinfo |
    sort -r
}
cleanup() {
  local status=$? pid left mount
  trap - EXIT INT TERM HUP
  # Programs still running in the chroot (a Wine server, an X server) hold
  # its files open: end each of them by its id.
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$target" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  done
  sleep 1
  for mount in $(mounts_under); do
    umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
  done
  left=$(mounts_under)
  if [ -n "$left" ]; then
    echo "fresh-machine.sh: still mounted, so $target is left in place: $left" >&2
    exit 1
  fi
  rm -rf --one-file-system "$target"
  echo "Removed $target"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

elapsed() { local s=$(( $(date +%s) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

echo "== $release from $mirror (security: $security) into $target"
started=$(date +%s)
# git as the user had it to clone the repository; nothing else beyond a
# standard base system.
quietly debootstrap --include=git,ca-certificates "$release" "$target" "$mirror"
cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
cp /etc/resolv.conf "$target/etc/resolv.conf"
for m in /proc /sys /dev /dev/pts /dev/shm; do
  mkdir -p "$target$m"
  mount --bind "$m" "$target$m"
done
in_chroot() {
  chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive "$@"
}
quietly in_chroot bash -c 'apt-get update -q && apt-get upgrade -y -q'
echo "   system made and brought up to date in $(elapsed "$started")"

git clone -q --no-checkout "$root" "$target/root/project"
git -C "$target/root/project" checkout -q --detach "$commit"
echo "   $(git -C "$target/root/project" log -1 --format='%h %s') in /root/project"

results=()
status=0
commands=("bash scripts/run.sh" "bash scripts/test.sh")
if [ $debs = 1 ]; then
  version=$(head -n 1 "$target/root/project/VERSION")
  commands=(
    "apt-get install -y -q --no-install-recommends build-essential dpkg-dev debhelper lintian fakeroot pkg-config imagemagick man-db \
       \$(sed -n '/^Build-Depends:/,/^[A-Z]/p' debian/control | sed '1s/^Build-Depends://; /^[A-Z]/d; s/([^)]*)//g; s/,/ /g')"
    "rm -rf /root/debs && mkdir -p /root/debs/imagefilters-$version && cp -r . /root/debs/imagefilters-$version/ &&
       cd /root/debs/imagefilters-$version && dpkg-buildpackage -us -uc -b"
    "bash tests/package/check_debs.sh /root/debs /root/debs-check"
    "apt-get install -y -q --no-install-recommends gegl python3 && bash tests/package/check_gegl_deb.sh /root/debs /root/gegl-deb-check"
    "apt-get install -y -q /root/debs/imagefilters_${version}_*.deb /root/debs/libimagefilters1_${version}_*.deb \
       /root/debs/libimagefilters-dev_${version}_*.deb /root/debs/gegl-imagefilters_${version}_*.deb && convert -size 40x30 xc:'#336699' /root/in.png &&
       imagefilters negative /root/in.png /root/out.jpg --distance 40 --no-colors && pkg-config --modversion imagefilters &&
       gegl --exists imagefilters:negative && gegl /root/in.png -o /root/out-gegl.png -- imagefilters:negative distance=40"
  )
fi
for command in "${commands[@]}"; do
  echo "== $release: $command"
  log="$target/root/last-command.log"
  started=$(date +%s)
  set +e
  in_chroot timeout 5400 bash -c "cd /root/project && $command" 2>&1 | tee "$log"
  code=${PIPESTATUS[0]}
  set -e
  results+=("$command: exit $code in $(elapsed "$started")" "$(tail -n 3 "$log" | sed 's/^/    /')")
  [ "$code" = 0 ] || status=1
done
echo "== $release, $(git -C "$root" log -1 --format=%h "$commit"): $([ $debs = 1 ] && echo "the Debian packages" || echo "the README's two commands")"
printf '%s\n' "${results[@]}"
exit "$status"
