#!/usr/bin/env bash
# A full disk, for real: mounts a small tmpfs under this test's own folder
# (as root), runs full_disk_test.exe under the project's Wine prefix with
# FULL_DISK_FOLDER naming it, and unmounts it, whatever the outcome. The
# program fills the disk itself. As another user, where nothing can be
# mounted, the test is skipped (exit 77) with that reason.
#   full_disk_test.sh FULL_DISK_TEST.EXE [GTEST OPTIONS]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$1
shift
if [ "$(id -u)" != 0 ]; then
  echo "full_disk_test: skipped: mounting the small disk it fills needs root"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/full-disk.XXXXXX")
mkdir "$work/disk"
cleanup() {
  mountpoint -q "$work/disk" && umount "$work/disk"
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=2m,mode=0777 tmpfs "$work/disk"; then
  echo "full_disk_test: cannot mount a tmpfs on $work/disk (it needs root)" >&2
  exit 1
fi
export FULL_DISK_FOLDER="Z:${work//\//\\}\\disk"
bash "$here/../../scripts/wine-run.sh" "$program" "$@"
