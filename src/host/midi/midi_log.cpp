// SPDX-License-Identifier: GPL-2.0-or-later
// The log is written through the C library's buffer and flushed once a second of machine time,
// so a run that is killed still leaves every line up to its last second.
#include "host/midi/midi_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/options.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/midi_cable.h"

namespace host {

namespace {

struct MidiLog {
  std::FILE* file = nullptr;
  std::string path;
  pc::TimeNs lastFlush_ns = 0;
  bool failed = false;
  bool closing = false; // the machine is shutting down: the run has ended already
};

MidiLog g_log;

void endRun(void*) { pc::endProgram(EXIT_USAGE); }

// A log that cannot go on ends the run at the next safe point, never inside the port that
// called here.
void reportFailure() {
  if (g_log.failed) return;
  g_log.failed = true;
  std::fprintf(stderr, "vantor: --midi-log %s: cannot write the log: %s\n", g_log.path.c_str(), std::strerror(errno));
  if (!g_log.closing) pc::scheduleEvent(pc::lastKnownTime(), endRun, nullptr);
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
  g_log.closing = true;
  pc::midiCableRemoveSink(logByte, nullptr);
  if (std::fclose(g_log.file) != 0) reportFailure();
  g_log.file = nullptr;
}

} // namespace

bool startMidiLog(const std::string& path, std::string& error) {
  closeMidiLog();
  g_log = MidiLog{};
  g_log.path = path;
  g_log.file = std::fopen(path.c_str(), "w");
  if (!g_log.file) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  pc::midiCableAddSink(logByte, nullptr);
  pc::addShutdownHook(closeMidiLog);
  return true;
}

bool midiLogFailed() { return g_log.failed; }

} // namespace host
