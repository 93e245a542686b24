// SPDX-License-Identifier: GPL-2.0-or-later
// One scripted run of the program with its recording and screenshots, and what the tests measure
// in them: the stretches where something sounds and their pitch, the palette's colours.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "e2e/screen_text.h"

namespace e2e {

struct Recording {
  double rate = 0;
  std::vector<double> mono;
  std::vector<int16_t> stereo; // the frames as written, left and right
};

Recording readWav(const std::string& path);

struct Segment {
  double from_ms, to_ms;
  double length() const { return to_ms - from_ms; }
};

// The stretches of sound, in 1 ms frames: a frame is sounding when its level passes a threshold.
std::vector<Segment> soundingSegments(const Recording& rec, double threshold = 0.01);

double noteHz(int note);

// The frequency heard in the middle part of a segment, searched within 4 % of `expectedHz`.
double pitchIn(const Recording& rec, const Segment& s, double expectedHz);

// The colour of PALETTE entry `colour` as a screenshot shows it.
uint32_t colourRgb(uint8_t colour);

// A run on a fresh drive C: with a script, its recording and its screenshots.
struct Session {
  TempDrive drive;
  RunResult result;
  std::map<std::string, Shot> shots;
  Recording wav;

  // Runs the script; `shot NAME` lines become screenshots kept by name.
  void run(const std::string& script, std::vector<std::string> extra = {});
};

} // namespace e2e
