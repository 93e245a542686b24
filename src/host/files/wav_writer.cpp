// SPDX-License-Identifier: GPL-2.0-or-later
// A canonical 44-byte RIFF/WAVE header (PCM format 1) followed by the frames. The sizes in the
// header are brought up to date every second of sound as well as at the end, so a run that is
// killed still leaves a file that plays up to its last second.
#include "host/files/wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/options.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"

namespace host {

namespace {

constexpr uint32_t HEADER_BYTES = 44;
constexpr uint32_t BYTES_PER_FRAME = 4;
// The RIFF sizes are 32-bit: the data stops growing before they would overflow.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - HEADER_BYTES - 0xFFFF;

struct WavWriter {
  std::FILE* file = nullptr;
  std::string path;
  uint32_t rate_hz = 0;
  uint64_t frames = 0;
  uint64_t framesAtLastHeader = 0;
  bool full = false;
  bool failed = false;
  bool finishing = false; // the machine is shutting down: the run has ended already
};

WavWriter g_wav;

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
  put16(at, static_cast<uint16_t>(v));
  put16(at + 2, static_cast<uint16_t>(v >> 16));
}

bool writeHeader() {
  uint32_t dataBytes = static_cast<uint32_t>(g_wav.frames * BYTES_PER_FRAME);
  uint8_t h[HEADER_BYTES];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, HEADER_BYTES - 8 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1); // PCM
  put16(h + 22, 2);
  put32(h + 24, g_wav.rate_hz);
  put32(h + 28, g_wav.rate_hz * BYTES_PER_FRAME);
  put16(h + 32, BYTES_PER_FRAME);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
  long end = std::ftell(g_wav.file);
  if (std::fseek(g_wav.file, 0, SEEK_SET) != 0) return false;
  bool ok = std::fwrite(h, 1, HEADER_BYTES, g_wav.file) == HEADER_BYTES;
  if (end > 0 && std::fseek(g_wav.file, end, SEEK_SET) != 0) ok = false;
  return ok && std::fflush(g_wav.file) == 0;
}

void endRun(void*) { pc::endProgram(EXIT_USAGE); }

// A recording that cannot go on ends the run, as a screenshot that cannot be written does: the
// program is stopped at the next safe point, never inside the mixer that called here.
void reportFailure() {
  if (g_wav.failed) return;
  g_wav.failed = true;
  std::fprintf(stderr, "vantor: --record %s: cannot write the recording: %s\n", g_wav.path.c_str(), std::strerror(errno));
  if (!g_wav.finishing) pc::scheduleEvent(pc::lastKnownTime(), endRun, nullptr);
}

void takeFrames(void*, const int16_t* stereo, size_t frames) {
  if (!g_wav.file || g_wav.failed || g_wav.full) return;
  if ((g_wav.frames + frames) * BYTES_PER_FRAME > MAX_DATA_BYTES) {
    frames = static_cast<size_t>(MAX_DATA_BYTES / BYTES_PER_FRAME - g_wav.frames);
    g_wav.full = true;
    std::fprintf(stderr, "vantor: the recording reached the largest size a WAV file can hold\n");
  }
  // WAV samples are little-endian, as the host's are on every machine we build for.
  static_assert(std::endian::native == std::endian::little);
  if (std::fwrite(stereo, BYTES_PER_FRAME, frames, g_wav.file) != frames) {
    reportFailure();
    return;
  }
  g_wav.frames += frames;
  if (g_wav.frames - g_wav.framesAtLastHeader >= g_wav.rate_hz) {
    g_wav.framesAtLastHeader = g_wav.frames;
    if (!writeHeader()) reportFailure();
  }
}

void finishRecording() {
  if (!g_wav.file) return;
  g_wav.finishing = true;
  pc::mixerRenderToNow();
  if (!g_wav.failed && !writeHeader()) reportFailure();
  if (std::fclose(g_wav.file) != 0) reportFailure();
  g_wav.file = nullptr;
}

} // namespace

bool startRecording(const std::string& path, std::string& error) {
  finishRecording();
  g_wav = WavWriter{};
  g_wav.path = path;
  g_wav.file = std::fopen(path.c_str(), "wb");
  if (!g_wav.file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  g_wav.rate_hz = pc::mixerRate_hz();
  if (!writeHeader()) {
    error = path + ": " + std::strerror(errno);
    std::fclose(g_wav.file);
    g_wav.file = nullptr;
    return false;
  }
  pc::mixerRenderToNow(); // the recording starts with the present frame
  pc::mixerAddSink(takeFrames, nullptr);
  pc::addShutdownHook(finishRecording);
  return true;
}

uint64_t recordedFrames() { return g_wav.file ? g_wav.frames : 0; }

bool recordingFailed() { return g_wav.failed; }

} // namespace host
