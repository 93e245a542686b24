// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cpu/ports.h"

#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/pc.h"

namespace pc {

namespace {

struct PortHandler {
  PortRead8 read = nullptr;
  PortWrite8 write = nullptr;
  PortRead16 read16 = nullptr;
  PortWrite16 write16 = nullptr;
  void* device = nullptr;
};

std::vector<PortHandler> g_ports(65536);

// After this many reads in a row of the same steady answer the program is taken to be waiting.
constexpr int SPIN_READS = 8;

// The read under way's promise, and the run of identical steady answers so far.
struct SteadyPoll {
  TimeNs until_ns = 0;
  uint8_t mask = 0;
  bool promised = false;
  uint16_t port = 0;
  uint8_t bits = 0;
  int repeats = 0;
  // Real time: a read that comes after the change its port's previous read promised (the
  // program slept, or the host held it up) answers as of the change, as if the program had read
  // then and been held up after, so a change as short as a retrace is never missed.
  bool answerAtChange = false;
  TimeNs change_ns = 0;
  // The time the read under way answers for.
  TimeNs readAt_ns = -1;
};
SteadyPoll g_steady;

// A read this long after the promised change is taken as a fresh look, not a held-up one.
constexpr TimeNs HELD_UP_LIMIT_NS = 50 * NS_PER_MS;

void startRead(uint16_t port) {
  SteadyPoll& s = g_steady;
  s.readAt_ns = -1;
  if (s.answerAtChange && port == s.port) {
    TimeNs now = machineTime();
    if (now > s.change_ns && now - s.change_ns < HELD_UP_LIMIT_NS) s.readAt_ns = s.change_ns;
  }
  s.answerAtChange = false;
}

// Called after every 8-bit read: a run of the same steady bits ends in a sleep or a jump.
void followSteadyPoll(uint16_t port, uint8_t value) {
  SteadyPoll& s = g_steady;
  if (!s.promised) {
    s.repeats = 0;
    return;
  }
  s.promised = false;
  s.answerAtChange = timeMode() == TimeMode::Real;
  s.change_ns = s.until_ns;
  uint8_t bits = value & s.mask;
  if (port != s.port || bits != s.bits) {
    s.port = port;
    s.bits = bits;
    s.repeats = 0;
    return;
  }
  if (++s.repeats < SPIN_READS) return;
  s.repeats = 0;
  TimeNs next = nextEventTime();
  TimeNs until = s.until_ns < next ? s.until_ns : next;
  // The read after the wait is the first that may find the bits changed.
  if (until > machineTime()) advanceTo(until);
  requestAttention();
}

} // namespace

void portsReset() {
  g_ports.assign(65536, PortHandler{});
  g_steady = SteadyPoll{};
}

void claimPort(uint16_t port, PortRead8 read, PortWrite8 write, void* device, PortRead16 read16,
               PortWrite16 write16) {
  g_ports[port] = PortHandler{read, write, read16, write16, device};
}

void releasePort(uint16_t port) { g_ports[port] = PortHandler{}; }

TimeNs portReadTime() { return g_steady.readAt_ns >= 0 ? g_steady.readAt_ns : machineTime(); }

void portSteadyUntil(TimeNs until_ns, uint8_t mask) {
  g_steady.until_ns = until_ns;
  g_steady.mask = mask;
  g_steady.promised = true;
}

bool portClaimed(uint16_t port) { return g_ports[port].read || g_ports[port].write; }

} // namespace pc

using namespace pc;

uint8_t inPort8(uint16_t port) {
  safePoint();
  chargeTime(PORT_ACCESS_COST_NS);
  const PortHandler& h = g_ports[port];
  startRead(port);
  uint8_t value = h.read ? h.read(h.device, port) : 0xFF;
  followSteadyPoll(port, value);
  g_steady.readAt_ns = -1;
  return value;
}

void outPort8(uint16_t port, uint8_t value) {
  safePoint();
  chargeTime(PORT_ACCESS_COST_NS);
  const PortHandler& h = g_ports[port];
  if (h.write) h.write(h.device, port, value);
}

uint16_t inPort16(uint16_t port) {
  safePoint();
  chargeTime(PORT_ACCESS_COST_NS);
  const PortHandler& h = g_ports[port];
  if (h.read16) return h.read16(h.device, port);
  uint8_t low = h.read ? h.read(h.device, port) : 0xFF;
  const PortHandler& next = g_ports[static_cast<uint16_t>(port + 1)];
  uint8_t high = next.read ? next.read(next.device, static_cast<uint16_t>(port + 1)) : 0xFF;
  return static_cast<uint16_t>(low | (high << 8));
}

void outPort16(uint16_t port, uint16_t value) {
  safePoint();
  chargeTime(PORT_ACCESS_COST_NS);
  const PortHandler& h = g_ports[port];
  if (h.write16) {
    h.write16(h.device, port, value);
    return;
  }
  if (h.write) h.write(h.device, port, static_cast<uint8_t>(value));
  const PortHandler& next = g_ports[static_cast<uint16_t>(port + 1)];
  if (next.write) next.write(next.device, static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}
