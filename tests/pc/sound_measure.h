// SPDX-License-Identifier: GPL-2.0-or-later
// Measurements on rendered stereo sound (interleaved 16-bit frames), for the sound tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testing_pc {

// Frequency from the rising zero crossings of the left channel in frames [from, to), each
// crossing placed by linear interpolation. 0 when fewer than two crossings.
inline double measuredFrequency(const std::vector<int16_t>& stereo, uint32_t rate_hz, size_t from, size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to && 2 * i < stereo.size(); ++i) {
    int a = stereo[2 * (i - 1)], b = stereo[2 * i];
    if (a < 0 && b >= 0) {
      double at = static_cast<double>(i - 1) + static_cast<double>(-a) / (b - a);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(rate_hz) / (last - first);
}

// The largest change between neighbouring frames of either channel in frames [from, to).
inline int largestStep(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  int largest = 0;
  for (size_t i = from + 1; i < to && 2 * i + 1 < stereo.size(); ++i) {
    for (int c = 0; c < 2; ++c) {
      int step = std::abs(stereo[2 * i + c] - stereo[2 * (i - 1) + c]);
      if (step > largest) largest = step;
    }
  }
  return largest;
}

inline int peak(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  int p = 0;
  for (size_t i = 2 * from; i < 2 * to && i < stereo.size(); ++i) p = std::max(p, std::abs(static_cast<int>(stereo[i])));
  return p;
}

// The first frame at or after `from` that is not silent, or SIZE_MAX.
inline size_t firstSound(const std::vector<int16_t>& stereo, size_t from = 0) {
  for (size_t i = from; 2 * i + 1 < stereo.size(); ++i)
    if (stereo[2 * i] != 0 || stereo[2 * i + 1] != 0) return i;
  return SIZE_MAX;
}

} // namespace testing_pc
