// SPDX-License-Identifier: GPL-2.0-or-later
// RtMidi's outputs, one per host MIDI API it was built with, ALSA's first. ALSA's sequencer is
// opened non-blocking, so a full or vanished destination makes a send fail instead of wait; a
// destination that goes away unsubscribes quietly, so the port list is looked at again, at most
// once a second of host time, while MIDI flows. RtMidi's JACK output says nothing when the server
// stops, and then spins on a buffer nobody drains: a JACK client of our own hears from the server
// when it stops and when a port or client goes, and only then are the ports looked at.
#include "host/midi_out.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pthread.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>

#include "host/library_messages.h"
#include "host/midi_parser.h"
#include "pc/midi_cable.h"

namespace host {

namespace {

constexpr const char* CLIENT_NAME = "Vantor";
constexpr const char* WATCH_CLIENT_NAME = "Vantor watch";
constexpr const char* PORT_NAME = "Vantor MIDI out";
constexpr const char* MIDI_THROUGH = "Midi Through";
constexpr auto PORT_CHECK_INTERVAL = std::chrono::seconds(1);

// The JACK server as our own client sees it; the flags are set on JACK's thread.
struct JackWatch {
  jack_client_t* client = nullptr;
  std::atomic<bool> gone{false};
  std::atomic<bool> portsWent{false};
  std::string ourPort; // RtMidi's output port, once connected
};

// One API's output and its ports, numbered in the list after the APIs before it.
struct ApiOut {
  std::unique_ptr<RtMidiOut> rtmidi;
  std::unique_ptr<JackWatch> watch; // JACK only
  std::vector<std::string> names;
};

struct MidiOut {
  ApiOut out; // open while `rtmidi` is there
  std::string portName;
  MidiPortParsers parsers;
  bool failed = false;
  std::chrono::steady_clock::time_point nextPortCheck;
};

MidiOut g_out;

// Around every call into RtMidi, ALSA or JACK: their messages are silenced (RtMidi's own go to
// std::cerr), and a write to a JACK
// server that has gone is an error the library sees instead of a SIGPIPE that ends Vantor. JACK's
// threads inherit the blocked signal from the thread that makes them.
struct LibraryCall {
  std::streambuf* saved = std::cerr.rdbuf(nullptr);
  sigset_t savedMask;
  LibraryCall() {
    quietLibraryMessages();
    sigset_t pipe = sigpipe();
    pthread_sigmask(SIG_BLOCK, &pipe, &savedMask);
  }
  ~LibraryCall() {
    sigset_t pipe = sigpipe();
    const timespec now = {0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {}
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    std::cerr.rdbuf(saved);
    std::cerr.clear();
  }
  static sigset_t sigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
  }
};

void onJackShutdown(void* watch) { static_cast<JackWatch*>(watch)->gone = true; }
void onJackPort(jack_port_id_t, int registered, void* watch) {
  if (!registered) static_cast<JackWatch*>(watch)->portsWent = true;
}
void onJackClient(const char*, int registered, void* watch) {
  if (!registered) static_cast<JackWatch*>(watch)->portsWent = true;
}

std::unique_ptr<JackWatch> watchJack() {
  auto watch = std::make_unique<JackWatch>();
  watch->client = jack_client_open(WATCH_CLIENT_NAME, JackNoStartServer, nullptr);
  if (!watch->client) return nullptr;
  jack_on_shutdown(watch->client, onJackShutdown, watch.get());
  jack_set_port_registration_callback(watch->client, onJackPort, watch.get());
  jack_set_client_registration_callback(watch->client, onJackClient, watch.get());
  // Only an active client hears from the server.
  if (jack_activate(watch->client) != 0) {
    jack_client_close(watch->client);
    return nullptr;
  }
  return watch;
}

void closeApi(ApiOut& api) {
  LibraryCall call;
  api.rtmidi.reset();
  if (api.watch) jack_client_close(api.watch->client);
  api.watch.reset();
}

std::vector<std::string> portNames(RtMidiOut& rtmidi) {
  LibraryCall call;
  std::vector<std::string> names;
  unsigned count = rtmidi.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(rtmidi.getPortName(i));
  return names;
}

// Every API RtMidi was built with that can be reached, ALSA's first, with its ports; the reasons
// for those that cannot in `error`.
std::vector<ApiOut> openApis(std::string& error) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  std::stable_partition(apis.begin(), apis.end(), [](RtMidi::Api api) { return api == RtMidi::LINUX_ALSA; });
  std::vector<ApiOut> opened;
  std::vector<std::string> reasons;
  for (RtMidi::Api api : apis) {
    if (api == RtMidi::RTMIDI_DUMMY) continue;
    ApiOut out;
    LibraryCall call;
    if (api == RtMidi::UNIX_JACK) {
      // RtMidi opens JACK without a word when there is no server: ask first.
      out.watch = watchJack();
      if (!out.watch) {
        reasons.push_back("no JACK server");
        continue;
      }
    }
    try {
      out.rtmidi = std::make_unique<RtMidiOut>(api, CLIENT_NAME);
    } catch (const RtMidiError& e) {
      reasons.push_back(api == RtMidi::LINUX_ALSA ? "no ALSA sequencer (" + e.getMessage() + ")"
                                                  : "no " + RtMidi::getApiDisplayName(api) + " (" + e.getMessage() + ")");
      closeApi(out);
      continue;
    }
    out.names = portNames(*out.rtmidi);
    opened.push_back(std::move(out));
  }
  error.clear();
  for (const std::string& reason : reasons) error += (error.empty() ? "" : ", ") + reason;
  return opened;
}

// The ports of every API in one list, numbered as --list-midi shows them.
std::vector<std::string> allPortNames(const std::vector<ApiOut>& apis) {
  std::vector<std::string> names;
  for (const ApiOut& api : apis) names.insert(names.end(), api.names.begin(), api.names.end());
  return names;
}

// Errors after the start come here instead of being thrown or printed.
void onRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
  if (type == RtMidiError::DEBUG_WARNING) return;
  if (g_out.failed) return;
  g_out.failed = true;
  std::fprintf(stderr, "vantor: MIDI out %s: %s; MIDI goes nowhere from now on\n", g_out.portName.c_str(), text.c_str());
}

