// What an end-to-end run leaves to look at: screenshots read back with libpng and their text read
// with the program's own font, and the recording cut into the stretches where something sounds.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"

namespace e2e {

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb; // 0x00RRGGBB
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// An empty shot when the file is missing or no PNG.
Shot readShot(const std::string& path);

// The text in colour `fg` of the 16 screen lines from `line` between columns x1 and x2, whatever
// column it starts in, read with the font of the built VANTOR.DAT: ' ' for a blank cell, "?" when
// a cell matches no glyph. By default white on black between the meter panels, where the training
// lines are.
std::string readLine(const Shot& shot, int line, uint32_t fg = 0xFFFFFF, int x1 = 72, int x2 = 568);

struct Recording {
  double rate = 0;
  std::vector<double> mono;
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

// One run of the program on a fresh drive C: with a script, its recording and its screenshots.
struct Session {
  TempDrive drive;
  RunResult result;
  std::map<std::string, Shot> shots;
  Recording wav;

  // Runs the script; `shot NAME` lines become screenshots kept by name.
  void run(const std::string& script, std::vector<std::string> extra = {});
};

} // namespace e2e
