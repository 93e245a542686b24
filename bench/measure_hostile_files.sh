#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Hands build/vantor the files and arguments a hostile or unlucky machine would (huge sparse data
# files, special files, read-only and full disks, numbers past their range) and prints one table
# row each: the exit status, the wall time of the whole run, the time to the first main-screen
# frame when the program got that far, the peak memory (GNU time -v) and what it said on stderr.
# Usage: bench/measure_hostile_files.sh [BUILD_DIR]. The read-only and full-disk rows need a
# mount (root); they are left out, and said so, where mounting is not allowed.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
vantor="$build/vantor"
[ -x "$vantor" ] || { echo "no $vantor: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }

work="$(mktemp -d /tmp/vantor-hostile-XXXXXX)"
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

printf 'wait 2s\nquit\n' >"$work/quit.txt"

# A fresh drive C: with the built data files.
fresh_drive() {
  rm -rf "$work/c"
  mkdir -p "$work/c/VANTOR"
  cp "$build"/data/* "$work/c/VANTOR/"
}

try_mount() { # try_mount ARGS... TARGET: mounts and remembers it, false where not allowed
  mount "$@" 2>/dev/null || return 1
  mounts+=("${!#}")
}

echo "| tried | exit | wall s | first frame ms | peak MB | line said |"
echo "|---|---|---|---|---|---|"

# row TITLE [VANTOR WORDS...]: runs with the drive of the moment, prints the row.
row() {
  local title="$1"
  shift
  local err="$work/stderr" times="$work/time"
  VANTOR_TRACE_STARTUP=1 /usr/bin/time -v -o "$times" timeout 600 "$vantor" --headless --virtual-time \
    --clock 2026-01-01T12:00:00 "$@" >/dev/null 2>"$err"
  local code=$?
  local wall peak frame said
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$times" | awk -F: '{ printf "%.2f", ($1 * 60) + $2 }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$times" | awk '{ printf "%.0f", $1 / 1024 }')
  frame=$(sed -n 's/^vantor: first main-screen frame at \([0-9]*\) ms$/\1/p; s/^first main-screen frame at \([0-9]*\) ms$/\1/p' "$err" | head -1)
  said=$(grep -v 'first main-screen frame' "$err" | sed "s|$work|…|g; s/|/\\|/g" | awk 'NR > 1 { printf "<br>" } { printf "%s", $0 }')
  echo "| $title | $code | $wall | ${frame:-—} | $peak | ${said:-(nothing)} |"
}

fresh_drive
row "good files (for comparison)" --drive "C=$work/c" --script "$work/quit.txt"

for name in STANDARD.CRD VANTOR.DAT PIANO.SND; do
  fresh_drive
  truncate -s 8G "$work/c/VANTOR/$name"
  row "8 GB sparse $name" --drive "C=$work/c" --script "$work/quit.txt"
  row "8 GB sparse $name, --install" --drive "C=$work/c" --script "$work/quit.txt" --install
done

fresh_drive
mkdir -p "$work/dir"
mkfifo "$work/fifo"
truncate -s 8G "$work/huge.txt"
for script in /dev/zero /dev/urandom "$work/dir" "$work/fifo" "$work/huge.txt"; do
  row "--script ${script/#$work/…}" --drive "C=$work/c" --script "$script"
done

printf 'wait 99999999999999999999s\nquit\n' >"$work/wait.txt"
row "wait 99999999999999999999s" --drive "C=$work/c" --script "$work/wait.txt"
row "--clock 2026-02-30T12:00:00" --drive "C=$work/c" --script "$work/quit.txt" --clock 2026-02-30T12:00:00
printf 'wait 2s\nshot /dev/full\nquit\n' >"$work/shot.txt"
row "shot /dev/full" --drive "C=$work/c" --script "$work/shot.txt"
row "--record /dev/full" --drive "C=$work/c" --script "$work/quit.txt" --record /dev/full
row "--midi-log /dev/full" --drive "C=$work/c" --script "$work/quit.txt" --midi-log /dev/full

fresh_drive
head -c 6796 /dev/urandom >"$work/c/VANTOR/VANTOR.DAT"
head -c 51 /dev/urandom >"$work/c/VANTOR/PIANO.SBI"
printf x >"$work/c/VANTOR/PIANO.SND"
row "VANTOR.DAT and an SBI of the right size with random bytes, a 1-byte PIANO.SND" --drive "C=$work/c" --script "$work/quit.txt"
row "the same, --install" --drive "C=$work/c" --script "$work/quit.txt" --install

for kind in directory fifo "link to /dev/zero"; do
  fresh_drive
  case "$kind" in
  directory) mkdir "$work/c/VANTOR/VANTOR.CFG" ;;
  fifo) mkfifo "$work/c/VANTOR/VANTOR.CFG" ;;
  *) ln -s /dev/zero "$work/c/VANTOR/VANTOR.CFG" ;;
  esac
  row "VANTOR.CFG a $kind" --drive "C=$work/c" --script "$work/quit.txt"
  row "VANTOR.CFG a $kind, --install" --drive "C=$work/c" --script "$work/quit.txt" --install
done

# Save As in the chord editor, with a name typed into its field.
save_as() {
  printf 'wait 2s\nmove 600 470\nwait 100ms\nkey e\nwait 500ms\nkey s\nwait 500ms\nclick 300 232\ntype %s\nkey Enter\nkey Enter\nwait 500ms\nkey Enter\nwait 300ms\nquit\n' "$1" >"$work/saveas.txt"
}
fresh_drive
save_as "v qr 17"
row "Save As with a name that has blanks (v qr 17)" --drive "C=$work/c" --script "$work/saveas.txt"
cp "$work/c/VANTOR/STANDARD.CRD" "$work/c/VANTOR/MINE.CRD"
chmod 0444 "$work/c/VANTOR/MINE.CRD"
save_as mine
row "Save As over a library marked read-only" --drive "C=$work/c" --script "$work/saveas.txt"

fresh_drive
mkdir "$work/c/VANTOR/JOURNAL.TXT"
printf 'wait 2s\nkey i\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 3s\nkey Esc\nwait 1s\nquit\n' >"$work/exercise.txt"
row "--journal with JOURNAL.TXT a directory" --drive "C=$work/c" --script "$work/exercise.txt" --journal --gus none --midi none

fresh_drive
printf '%0103d' 0 >"$work/c/VANTOR/VANTOR.CFG"
chmod 0444 "$work/c/VANTOR/VANTOR.CFG"
row "VANTOR.CFG marked read-only" --drive "C=$work/c" --script "$work/quit.txt"

fresh_drive
mkdir -p "$work/ro" "$work/disk"
if try_mount --bind -o ro "$work/c" "$work/ro"; then
  row "drive C: mounted read-only" --drive "C=$work/ro" --script "$work/quit.txt"
  cp "$work/c/VANTOR/STANDARD.CRD" "$work/c/VANTOR/MINE.CRD"
  save_as mine
  row "Save As over a library on a read-only drive" --drive "C=$work/ro" --script "$work/saveas.txt"
else
  echo "| drive C: mounted read-only | left out: cannot mount here | | | | |"
fi
if try_mount -t tmpfs -o size=65536 tmpfs "$work/disk"; then
  printf 'wait 5s\nquit\n' >"$work/quit5.txt"
  row "--record on a 64 KiB disk" --drive "C=$work/c" --script "$work/quit5.txt" --record "$work/disk/sound.wav"
  rm -f "$work/disk/sound.wav"
  head -c 65536 /dev/zero >"$work/disk/filler" 2>/dev/null
  row "--midi-log on a full disk" --drive "C=$work/c" --script "$work/quit5.txt" --midi-log "$work/disk/midi.txt"
else
  echo "| --record, --midi-log on a full disk | left out: cannot mount here | | | | |"
fi
