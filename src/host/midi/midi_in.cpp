// SPDX-License-Identifier: GPL-2.0-or-later
// RtMidiIn delivers on a thread of its own: the messages wait in a locked queue, and a safe point
// of the program's thread hands them to the MPU-401. Whether the port is still there is looked
// at from the program's thread: for JACK when our own client heard that a port, a client or the
// server went; for ALSA once a second of host time, through a second client that only lists
// ports (the receiving client's handle belongs to its thread).
#include "host/midi/midi_in.h"

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "host/midi/midi_out.h"
#include "host/midi/midi_ports.h"
#include "pc/cpu/cpu.h"
#include "pc/sound/mpu401.h"

namespace host {

namespace {

constexpr const char* CLIENT_NAME = "Vantor in";
constexpr const char* LIST_CLIENT_NAME = "Vantor in list";
constexpr const char* WATCH_CLIENT_NAME = "Vantor in watch";
constexpr const char* PORT_NAME = "Vantor MIDI in";
constexpr auto PORT_CHECK_INTERVAL = std::chrono::seconds(1);
// Host time is read only every so many safe points: it is a safe point's largest cost.
constexpr unsigned SAFE_POINTS_PER_CLOCK_READ = 1024;
// What waits for the program's thread at most; a keyboard's notes take a few bytes each.
constexpr size_t QUEUE_CAPACITY = 4096;

using ApiIn = ApiPorts<RtMidiIn>;

// Filled on RtMidi's thread, emptied on the program's.
struct Arrivals {
  std::mutex lock;
  std::vector<uint8_t> bytes;
  std::atomic<bool> waiting{false};
};

struct MidiIn {
  ApiIn in; // open while `rtmidi` is there
  std::unique_ptr<RtMidiIn> lister; // ALSA only
  std::string portName;
  bool failed = false;
  unsigned safePoints = 0;
  std::chrono::steady_clock::time_point nextPortCheck;
};

MidiIn g_in;
Arrivals g_arrivals;

void onMessage(double, std::vector<unsigned char>* message, void*) {
  std::lock_guard<std::mutex> hold(g_arrivals.lock);
  if (g_arrivals.bytes.size() + message->size() > QUEUE_CAPACITY) return;
  g_arrivals.bytes.insert(g_arrivals.bytes.end(), message->begin(), message->end());
  g_arrivals.waiting = true;
}

void onRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
  if (type == RtMidiError::DEBUG_WARNING || g_in.failed) return;
  g_in.failed = true;
  std::fprintf(stderr, "vantor: MIDI in %s: %s; nothing more comes in\n", g_in.portName.c_str(), text.c_str());
}

bool alsaPortStillThere() {
  if (!g_in.lister) return true;
  std::vector<std::string> names = portNames(*g_in.lister);
  return std::find(names.begin(), names.end(), g_in.portName) != names.end();
}

void checkPortStillThere() {
  bool serverGone = false;
  if (JackWatch* watch = g_in.in.watch.get()) {
    JackLook look = jackLook(*watch, g_in.portName);
    if (look == JackLook::PortsThere) return;
    serverGone = look == JackLook::ServerGone;
  } else {
    if (++g_in.safePoints < SAFE_POINTS_PER_CLOCK_READ) return;
    g_in.safePoints = 0;
    auto now = std::chrono::steady_clock::now();
    if (now < g_in.nextPortCheck) return;
    g_in.nextPortCheck = now + PORT_CHECK_INTERVAL;
    if (alsaPortStillThere()) return;
  }
  g_in.failed = true;
  std::fprintf(stderr, "vantor: MIDI in %s has gone away%s; nothing more comes in\n", g_in.portName.c_str(),
               serverGone ? " with the JACK server" : "");
}

void onSafePoint() {
  if (!g_in.in.rtmidi || g_in.failed) return;
  if (g_arrivals.waiting.exchange(false)) {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard<std::mutex> hold(g_arrivals.lock);
      bytes.swap(g_arrivals.bytes);
    }
    midiInArrive(bytes.data(), bytes.size());
  }
  checkPortStillThere();
}

} // namespace

bool listMidiInPorts(std::vector<std::string>& names, std::string& error) {
  std::vector<ApiIn> apis = openApis<RtMidiIn>(CLIENT_NAME, WATCH_CLIENT_NAME, error);
  names = allPortNames(apis);
  for (ApiIn& api : apis) closeApi(api);
  return !apis.empty();
}

bool startMidiIn(const std::string& port, std::string& error) {
  stopMidiIn();
  ApiIn in;
  std::string name;
  auto prepare = [](RtMidiIn& rtmidi) {
    // System exclusive, timing and active sensing are nothing an answer is made of.
    rtmidi.ignoreTypes(true, true, true);
    rtmidi.setCallback(onMessage, nullptr);
  };
  if (!openChosenPort(port, PortNames{CLIENT_NAME, WATCH_CLIENT_NAME, PORT_NAME, "input"}, prepare, in, name, error))
    return false;
  in.rtmidi->setErrorCallback(onRtMidiError, nullptr);
  if (!in.watch) {
    LibraryCall call;
    try {
      g_in.lister = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, LIST_CLIENT_NAME);
    } catch (const RtMidiError&) {
      g_in.lister.reset();
    }
  }
  g_in.in = std::move(in);
  g_in.portName = name;
  g_in.failed = false;
  g_in.nextPortCheck = std::chrono::steady_clock::now() + PORT_CHECK_INTERVAL;
  pc::addSafePointHook(onSafePoint);
  return true;
}

void stopMidiIn() {
  {
    LibraryCall call;
    g_in.lister.reset();
  }
  closeApi(g_in.in);
  g_in.failed = false;
  std::lock_guard<std::mutex> hold(g_arrivals.lock);
  g_arrivals.bytes.clear();
  g_arrivals.waiting = false;
}

bool midiInRunning() { return g_in.in.rtmidi && !g_in.failed; }

const std::string& midiInPortName() { return g_in.portName; }

void midiInArrive(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) pc::mpu401Receive(bytes[i]);
}

int printMidiPorts() {
  int status = printMidiOutPorts();
  std::vector<std::string> names;
  std::string error;
  // Where there is no sequencer, the outputs have said so.
  if (!listMidiInPorts(names, error)) return status;
  for (size_t i = 0; i < names.size(); ++i) std::printf("in %zu: %s\n", i, names[i].c_str());
  return status;
}

} // namespace host
