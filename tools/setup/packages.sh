#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages Vantor needs when any is missing. Sourced by run.sh and test.sh.
VANTOR_BUILD_PACKAGES="build-essential cmake pkg-config libsdl2-dev libpng-dev libadplug-dev
  libfluidsynth-dev timgm6mb-soundfont librtmidi-dev libasound2-dev console-data"
vantor_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The MIDI out tests start a JACK server of their own: jackd1, which goes with the libjack-dev
# librtmidi-dev brings, unless the host has a JACK server already (jackd2, PipeWire's), which
# installing jackd1 would remove; the tests use the one there is.
vantor_jack_package() {
  for p in jackd1 jackd2 pipewire-jack; do vantor_installed "$p" && return 0; done
  echo jackd1
}
# strace: the monkey test traces the files the program names. pulseaudio, pulseaudio-utils
# (parec) and stress-ng: sound servers of the tests' own, killed under the window or heard with
# every core busy. lintian: the Debian package's check. The GM soundfonts besides TimGM6mb
# (FluidR3_GM, which becomes the default one, and csound's sf_GMbank): the synthesizer's levels
# are tested on each.
VANTOR_TEST_PACKAGES="googletest libgtest-dev libbenchmark-dev strace pulseaudio pulseaudio-utils stress-ng lintian
  xvfb xdotool x11-utils openbox appstream desktop-file-utils chromium
  fluid-soundfont-gm csound-soundfont $(vantor_jack_package)"
VANTOR_FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"

vantor_install_packages() {
  local missing=()
  for p in "$@"; do
    vantor_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
