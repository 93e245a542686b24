// SPDX-License-Identifier: GPL-2.0-or-later
// What a listener heard, set against what the program meant to play: a capture of the sound
// server's output compared note by note with the virtual-time recording of the same script.
// A dropout is a run of digital silence in what was heard where the recording sounds.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testing_host {

constexpr size_t BLOCK_FRAMES = 48;           // 1 ms at 48 kHz: the grain of a note's start and end
constexpr int SOUNDING_PEAK = 328;            // -40 dBFS: a block above it sounds
constexpr size_t BRIDGED_BLOCKS = 8;          // quieter stretches this short stay inside the note
constexpr size_t SHORTEST_NOTE_BLOCKS = 8;    // shorter runs are a dying note's last swells, not notes
constexpr int AUDIBLE_PEAK = 33;              // -60 dBFS: silence in place of anything quieter goes unheard
constexpr size_t MIN_GAP_FRAMES = 16;         // exact silence this long is a gap (the device's smallest step is 64)
constexpr size_t LONGEST_GAP_FRAMES = 96000;  // longer silence is a rest, not a gap (2 s)
constexpr size_t GAP_MARGIN_FRAMES = 240;     // where a gap is looked for in the recording (5 ms either side)
constexpr size_t MATCH_WINDOW_FRAMES = 24000; // how far a note may sit from where the last one put it

struct Note {
  size_t on, off; // frames, `off` one past the last sounding block
};

inline bool silentFrame(const std::vector<int16_t>& stereo, size_t frame) {
  return stereo[2 * frame] == 0 && stereo[2 * frame + 1] == 0;
}

// The notes of `stereo`: runs of sounding 1 ms blocks, with short quiet stretches bridged. A
// chord's release may rise over the level for a block or two after it ends; whether it does
// depends on where the release met the machine's clock, so such fragments are not notes.
inline std::vector<Note> notesOf(const std::vector<int16_t>& stereo) {
  std::vector<Note> notes;
  size_t blocks = stereo.size() / 2 / BLOCK_FRAMES;
  for (size_t b = 0; b < blocks; ++b) {
    int peak = 0;
    for (size_t i = 2 * b * BLOCK_FRAMES; i < 2 * (b + 1) * BLOCK_FRAMES; ++i) peak = std::max(peak, std::abs(int{stereo[i]}));
    if (peak < SOUNDING_PEAK) continue;
    size_t on = b * BLOCK_FRAMES, off = on + BLOCK_FRAMES;
    if (!notes.empty() && on <= notes.back().off + BRIDGED_BLOCKS * BLOCK_FRAMES) notes.back().off = off;
    else notes.push_back({on, off});
  }
  notes.erase(std::remove_if(notes.begin(), notes.end(),
                             [](const Note& n) { return n.off - n.on < SHORTEST_NOTE_BLOCKS * BLOCK_FRAMES; }),
              notes.end());
  return notes;
}

// Runs of exact silence between MIN_GAP_FRAMES and LONGEST_GAP_FRAMES long with sound on both
// sides, as [start, end) frames.
inline std::vector<Note> gapsOf(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  std::vector<Note> gaps;
  to = std::min(to, stereo.size() / 2);
  size_t f = from;
  while (f < to && silentFrame(stereo, f)) ++f;
  while (f < to) {
    while (f < to && !silentFrame(stereo, f)) ++f;
    size_t start = f;
    while (f < to && silentFrame(stereo, f)) ++f;
    if (f < to && f - start >= MIN_GAP_FRAMES && f - start <= LONGEST_GAP_FRAMES) gaps.push_back({start, f});
  }
  return gaps;
}

// The frequency, in cycles per frame, of the strongest component of the sum of both channels
// between `from` and `to`; with `near` > 0, of the strongest within 3 % of it. A chord's tones
// keep their own frequencies whatever their phases, where the rate at which their sum crosses
// zero does not. A Hann window over a power of two of frames, zero-padded four times, and the
// peak placed between bins on the logarithm of the magnitudes: a cent is 0.06 %.
inline double peakFrequency(const std::vector<int16_t>& stereo, size_t from, size_t to, double near = 0.0) {
  size_t n = 1;
  while (2 * n <= to - from) n *= 2;
  if (n < 4096) return 0.0;
  size_t size = 4 * n;
  std::vector<std::complex<double>> x(size);
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < n; ++i) {
    double window = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(n - 1));
    x[i] = window * (static_cast<double>(stereo[2 * (from + i)]) + stereo[2 * (from + i) + 1]);
  }
  for (size_t i = 1, j = 0; i < size; ++i) {
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= size; len *= 2) {
    std::complex<double> step = std::polar(1.0, -2 * pi / static_cast<double>(len));
    for (size_t i = 0; i < size; i += len) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        std::complex<double> even = x[i + k], odd = w * x[i + k + len / 2];
        x[i + k] = even + odd;
        x[i + k + len / 2] = even - odd;
      }
    }
  }
  size_t lo = 1, hi = size / 2 - 1;
  if (near > 0) {
    lo = std::max<size_t>(1, static_cast<size_t>(near * 0.97 * static_cast<double>(size)));
    hi = std::min(hi, static_cast<size_t>(near * 1.03 * static_cast<double>(size)) + 1);
  }
  size_t best = lo;
  for (size_t k = lo; k < hi; ++k)
    if (std::abs(x[k]) > std::abs(x[best])) best = k;
  double a = std::log(std::abs(x[best - 1]) + 1e-9), b = std::log(std::abs(x[best]) + 1e-9),
         c = std::log(std::abs(x[best + 1]) + 1e-9);
  double shift = a - 2 * b + c < 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
  return (static_cast<double>(best) + shift) / static_cast<double>(size);
}

