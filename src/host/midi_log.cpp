// SPDX-License-Identifier: GPL-2.0-or-later
// The log is written through the C library's buffer and flushed once a second of machine time,
// so a run that is killed still leaves every line up to its last second.
#include "host/midi_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "pc/machine.h"
#include "pc/midi_cable.h"

namespace host {

namespace {

struct MidiLog {
  std::FILE* file = nullptr;
  pc::TimeNs lastFlush_ns = 0;
  bool failed = false;
};

MidiLog g_log;

void reportFailure() {
  if (g_log.failed) return;
  g_log.failed = true;
  std::fprintf(stderr, "vantor: the MIDI log could not be written: %s\n", std::strerror(errno));
}

void logByte(void*, pc::MidiPort port, uint8_t byte, pc::TimeNs time_ns) {
  if (!g_log.file || g_log.failed) return;
  if (std::fprintf(g_log.file, "%" PRId64 " %s %02X\n", time_ns / pc::NS_PER_US, pc::midiPortName(port), byte) < 0) {
    reportFailure();
    return;
  }
  if (time_ns - g_log.lastFlush_ns >= pc::NS_PER_S) {
    g_log.lastFlush_ns = time_ns;
    if (std::fflush(g_log.file) != 0) reportFailure();
  }
}

void closeMidiLog() {
  if (!g_log.file) return;
  pc::midiCableRemoveSink(logByte, nullptr);
  if (std::fclose(g_log.file) != 0) reportFailure();
  g_log.file = nullptr;
}

} // namespace

bool startMidiLog(const std::string& path, std::string& error) {
  closeMidiLog();
  g_log = MidiLog{};
  g_log.file = std::fopen(path.c_str(), "w");
  if (!g_log.file) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  pc::midiCableAddSink(logByte, nullptr);
  pc::addShutdownHook(closeMidiLog);
  return true;
}

} // namespace host
