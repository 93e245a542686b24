// SPDX-License-Identifier: GPL-2.0-or-later
// What MIDI out and MIDI in share about the host's MIDI ports: calls into RtMidi, ALSA and JACK
// kept quiet and free of SIGPIPE, a JACK client of our own that hears when the server, a client or
// a port goes, and how a port named on the command line is chosen from a list.
#pragma once
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>

#include <algorithm>

#include <atomic>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Around every call into RtMidi, ALSA or JACK: their messages are silenced (RtMidi's own go to
// std::cerr), and a write to a JACK server that has gone is an error the library sees instead of
// a SIGPIPE that ends Vantor. JACK's threads inherit the blocked signal from the thread that
// makes them.
struct LibraryCall {
  LibraryCall();
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;

private:
  std::streambuf* saved;
  sigset_t savedMask;
};

// The JACK server as our own client sees it; the flags are set on JACK's thread.
struct JackWatch {
  jack_client_t* client = nullptr;
  std::atomic<bool> gone{false};
  std::atomic<bool> portsWent{false};
  std::string ourPort; // RtMidi's port, once connected
};

// A watching client named `clientName`, active; nullptr when there is no JACK server.
std::unique_ptr<JackWatch> watchJack(const char* clientName);
void closeJackWatch(std::unique_ptr<JackWatch>& watch);

// Right after RtMidi connected its port named `ourPortName` to `name`: RtMidi's port, found as the
// one of ours connected to it (RtMidi does not say whether it made the connection, nor what JACK
// called its client); "" when none is.
std::string jackPortConnectedTo(JackWatch& watch, const std::string& name, const char* ourPortName);

// Whether both `name` and our port are still there (JACK's list, not a look-up by name: that keeps
// the ports of others it has once found).
bool jackPortsThere(JackWatch& watch, const std::string& name);

// What our JACK client has heard since the last look: nothing that matters, `name` or our port
// gone, or the server gone.
enum class JackLook { PortsThere, PortGone, ServerGone };
JackLook jackLook(JackWatch& watch, const std::string& name);

// Which of `names` `port` means: a number is an index as --list-midi shows it, anything else the
// name that is all of it or else the first containing it (ignoring case); empty means the first
// port that is not ALSA's "Midi Through" (which leads nowhere by itself), or Midi Through when
// there is nothing else. -1: none.
int chooseMidiPort(const std::vector<std::string>& names, const std::string& port);

// One API's RtMidiIn or RtMidiOut and its ports, numbered in the list after the APIs before it.
template <class RtMidiPort> struct ApiPorts {
  std::unique_ptr<RtMidiPort> rtmidi;
  std::unique_ptr<JackWatch> watch; // JACK only
  std::vector<std::string> names;
};

template <class RtMidiPort> void closeApi(ApiPorts<RtMidiPort>& api) {
  LibraryCall call;
  api.rtmidi.reset();
  closeJackWatch(api.watch);
}

template <class RtMidiPort> std::vector<std::string> portNames(RtMidiPort& rtmidi) {
  LibraryCall call;
  std::vector<std::string> names;
  unsigned count = rtmidi.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(rtmidi.getPortName(i));
  return names;
}

// Every API RtMidi was built with that can be reached, ALSA's first, with its ports; the reasons
// for those that cannot in `error`.
template <class RtMidiPort>
std::vector<ApiPorts<RtMidiPort>> openApis(const char* clientName, const char* watchName, std::string& error) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  std::stable_partition(apis.begin(), apis.end(), [](RtMidi::Api api) { return api == RtMidi::LINUX_ALSA; });
  std::vector<ApiPorts<RtMidiPort>> opened;
  std::vector<std::string> reasons;
  for (RtMidi::Api api : apis) {
    if (api == RtMidi::RTMIDI_DUMMY) continue;
    ApiPorts<RtMidiPort> ports;
    LibraryCall call;
    if (api == RtMidi::UNIX_JACK) {
      // RtMidi opens JACK without a word when there is no server: ask first.
      ports.watch = watchJack(watchName);
      if (!ports.watch) {
        reasons.push_back("no JACK server");
        continue;
      }
    }
    try {
      ports.rtmidi = std::make_unique<RtMidiPort>(api, clientName);
    } catch (const RtMidiError& e) {
      reasons.push_back(api == RtMidi::LINUX_ALSA ? "no ALSA sequencer (" + e.getMessage() + ")"
                                                  : "no " + RtMidi::getApiDisplayName(api) + " (" + e.getMessage() + ")");
      closeApi(ports);
      continue;
    }
    ports.names = portNames(*ports.rtmidi);
    opened.push_back(std::move(ports));
  }
  error.clear();
  for (const std::string& reason : reasons) error += (error.empty() ? "" : ", ") + reason;
  return opened;
}