struct HeardNote {
  Note recorded, heard;
  double pitch_cents = 0; // heard against recorded over the note's steady part (0 where too short)
  bool pitched = false;
  double offLate_ms = 0;  // how much later after its start the note ended than in the recording
};

struct Dropout {
  size_t at, frames;    // in the capture
  long long recordedAt; // where the recording has the same moment, by the note that placed it
};

struct Hearing {
  std::vector<HeardNote> notes;
  size_t missing = 0; // recorded notes not heard
  std::vector<Dropout> dropouts;
  // Those of a millisecond or more: the ring and the server run dry by whole device and server
  // blocks, while a shorter one may be a dying note's own zeros that the real-time run's
  // timing put a little elsewhere than the recording has them.
  size_t wholeDropouts() const {
    size_t n = 0;
    for (const Dropout& d : dropouts) n += d.frames >= BLOCK_FRAMES;
    return n;
  }
  double dropout_ms() const {
    double ms = 0;
    for (const Dropout& d : dropouts) ms += d.frames / 48.0;
    return ms;
  }
};

// Whether the recording has exact silence of `frames` or half a gap near `at`, or is too quiet
// where the gap falls for silence in its place to be heard (a dying note's last steps, which the
// real-time run rounds to zero a little elsewhere than the recording does).
inline bool recordingRestsNear(const std::vector<int16_t>& recorded, long long at, size_t frames) {
  long long length = static_cast<long long>(recorded.size() / 2);
  long long from = std::max(0LL, at - static_cast<long long>(GAP_MARGIN_FRAMES));
  long long to = std::min(length, at + static_cast<long long>(frames + GAP_MARGIN_FRAMES));
  size_t run = 0;
  for (long long f = from; f < to; ++f) {
    run = silentFrame(recorded, static_cast<size_t>(f)) ? run + 1 : 0;
    if (run >= std::min(frames, MIN_GAP_FRAMES / 2)) return true;
  }
  int peak = 0;
  for (long long f = std::max(0LL, at); f < std::min(length, at + static_cast<long long>(frames)); ++f)
    for (int c = 0; c < 2; ++c) peak = std::max(peak, std::abs(int{recorded[2 * static_cast<size_t>(f) + c]}));
  return from >= to || peak < AUDIBLE_PEAK;
}

// Matches the heard notes to the recorded ones in order (each looked for near where the
// previous match puts it: the real-time run's timeline wanders against the machine's), and
// takes every gap heard where the matched recording sounds as a dropout.
inline Hearing compareHeard(const std::vector<int16_t>& recorded, const std::vector<int16_t>& heard, uint32_t rate_hz) {
  Hearing h;
  std::vector<Note> want = notesOf(recorded), got = notesOf(heard);
  double frame_ms = 1000.0 / rate_hz;
  size_t next = 0;
  long long shift = 0; // heard frame minus recorded frame
  for (const Note& w : want) {
    long long expected = static_cast<long long>(w.on) + shift;
    size_t best = got.size();
    long long bestDistance = 0;
    for (size_t j = next; j < got.size(); ++j) {
      long long on = static_cast<long long>(got[j].on);
      long long distance = h.notes.empty() ? 0 : std::llabs(on - expected);
      if (!h.notes.empty() && on > expected + static_cast<long long>(MATCH_WINDOW_FRAMES)) break;
      if (!h.notes.empty() && distance > static_cast<long long>(MATCH_WINDOW_FRAMES)) continue;
      if (best == got.size() || distance < bestDistance) {
        best = j;
        bestDistance = distance;
      }
      if (h.notes.empty()) break; // the first note is the first thing heard
    }
    if (best == got.size()) {
      ++h.missing;
      continue;
    }
    const Note& g = got[best];
    shift = static_cast<long long>(g.on) - static_cast<long long>(w.on);
    HeardNote n{w, g};
    n.offLate_ms = (static_cast<double>(g.off - g.on) - static_cast<double>(w.off - w.on)) * frame_ms;
    size_t length = std::min(w.off - w.on, g.off - g.on);
    size_t settle = rate_hz / 50, release = rate_hz / 100;
    if (length > settle + release + rate_hz / 10) {
      double a = peakFrequency(recorded, w.on + settle, w.on + length - release);
      double b = a > 0 ? peakFrequency(heard, g.on + settle, g.on + length - release, a) : 0.0;
      if (a > 0 && b > 0) {
        n.pitch_cents = 1200.0 * std::log2(b / a);
        n.pitched = true;
      }
    }
    h.notes.push_back(n);
    next = best + 1;
  }
  // Each gap is looked for in the recording where the last note heard before it puts it, or the
  // next one where the gap ends as that note begins: a note after a device's silence may come
  // later or sooner against the one before than it did in the recording.
  if (h.notes.empty()) return h;
  for (const Note& gap : gapsOf(heard, h.notes.front().heard.on, heard.size() / 2)) {
    auto after = std::upper_bound(h.notes.begin(), h.notes.end(), gap.on,
                                  [](size_t at, const HeardNote& n) { return at < n.heard.on; });
    bool endsAtNext = after != h.notes.end() && after->heard.on <= gap.off + GAP_MARGIN_FRAMES;
    const HeardNote& by = endsAtNext ? *after : *(after - 1);
    long long at = static_cast<long long>(gap.on) - static_cast<long long>(by.heard.on) + static_cast<long long>(by.recorded.on);
    if (!recordingRestsNear(recorded, at, gap.off - gap.on)) h.dropouts.push_back({gap.on, gap.off - gap.on, at});
  }
  return h;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace testing_host
