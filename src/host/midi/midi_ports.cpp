// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/midi/midi_ports.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "host/library_messages.h"

namespace host {

namespace {

constexpr const char* MIDI_THROUGH = "Midi Through";

sigset_t sigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

// JACK makes these calls on a thread of its own, so they only set flags; jackLook reads them later
// on its caller's thread.
void onJackShutdown(void* watch) { static_cast<JackWatch*>(watch)->gone = true; }
void onJackPort(jack_port_id_t, int registered, void* watch) {
  if (!registered) static_cast<JackWatch*>(watch)->portsWent = true;
}
void onJackClient(const char*, int registered, void* watch) {
  if (!registered) static_cast<JackWatch*>(watch)->portsWent = true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

// With no buffer, std::cerr drops what the library writes. SIGPIPE is blocked for this thread, so
// a write to a broken connection leaves the signal pending instead of ending the process.
LibraryCall::LibraryCall() : saved(std::cerr.rdbuf(nullptr)) {
  quietLibraryMessages();
  sigset_t pipe = sigpipe();
  pthread_sigmask(SIG_BLOCK, &pipe, &savedMask);
}

LibraryCall::~LibraryCall() {
  sigset_t pipe = sigpipe();
  const timespec now = {0, 0};
  // A pending SIGPIPE has to be taken before the old mask returns, or it would be delivered then.
  // The zero timeout ends the loop at once when none is left.
  while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {}
  pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
  std::cerr.rdbuf(saved);
  std::cerr.clear();
}

// Null when no server is running, since none is started here. The callbacks keep the JackWatch's
// address, so it must outlive the client.
std::unique_ptr<JackWatch> watchJack(const char* clientName) {
  auto watch = std::make_unique<JackWatch>();
  watch->client = jack_client_open(clientName, JackNoStartServer, nullptr);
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

// The client closes first, because its callbacks still point into the watch.
void closeJackWatch(std::unique_ptr<JackWatch>& watch) {
  if (watch) jack_client_close(watch->client);
  watch.reset();
}

std::string jackPortConnectedTo(JackWatch& watch, const std::string& name, const char* ourPortName) {
  LibraryCall call;
  jack_port_t* port = jack_port_by_name(watch.client, name.c_str());
  if (!port) return "";
  const char** links = jack_port_get_all_connections(watch.client, port);
  std::string ours;
  const std::string suffix = std::string(":") + ourPortName;
  // JACK gives a null list for a port without connections. With several matches the last one wins.
  for (const char** link = links; link && *link; ++link) {
    std::string linked = *link;
    bool endsInOurs = linked.size() >= suffix.size() && linked.compare(linked.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (endsInOurs) ours = linked;
  }
  jack_free(links);
  return ours;
}

bool jackPortsThere(JackWatch& watch, const std::string& name) {
  LibraryCall call;
  const char** ports = jack_get_ports(watch.client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
  int found = 0;
  for (const char** port = ports; port && *port; ++port) found += *port == name || *port == watch.ourPort;
  jack_free(ports);
  // Both ends must be listed: the chosen port and our own. One alone gives 1, which counts as
  // gone.
  return found == 2;
}

JackLook jackLook(JackWatch& watch, const std::string& name) {
  if (watch.gone) return JackLook::ServerGone;
  // The flag is cleared before the ports are listed, so a departure during the listing is seen
  // next time. PortGone is therefore reported once; the next look may say PortsThere, and the
  // caller must remember the failure.
  if (!watch.portsWent.exchange(false) || jackPortsThere(watch, name)) return JackLook::PortsThere;
  return JackLook::PortGone;
}

int chooseMidiPort(const std::vector<std::string>& names, const std::string& port) {
  if (port.empty()) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].rfind(MIDI_THROUGH, 0) != 0) return static_cast<int>(i);
    return names.empty() ? -1 : 0;
  }
  if (std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    // More than six digits become names.size(), which the range check turns into -1: with three
    // ports "2" gives 2, "3" gives -1. Digits are never searched for as a name.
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

} // namespace host
