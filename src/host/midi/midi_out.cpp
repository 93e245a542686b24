// SPDX-License-Identifier: GPL-2.0-or-later
// RtMidi's outputs, one per host MIDI API it was built with, ALSA's first. ALSA's sequencer is
// opened non-blocking, so a full or vanished destination makes a send fail instead of wait; a
// destination that goes away unsubscribes quietly, so the port list is looked at again, at most
// once a second of host time, while MIDI flows. RtMidi's JACK output says nothing when the server
// stops, and then spins on a buffer nobody drains: a JACK client of our own hears from the server
// when it stops and when a port or client goes, and only then are the ports looked at.
#include "host/midi/midi_out.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/midi/midi_parser.h"
#include "host/midi/midi_ports.h"
#include "pc/sound/midi_cable.h"

namespace host {

namespace {

constexpr const char* CLIENT_NAME = "Vantor";
constexpr const char* WATCH_CLIENT_NAME = "Vantor watch";
constexpr const char* PORT_NAME = "Vantor MIDI out";
constexpr auto PORT_CHECK_INTERVAL = std::chrono::seconds(1);

using ApiOut = ApiPorts<RtMidiOut>;

struct MidiOut {
  ApiOut out; // open while `rtmidi` is there
  std::string portName;
  MidiPortParsers parsers;
  bool failed = false;
  std::chrono::steady_clock::time_point nextPortCheck;
};

MidiOut g_out;

// Errors after the start come here instead of being thrown or printed.
void onRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
  if (type == RtMidiError::DEBUG_WARNING) return;
  if (g_out.failed) return;
  g_out.failed = true;
  std::fprintf(stderr, "vantor: MIDI out %s: %s; MIDI goes nowhere from now on\n", g_out.portName.c_str(), text.c_str());
}

bool portStillThere() {
  std::vector<std::string> names = portNames(*g_out.out.rtmidi);
  return std::find(names.begin(), names.end(), g_out.portName) != names.end();
}

void checkPortStillThere() {
  bool serverGone = false;
  if (JackWatch* watch = g_out.out.watch.get()) {
    JackLook look = jackLook(*watch, g_out.portName);
    if (look == JackLook::PortsThere) return;
    serverGone = look == JackLook::ServerGone;
  } else {
    auto now = std::chrono::steady_clock::now();
    if (now < g_out.nextPortCheck) return;
    g_out.nextPortCheck = now + PORT_CHECK_INTERVAL;
    if (portStillThere()) return;
  }
  g_out.failed = true;
  std::fprintf(stderr, "vantor: MIDI out %s has gone away%s; MIDI goes nowhere from now on\n", g_out.portName.c_str(),
               serverGone ? " with the JACK server" : "");
}

void onCableByte(void*, pc::MidiPort port, uint8_t byte, pc::TimeNs) {
  if (g_out.failed || !g_out.out.rtmidi) return;
  MidiMessage m;
  if (!midiParse(g_out.parsers[static_cast<int>(port)], byte, m)) return;
  checkPortStillThere();
  if (g_out.failed) return;
  if (m.sysex) {
    g_out.out.rtmidi->sendMessage(m.sysex, m.sysexLength);
  } else {
    g_out.out.rtmidi->sendMessage(m.bytes, m.length);
  }
}

} // namespace

bool listMidiOutPorts(std::vector<std::string>& names, std::string& error) {
  std::vector<ApiOut> apis = openApis<RtMidiOut>(CLIENT_NAME, WATCH_CLIENT_NAME, error);
  names = allPortNames(apis);
  for (ApiOut& api : apis) closeApi(api);
  return !apis.empty();
}

int chooseMidiOutPort(const std::vector<std::string>& names, const std::string& port) {
  return chooseMidiPort(names, port);
}

bool startMidiOut(const std::string& port, std::string& error) {
  stopMidiOut();
  ApiOut out;
  std::string name;
  if (!openChosenPort(port, PortNames{CLIENT_NAME, WATCH_CLIENT_NAME, PORT_NAME, "output"}, [](RtMidiOut&) {}, out, name,
                      error))
    return false;
  out.rtmidi->setErrorCallback(onRtMidiError, nullptr);
  g_out.out = std::move(out);
  g_out.portName = name;
  g_out.failed = false;
  g_out.nextPortCheck = std::chrono::steady_clock::now() + PORT_CHECK_INTERVAL;
  pc::midiCableAddSink(onCableByte, nullptr);
  return true;
}

void stopMidiOut() {
  pc::midiCableRemoveSink(onCableByte, nullptr);
  closeApi(g_out.out);
  g_out.parsers = {};
  g_out.failed = false;
}

bool midiOutRunning() { return g_out.out.rtmidi && !g_out.failed; }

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