// The ports of every API in one list, numbered as --list-midi shows them.
template <class RtMidiPort> std::vector<std::string> allPortNames(const std::vector<ApiPorts<RtMidiPort>>& apis) {
  std::vector<std::string> names;
  for (const auto& api : apis) names.insert(names.end(), api.names.begin(), api.names.end());
  return names;
}

// The API that holds entry `index` of allPortNames(apis), and the port's number there; the other
// APIs are closed.
template <class RtMidiPort>
ApiPorts<RtMidiPort> takeApiOf(std::vector<ApiPorts<RtMidiPort>>& apis, int index, unsigned& apiIndex) {
  size_t chosen = 0;
  apiIndex = static_cast<unsigned>(index);
  while (apiIndex >= apis[chosen].names.size()) apiIndex -= static_cast<unsigned>(apis[chosen++].names.size());
  for (size_t i = 0; i < apis.size(); ++i)
    if (i != chosen) closeApi(apis[i]);
  return std::move(apis[chosen]);
}

// The names of what openChosenPort opens, and what it calls the port in its reasons.
struct PortNames {
  const char* client;     // RtMidi's client
  const char* watch;      // our JACK client that watches
  const char* ourPort;    // RtMidi's port, connected to the chosen one
  const char* direction;  // "input" or "output"
};

// Opens the port that `port` chooses (see chooseMidiPort) among the APIs' ports, calling
// `prepare(rtmidi)` just before, and on JACK finds our end of the connection. False with a one-line
// reason in `error`; otherwise the open API in `opened` and the port's name in `name`.
template <class RtMidiPort, class Prepare>
bool openChosenPort(const std::string& port, const PortNames& names, Prepare prepare, ApiPorts<RtMidiPort>& opened,
                    std::string& name, std::string& error) {
  std::vector<ApiPorts<RtMidiPort>> apis = openApis<RtMidiPort>(names.client, names.watch, error);
  if (apis.empty()) return false;
  std::vector<std::string> all = allPortNames(apis);
  int index = chooseMidiPort(all, port);
  if (index < 0) {
    error = std::string("no MIDI ") + names.direction + " port" + (all.empty() ? "" : " '" + port + "'") +
            " (see --list-midi)";
    for (auto& api : apis) closeApi(api);
    return false;
  }
  unsigned apiIndex = 0;
  ApiPorts<RtMidiPort> api = takeApiOf(apis, index, apiIndex);
  name = all[index];
  std::string openError;
  api.rtmidi->setErrorCallback(
      [](RtMidiError::Type type, const std::string& text, void* data) {
        if (type != RtMidiError::DEBUG_WARNING && static_cast<std::string*>(data)->empty())
          *static_cast<std::string*>(data) = text;
      },
      &openError);
  {
    LibraryCall call;
    prepare(*api.rtmidi);
    api.rtmidi->openPort(apiIndex, names.ourPort);
  }
  if (openError.empty() && api.watch) {
    api.watch->ourPort = jackPortConnectedTo(*api.watch, name, names.ourPort);
    if (api.watch->ourPort.empty()) openError = "JACK did not connect it";
  }
  if (!openError.empty() || !api.rtmidi->isPortOpen()) {
    error = std::string("cannot open MIDI ") + names.direction + " port " + name +
            (openError.empty() ? "" : " (" + openError + ")");
    closeApi(api);
    return false;
  }
  opened = std::move(api);
  return true;
}

} // namespace host