// Right after opening: RtMidi's JACK output port, found as the one of ours connected to `name`
// (RtMidi does not say whether it made the connection, nor what JACK called its client).
std::string jackPortConnectedTo(JackWatch& watch, const std::string& name) {
  LibraryCall call;
  jack_port_t* port = jack_port_by_name(watch.client, name.c_str());
  if (!port) return "";
  const char** links = jack_port_get_all_connections(watch.client, port);
  std::string ours;
  const std::string suffix = std::string(":") + PORT_NAME;
  for (const char** link = links; link && *link; ++link) {
    std::string linked = *link;
    bool endsInOurs = linked.size() >= suffix.size() && linked.compare(linked.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (endsInOurs) ours = linked;
  }
  jack_free(links);
  return ours;
}

// Whether both ends are still there; who connects them is the user's to change, in a patchbay.
// (JACK's list, not a look-up by name: that keeps the ports of others it has once found.)
bool jackPortsThere(JackWatch& watch, const std::string& name) {
  LibraryCall call;
  const char** ports = jack_get_ports(watch.client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
  int found = 0;
  for (const char** port = ports; port && *port; ++port) found += *port == name || *port == watch.ourPort;
  jack_free(ports);
  return found == 2;
}

bool portStillThere() {
  std::vector<std::string> names = portNames(*g_out.out.rtmidi);
  return std::find(names.begin(), names.end(), g_out.portName) != names.end();
}

void checkPortStillThere() {
  bool serverGone = false;
  if (JackWatch* watch = g_out.out.watch.get()) {
    serverGone = watch->gone;
    if (!serverGone && (!watch->portsWent.exchange(false) || jackPortsThere(*watch, g_out.portName))) return;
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

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

bool listMidiOutPorts(std::vector<std::string>& names, std::string& error) {
  std::vector<ApiOut> apis = openApis(error);
  names = allPortNames(apis);
  for (ApiOut& api : apis) closeApi(api);
  return !apis.empty();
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
  // A whole name as --list-midi shows it means that port, even where it is part of an earlier one.
  std::string wanted = lower(port);
  for (size_t i = 0; i < names.size(); ++i)
    if (lower(names[i]) == wanted) return static_cast<int>(i);
  for (size_t i = 0; i < names.size(); ++i)
    if (lower(names[i]).find(wanted) != std::string::npos) return static_cast<int>(i);
  return -1;
}

bool startMidiOut(const std::string& port, std::string& error) {
  stopMidiOut();
  std::vector<ApiOut> apis = openApis(error);
  if (apis.empty()) return false;
  std::vector<std::string> names = allPortNames(apis);
  int index = chooseMidiOutPort(names, port);
  if (index < 0) {
    error = names.empty() ? "no MIDI output port (see --list-midi)"
                          : "no MIDI output port '" + port + "' (see --list-midi)";
    for (ApiOut& api : apis) closeApi(api);
    return false;
  }
  // The chosen port's API and its number there; the other APIs are closed.
  size_t chosen = 0;
  unsigned apiIndex = static_cast<unsigned>(index);
  while (apiIndex >= apis[chosen].names.size()) apiIndex -= static_cast<unsigned>(apis[chosen++].names.size());
  for (size_t i = 0; i < apis.size(); ++i)
    if (i != chosen) closeApi(apis[i]);
  ApiOut out = std::move(apis[chosen]);
  std::string name = names[index];

  std::string openError;
  out.rtmidi->setErrorCallback(
      [](RtMidiError::Type type, const std::string& text, void* data) {
        if (type != RtMidiError::DEBUG_WARNING && static_cast<std::string*>(data)->empty())
          *static_cast<std::string*>(data) = text;
      },
      &openError);
  {
    LibraryCall call;
    out.rtmidi->openPort(apiIndex, PORT_NAME);
  }
  if (openError.empty() && out.watch) {
    out.watch->ourPort = jackPortConnectedTo(*out.watch, name);
    if (out.watch->ourPort.empty()) openError = "JACK did not connect it";
  }
  if (!openError.empty() || !out.rtmidi->isPortOpen()) {
    error = "cannot open MIDI output port " + name + (openError.empty() ? "" : " (" + openError + ")");
    closeApi(out);
    return false;
  }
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
