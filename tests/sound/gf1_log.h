// SPDX-License-Identifier: GPL-2.0-or-later
// A register-level stand-in for the GF1, for the driver tests: claims the card's select and data
// ports at a base of its own, keeps the last value written to every voice register, and answers
// the dispatcher's status reads from what the test queued. `strikeAt` runs the card's interrupt
// dispatcher just before the n-th port access, as an interrupt arriving at that point would.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "pc/cpu/ports.h"
#include "pc/registers.h"
#include "sound/card_ports.h"
#include "sound/gus_card.h"
#include "test_machine.h"

namespace testing_sound {

struct Gf1Write {
  uint8_t voice;
  uint8_t reg;
  uint16_t value;
  bool operator==(const Gf1Write&) const = default;
};

struct Gf1Log {
  uint16_t base = 0;
  uint8_t voice = 0, reg = 0;
  std::map<std::pair<int, int>, uint16_t> registers; // (voice, register) -> last value written
  std::vector<Gf1Write> writes;
  std::deque<uint8_t> irqStatus;      // answers of +006h, then 0
  std::deque<uint8_t> voiceIrqSource; // answers of register 8Fh, then C0h (nothing pending)
  long accessCount = 0;
  long strikeAt = -1;

  void claim(uint16_t at) {
    base = at;
    pc::claimPort(at + GUS_IRQ_STATUS, readStatus, nullptr, this);
    pc::claimPort(at + GUS_VOICE_SELECT, nullptr, writeVoice, this);
    pc::claimPort(at + GUS_REGISTER_SELECT, nullptr, writeRegister, this);
    pc::claimPort(at + GUS_DATA_16, nullptr, nullptr, this, readData16, writeData16);
    pc::claimPort(at + GUS_DATA_8, readData8, writeData8, this);
    pc::claimPort(at + GUS_DRAM_DATA, readDram, nullptr, this);
  }
  uint16_t value(int v, int r) const {
    auto it = registers.find({v, r});
    return it == registers.end() ? 0 : it->second;
  }
  std::vector<Gf1Write> take() {
    std::vector<Gf1Write> out;
    out.swap(writes);
    return out;
  }

private:
  static Gf1Log& of(void* self) { return *static_cast<Gf1Log*>(self); }
  void access() {
    if (accessCount++ == strikeAt) {
      Registers regs;
      gusInterrupt(regs);
    }
  }
  void store(uint16_t v) {
    registers[{voice, reg}] = v;
    writes.push_back({voice, reg, v});
  }
  uint16_t read() {
    if (reg == GUS_VOICE_IRQ_SOURCE) {
      if (voiceIrqSource.empty()) return 0xC0;
      uint8_t v = voiceIrqSource.front();
      voiceIrqSource.pop_front();
      return v;
    }
    return value(voice, reg & 0x7F);
  }
  static uint8_t readStatus(void* self, uint16_t) {
    Gf1Log& log = of(self);
    log.access();
    if (log.irqStatus.empty()) return 0;
    uint8_t v = log.irqStatus.front();
    log.irqStatus.pop_front();
    return v;
  }
  static void writeVoice(void* self, uint16_t, uint8_t v) {
    of(self).access();
    of(self).voice = v;
  }
  static void writeRegister(void* self, uint16_t, uint8_t v) {
    of(self).access();
    of(self).reg = v;
  }
  static uint16_t readData16(void* self, uint16_t) {
    of(self).access();
    return of(self).read();
  }
  static void writeData16(void* self, uint16_t, uint16_t v) {
    of(self).access();
    of(self).store(v);
  }
  static uint8_t readData8(void* self, uint16_t) {
    of(self).access();
    return static_cast<uint8_t>(of(self).read());
  }
  static void writeData8(void* self, uint16_t, uint8_t v) {
    of(self).access();
    of(self).store(v);
  }
  static uint8_t readDram(void* self, uint16_t) {
    of(self).access();
    return 0;
  }
};

// A fresh PC with the stand-in card at a port of its own, the program's card settings put back
// afterwards.
constexpr uint16_t STAND_IN_PORT = 0x2A0;

class StandInGusTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    savedPort = gusPort;
    savedSettings = ultrasnd;
    gusPort = STAND_IN_PORT;
    card.claim(STAND_IN_PORT);
  }
  void TearDown() override {
    gusPort = savedPort;
    ultrasnd = savedSettings;
    MachineTest::TearDown();
  }
  Gf1Log card;

private:
  uint16_t savedPort = 0;
  UltrasndSettings savedSettings{};
};

} // namespace testing_sound
