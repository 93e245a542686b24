// SPDX-License-Identifier: GPL-2.0-or-later
// A register log for the sound tests: claims ports in place of their devices and records every
// access in order. A claimed port reads back the last value written to it (a latch), or what the
// test set, so read-modify-write sequences can be followed.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "pc/cpu/ports.h"

namespace testing_sound {

struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};

struct PortLog {
  std::vector<PortAccess> accesses;
  std::map<uint16_t, uint8_t> latch;

  void claim(std::initializer_list<uint16_t> ports) {
    for (uint16_t port : ports) pc::claimPort(port, read, write, this);
  }
  std::vector<PortAccess> writes() const {
    std::vector<PortAccess> out;
    for (const PortAccess& a : accesses)
      if (a.write) out.push_back(a);
    return out;
  }
  size_t writesTo(uint16_t port) const {
    size_t n = 0;
    for (const PortAccess& a : accesses) n += a.write && a.port == port;
    return n;
  }

private:
  static uint8_t read(void* self, uint16_t port) {
    auto* log = static_cast<PortLog*>(self);
    uint8_t value = log->latch.count(port) ? log->latch[port] : 0;
    log->accesses.push_back({false, port, value});
    return value;
  }
  static void write(void* self, uint16_t port, uint8_t value) {
    auto* log = static_cast<PortLog*>(self);
    log->latch[port] = value;
    log->accesses.push_back({true, port, value});
  }
};

// The OPL2's registers as fmWrite leaves them: one (register, value) pair per data write at 389h,
// the register being the last one latched at 388h. Status reads of 388h answer 0.
struct FmRegisterWrite {
  uint8_t reg;
  uint8_t value;
  bool operator==(const FmRegisterWrite&) const = default;
};

struct FmLog {
  std::vector<FmRegisterWrite> writes;
  uint8_t address = 0;
  uint32_t statusReads = 0;

  void claim() {
    pc::claimPort(0x388, readStatus388, writeAddress388, this);
    pc::claimPort(0x389, nullptr, writeData389, this);
  }
  std::vector<FmRegisterWrite> take() {
    std::vector<FmRegisterWrite> out;
    out.swap(writes);
    return out;
  }

private:
  static uint8_t readStatus388(void* self, uint16_t) {
    ++static_cast<FmLog*>(self)->statusReads;
    return 0;
  }
  static void writeAddress388(void* self, uint16_t, uint8_t value) { static_cast<FmLog*>(self)->address = value; }
  static void writeData389(void* self, uint16_t, uint8_t value) {
    auto* log = static_cast<FmLog*>(self);
    log->writes.push_back({log->address, value});
  }
};

} // namespace testing_sound
