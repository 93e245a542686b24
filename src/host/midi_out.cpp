// SPDX-License-Identifier: GPL-2.0-or-later
// RtMidi's ALSA output: the sequencer is opened non-blocking, so a full or vanished destination
// makes a send fail instead of wait. A destination that goes away unsubscribes quietly, so the
// port list is looked at again, at most once a second of host time, while MIDI flows.
#include "host/midi_out.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "host/midi_parser.h"
#include "pc/midi_cable.h"

namespace host {

namespace {

constexpr const char* CLIENT_NAME = "Vantor";
constexpr const char* PORT_NAME = "Vantor MIDI out";
constexpr const char* MIDI_THROUGH = "Midi Through";
constexpr auto PORT_CHECK_INTERVAL = std::chrono::seconds(1);

struct MidiOut {
  std::unique_ptr<RtMidiOut> rtmidi;
  std::string portName;
  MidiPortParsers parsers;
  bool failed = false;
  std::chrono::steady_clock::time_point nextPortCheck;
};

MidiOut g_out;

// ALSA's library and RtMidi both report on stderr on their own; the host says what matters once.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct QuietStderr {
  std::streambuf* saved = std::cerr.rdbuf(nullptr);
  QuietStderr() { snd_lib_error_set_handler(quietAlsa); }
  ~QuietStderr() {
    std::cerr.rdbuf(saved);
    std::cerr.clear();
  }
};

// A connection to the sequencer, or nullptr with the reason.
std::unique_ptr<RtMidiOut> openSequencer(std::string& error) {
  QuietStderr quiet;
  try {
    return std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, CLIENT_NAME);
  } catch (const RtMidiError& e) {
    error = "no ALSA sequencer (" + e.getMessage() + ")";
  }
  return nullptr;
}

// Errors after the start come here instead of being thrown or printed.
void onRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
  if (type == RtMidiError::DEBUG_WARNING) return;
  if (g_out.failed) return;
  g_out.failed = true;
  std::fprintf(stderr, "vantor: MIDI out %s: %s; MIDI goes nowhere from now on\n", g_out.portName.c_str(), text.c_str());
}

std::vector<std::string> portNames(RtMidiOut& rtmidi) {
  QuietStderr quiet;
  std::vector<std::string> names;
  unsigned count = rtmidi.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(rtmidi.getPortName(i));
  return names;
}

void checkPortStillThere() {
  auto now = std::chrono::steady_clock::now();
  if (now < g_out.nextPortCheck) return;
  g_out.nextPortCheck = now + PORT_CHECK_INTERVAL;
  std::vector<std::string> names = portNames(*g_out.rtmidi);
  if (std::find(names.begin(), names.end(), g_out.portName) != names.end()) return;
  g_out.failed = true;
  std::fprintf(stderr, "vantor: MIDI out %s has gone away; MIDI goes nowhere from now on\n", g_out.portName.c_str());
}

void onCableByte(void*, pc::MidiPort port, uint8_t byte, pc::TimeNs) {
  if (g_out.failed || !g_out.rtmidi) return;
  MidiMessage m;
  if (!midiParse(g_out.parsers[static_cast<int>(port)], byte, m)) return;
  checkPortStillThere();
  if (g_out.failed) return;
  if (m.sysex) {
    g_out.rtmidi->sendMessage(m.sysex, m.sysexLength);
  } else {
    g_out.rtmidi->sendMessage(m.bytes, m.length);
  }
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

bool listMidiOutPorts(std::vector<std::string>& names, std::string& error) {
  std::unique_ptr<RtMidiOut> rtmidi = openSequencer(error);
  if (!rtmidi) return false;
  names = portNames(*rtmidi);
  return true;
}

int chooseMidiOutPort(const std::vector<std::string>& names, const std::string& port) {
  if (port.empty()) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].rfind(MIDI_THROUGH, 0) != 0) return static_cast<int>(i);
    return names.empty() ? -1 : 0;
  }
  if (std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    unsigned long index = port.size() <= 6 ? std::strtoul(port.c_str(), nullptr, 10) : names.size();
    return index < names.size() ? static_cast<int>(index) : -1;
  }
  std::string wanted = lower(port);
  for (size_t i = 0; i < names.size(); ++i)
    if (lower(names[i]).find(wanted) != std::string::npos) return static_cast<int>(i);
  return -1;
}

bool startMidiOut(const std::string& port, std::string& error) {
  stopMidiOut();
  std::unique_ptr<RtMidiOut> rtmidi = openSequencer(error);
  if (!rtmidi) return false;
  std::vector<std::string> names = portNames(*rtmidi);
  int index = chooseMidiOutPort(names, port);
  if (index < 0) {
    error = names.empty() ? "no MIDI output port (see --list-midi)"
                          : "no MIDI output port '" + port + "' (see --list-midi)";
    return false;
  }
  std::string openError;
  rtmidi->setErrorCallback(
      [](RtMidiError::Type type, const std::string& text, void* data) {
        if (type != RtMidiError::DEBUG_WARNING && static_cast<std::string*>(data)->empty())
          *static_cast<std::string*>(data) = text;
      },
      &openError);
  {
    QuietStderr quiet;
    rtmidi->openPort(static_cast<unsigned>(index), PORT_NAME);
  }
  if (!openError.empty() || !rtmidi->isPortOpen()) {
    error = "cannot open MIDI output port " + names[index] + (openError.empty() ? "" : " (" + openError + ")");
    return false;
  }
  rtmidi->setErrorCallback(onRtMidiError, nullptr);
  g_out.rtmidi = std::move(rtmidi);
  g_out.portName = names[index];
  g_out.failed = false;
  g_out.nextPortCheck = std::chrono::steady_clock::now() + PORT_CHECK_INTERVAL;
  pc::midiCableAddSink(onCableByte, nullptr);
  return true;
}

void stopMidiOut() {
  pc::midiCableRemoveSink(onCableByte, nullptr);
  if (g_out.rtmidi) {
    QuietStderr quiet;
    g_out.rtmidi.reset();
  }
  g_out.parsers = {};
  g_out.failed = false;
}

bool midiOutRunning() { return g_out.rtmidi && !g_out.failed; }

const std::string& midiOutPortName() { return g_out.portName; }

int printMidiOutPorts() {
  std::vector<std::string> names;
  std::string error;
  if (!listMidiOutPorts(names, error)) {
    std::fprintf(stderr, "vantor: %s\n", error.c_str());
    return 0;
  }
  if (names.empty()) std::fprintf(stderr, "vantor: no MIDI output ports\n");
  for (size_t i = 0; i < names.size(); ++i) std::printf("%zu: %s\n", i, names[i].c_str());
  return 0;
}

} // namespace host
