#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package and checks it: tools/check_deb.sh [--build-dir DIR] [--install]
#   (default)        configures and builds a Release tree in build-deb/, packs it with cpack -G DEB
#   --build-dir DIR  packs an already built tree instead (the test suite's own)
#   --install        also installs the package with apt-get as a user would (root; apt-get fetches
#                    the dependencies not yet installed), runs the installed vantor from another
#                    folder, removes and purges it
# Checks: the control fields and dependencies, the exact file list and its modes, a stripped
# program, the gzipped documents, lintian (errors and warnings fail), and a scripted exercise run
# by the packed program from a folder of its own. Exit 77: a tool it needs is missing (skipped).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="" install=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="$(cd "$2" && pwd)"; shift 2 ;;
    --install) install=1; shift ;;
    *) echo "usage: tools/check_deb.sh [--build-dir DIR] [--install]" >&2; exit 2 ;;
  esac
done
say() { echo "check_deb: $*" >&2; }
fail() { say "FAIL: $*"; exit 1; }
skip() { say "SKIP: $*"; exit 77; }

for tool in cpack dpkg-deb dpkg-shlibdeps readelf gzip; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (dpkg-dev, binutils)"
done
if [ $install = 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "--install needs root"
  command -v apt-get >/dev/null || skip "--install needs apt-get"
  source "$here/tools/setup/packages.sh"
  vantor_install_packages lintian >&2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vantor-deb.XXXXXX")"
installed_here=0
# A check that fails while the package is installed takes it away again.
cleanup() {
  [ $installed_here = 1 ] && DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 purge vantor >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "$build" ]; then
  build="$here/build-deb"
  say "building a Release tree in $build"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring"; }
  cmake --build "$build" -j"${VANTOR_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; fail "building"; }
fi
say "packing $build"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/out/vantor_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single vantor_*.deb: $(ls "$work/out")"
deb="${debs[0]}"
version="$(sed -n 's/^project(vantor VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "vantor_${version}_${arch}.deb" ] || fail "the package is named $(basename "$deb")"
say "$(basename "$deb"): $(stat -c %s "$deb") bytes"

# The control fields: the libraries the program links and a General MIDI soundfont.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantor ] && [ "$(field Version)" = "$version" ] || fail "Package or Version field"
depends="$(field Depends)"
for wanted in "timgm6mb-soundfont | fluid-soundfont-gm | sf2-soundfont-gm" libsdl2-2.0-0 libfluidsynth libadplug \
  librtmidi libpng16 libasound2 libstdc++6 libc6; do
  [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done

# Every file and directory, with its owner and mode: nothing more and nothing less.
id=org.vantor.Vantor
expected=(
  "drwxr-xr-x ./usr/" "drwxr-xr-x ./usr/bin/" "-rwxr-xr-x ./usr/bin/vantor"
  "drwxr-xr-x ./usr/share/" "drwxr-xr-x ./usr/share/applications/" "-rw-r--r-- ./usr/share/applications/$id.desktop"
  "drwxr-xr-x ./usr/share/doc/" "drwxr-xr-x ./usr/share/doc/vantor/"
  "-rw-r--r-- ./usr/share/doc/vantor/changelog.gz" "-rw-r--r-- ./usr/share/doc/vantor/copyright"
  "drwxr-xr-x ./usr/share/icons/" "drwxr-xr-x ./usr/share/icons/hicolor/"
  "drwxr-xr-x ./usr/share/man/" "drwxr-xr-x ./usr/share/man/man6/" "-rw-r--r-- ./usr/share/man/man6/vantor.6.gz"
  "drwxr-xr-x ./usr/share/metainfo/" "-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml"
  "drwxr-xr-x ./usr/share/vantor/")
for size in 32 48 64 128 256; do
  expected+=("drwxr-xr-x ./usr/share/icons/hicolor/${size}x${size}/" "drwxr-xr-x ./usr/share/icons/hicolor/${size}x${size}/apps/"
    "-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for name in PIANO.SBI PIANO.SND STANDARD.CRD STRINGS.SBI STRINGS.SND VANTOR.DAT; do
  expected+=("-rw-r--r-- ./usr/share/vantor/$name")
done
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print "owner " $2 " of " $6; bad = 1 } { print $1, $6 > "/dev/stderr" } END { exit bad }' \
  2>"$work/listed" || fail "files not owned by root"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
sort "$work/listed" >"$work/listed.sorted"
diff -u "$work/expected" "$work/listed.sorted" >&2 || fail "the package's files differ from the expected ones (- expected, + packed)"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
readelf -S -W "$root/usr/bin/vantor" | grep -qE ' \.(symtab|debug_info|comment) ' && fail "the program is not stripped"
for doc in usr/share/man/man6/vantor.6.gz usr/share/doc/vantor/changelog.gz; do
  gzip -t "$root/$doc" || fail "$doc is no gzip file"
  # The header holds no file name and no time (gzip -n), and says the best compression (-9).
  header="$(od -An -tx1 -N10 "$root/$doc" | tr -d ' \n')"
  [ "${header:6:10}" = "0000000000" ] && [ "${header:16:2}" = "02" ] || fail "$doc is not compressed with gzip -9n (header $header)"
done
cmp <(gzip -dc "$root/usr/share/man/man6/vantor.6.gz") "$here/assets/desktop/vantor.6" || fail "the packed manual page is not assets/desktop/vantor.6"
cmp <(gzip -dc "$root/usr/share/doc/vantor/changelog.gz") "$here/assets/debian/changelog" || fail "the packed changelog"
grep -q "/usr/share/common-licenses/GPL-2" "$root/usr/share/doc/vantor/copyright" || fail "the copyright file names no licence text"

# A scripted interval exercise, answered by keyboard, run by the packed program from another
# folder: it finds its data through share/vantor beside bin/ and keeps its journal on drive C:.
cat >"$work/exercise.txt" <<'EOF'
wait 2s
# Input: the keyboard
key n
wait 300ms
click 283 207
wait 300ms
key Enter
wait 300ms
# Intervals: one interval, Ok, then play it
key i
wait 300ms
key n
type 1
key Enter
wait 300ms
key Enter
wait 500ms
key Enter
wait 4s
type 4
key Enter
wait 1s
quit
EOF
run_exercise() { # PROGRAM: runs it in a home and folder of its own, and checks the journal
  local home="$work/home-$RANDOM" out
  mkdir -p "$home/folder"
  out="$(cd "$home/folder" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
    "$1" --headless --virtual-time --clock 2027-01-01T10:00:00 --journal --script "$work/exercise.txt" 2>&1)" ||
    fail "$1 exited with $?: $out"
  local journal="$home/.local/share/vantor/drive_c/VANTOR/JOURNAL.TXT"
  [ -f "$journal" ] || fail "$1 kept no journal: $out"
  tr -d '\r' <"$journal" | awk -F'\t' 'NR == 2 && $6 == "intervals" && $8 == "keyboard" && $11 == "4" { ok = 1 } END { exit !ok }' ||
    fail "the journal holds no interval answered 4 by keyboard: $(cat "$journal")"
  say "$1 ran the exercise from $home/folder: $(tr -d '\r' <"$journal" | sed -n 2p | cut -f6-13 | tr '\t' ' ')"
}
run_exercise "$root/usr/bin/vantor"

if command -v lintian >/dev/null; then
  lint=(lintian --fail-on "error,warning" --display-info "$deb")
  # Lintian warns when it runs as root: an unprivileged user reads the package instead.
  if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
    chmod 755 "$work" "$work/out"
    lint=(runuser -u nobody -- "${lint[@]}")
  fi
  (cd / && "${lint[@]}") >&2 || fail "lintian found errors or warnings"
  say "lintian: no errors, no warnings"
else
  say "lintian is not installed: the package was not linted (apt-get install lintian)"
fi

if [ $install = 1 ]; then
  if vantor_installed vantor; then
    skip "a vantor package is installed already; it is left as it is"
  fi
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)
  installed_here=1
  "${apt[@]}" install "$deb" >&2 || fail "apt-get install $deb"
  vantor_installed vantor || fail "vantor is not installed after apt-get install"
  [ "$(command -v vantor)" = /usr/bin/vantor ] || fail "vantor is not /usr/bin/vantor on the PATH"
  run_exercise vantor
  packed="$(dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }')"
  # Nothing of the package is left but the directories other packages share, and dpkg keeps no
  # record of it (it has no configuration files that remove would keep).
  check_gone() {
    dpkg-query -W -f='${Status}' vantor 2>/dev/null | grep -qv "not-installed" &&
      fail "after apt-get $1, dpkg still knows vantor: $(dpkg-query -W -f='${Status}' vantor)"
    local path left=""
    while IFS= read -r path; do
      [ -n "$path" ] && [ "$path" != / ] || continue
      if [ -d "$path" ]; then
        [ -z "$(dpkg -S "${path%/}" 2>/dev/null)" ] && left+=" $path"
      elif [ -e "$path" ]; then
        left+=" $path"
      fi
    done <<<"$packed"
    [ -z "$left" ] || fail "left behind after apt-get $1:$left"
    say "apt-get $1 left nothing behind"
  }
  "${apt[@]}" remove vantor >&2 || fail "apt-get remove vantor"
  check_gone remove
  "${apt[@]}" install "$deb" >&2 || fail "apt-get install $deb"
  "${apt[@]}" purge vantor >&2 || fail "apt-get purge vantor"
  installed_here=0
  check_gone purge
  say "installed, ran, removed and purged; nothing left behind"
fi
say "OK"
