// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "pc/cpu/clock.h"
#include "pc/cpu/dma8237.h"
#include "pc/cpu/memory.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

// A device on a channel: what it was handed, what it hands over, how often it saw the end.
struct Recorder {
  std::vector<uint8_t> taken;
  uint8_t next = 0xA0;
  int terminalCounts = 0;
};
Recorder g_recorder;

void take(void*, const uint8_t* bytes, uint32_t count) { g_recorder.taken.insert(g_recorder.taken.end(), bytes, bytes + count); }
void give(void*, uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bytes[i] = g_recorder.next++;
}
void terminalCount(void*) { ++g_recorder.terminalCounts; }
const pc::DmaDevice RECORDER{take, give, terminalCount, nullptr};

struct Ports {
  uint16_t address, count, page, mask, mode, flipFlop, status;
};
Ports portsOf(int ch) {
  static const uint16_t pages[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  if (ch < 4) return {static_cast<uint16_t>(2 * ch), static_cast<uint16_t>(2 * ch + 1), pages[ch], 0x0A, 0x0B, 0x0C, 0x08};
  int i = ch - 4;
  return {static_cast<uint16_t>(0xC0 + 4 * i), static_cast<uint16_t>(0xC2 + 4 * i), pages[ch], 0xD4, 0xD6, 0xD8, 0xD0};
}

void program(int ch, uint8_t mode, uint16_t address, uint8_t page, uint16_t count) {
  Ports p = portsOf(ch);
  outPort8(p.mask, static_cast<uint8_t>((ch & 3) | 4));
  outPort8(p.flipFlop, 0);
  outPort8(p.address, static_cast<uint8_t>(address));
  outPort8(p.address, static_cast<uint8_t>(address >> 8));
  outPort8(p.page, page);
  outPort8(p.mode, static_cast<uint8_t>((ch & 3) | mode));
  outPort8(p.count, static_cast<uint8_t>(count));
  outPort8(p.count, static_cast<uint8_t>(count >> 8));
  outPort8(p.mask, static_cast<uint8_t>(ch & 3));
}

uint16_t read16(uint16_t port, uint16_t flipFlop) {
  outPort8(flipFlop, 0);
  uint8_t low = inPort8(port);
  return static_cast<uint16_t>(low | (inPort8(port) << 8));
}

class Dma8237 : public MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_recorder = Recorder{};
    for (uint32_t i = 0; i < 0x60000; ++i) pc::arena()[i] = static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16));
    disableInterrupts();
  }
  // Let time pass and run what fell due, as the next safe point would.
  void after_us(int us) {
    pc::advanceTo(pc::machineTime() + us * pc::NS_PER_US);
    pc::runDueEvents();
  }
};

// The address counter has 16 bits and the page does not count: a transfer wraps inside its
// 64 KiB block of bytes, or 128 KiB block of words, as on the real controller.
TEST_F(Dma8237, TransferWrapsInsideItsBlockAndNeverCarriesIntoThePage) {
  struct Case {
    int channel;
    uint16_t address;
    uint8_t page;
    uint16_t count;
    std::vector<uint32_t> expectedFrom; // physical addresses of the bytes handed over, in runs of 16
  };
  const Case cases[] = {
      {2, 0xFFF0, 0x01, 31, {0x1FFF0, 0x10000}},
      {1, 0x1234, 0x04, 15, {0x41234}},
      {6, 0xFFF8, 0x02, 15, {0x3FFF0, 0x20000}}, // words: the page's bit 0 is not used
      {5, 0x0000, 0x05, 7, {0x40000}},
  };
  for (const Case& c : cases) {
    g_recorder = Recorder{};
    program(c.channel, 0x48, c.address, c.page, c.count);
    pc::dma8237Request(c.channel, RECORDER, 100);
    after_us(100);
    std::vector<uint8_t> expected;
    for (uint32_t from : c.expectedFrom) {
      for (uint32_t i = 0; i < 16; ++i) expected.push_back(pc::arena()[from + i]);
    }
    EXPECT_EQ(g_recorder.taken, expected) << "channel " << c.channel;
    EXPECT_EQ(g_recorder.terminalCounts, 1) << "channel " << c.channel;
    Ports p = portsOf(c.channel);
    EXPECT_EQ(inPort8(p.status) & (1 << (c.channel & 3)), 1 << (c.channel & 3)) << "terminal count bit";
    EXPECT_EQ(inPort8(p.status) & 0x0F, 0) << "cleared by reading";
    EXPECT_EQ(inPort8(c.channel < 4 ? 0x0F : 0xDE) & (1 << (c.channel & 3)), 1 << (c.channel & 3))
        << "masked at terminal count";
    pc::dma8237Release(c.channel);
  }
}

// The device sets the pace: the current count and address move one unit per period, and a
// masked channel moves nothing until it is unmasked.
TEST_F(Dma8237, UnitsMoveAtTheDevicesPaceWhileTheChannelIsUnmasked) {
  program(3, 0x48, 0x0100, 0x02, 999);
  outPort8(0x0A, 0x07); // masked again
  pc::dma8237Request(3, RECORDER, 1000);
  after_us(50);
  EXPECT_TRUE(g_recorder.taken.empty());
  outPort8(0x0A, 0x03);
  after_us(100);
  outPort8(0x0A, 0x07); // masked again, so that the two bytes of a counter read together
  uint16_t count = read16(0x07, 0x0C);
  EXPECT_EQ(count, 999 - g_recorder.taken.size());
  EXPECT_GE(g_recorder.taken.size(), 100u);
  EXPECT_LE(g_recorder.taken.size(), 103u); // each port access costs a microsecond of its own
  uint16_t address = read16(0x06, 0x0C);
  EXPECT_EQ(address, 0x0100 + g_recorder.taken.size());
  outPort8(0x0A, 0x03);
  after_us(900);
  EXPECT_EQ(g_recorder.taken.size(), 1000u);
  EXPECT_EQ(read16(0x07, 0x0C), 0xFFFF);
  EXPECT_EQ(g_recorder.terminalCounts, 1);
}

TEST_F(Dma8237, ModesDecideDirectionOrderAndWhatHappensAtTheEnd) {
  // Write transfer, device to memory, address decrementing.
  program(1, 0x44 | 0x20, 0x0010, 0x03, 3);
  pc::dma8237Request(1, RECORDER, 100);
  after_us(10);
  EXPECT_EQ(pc::arena()[0x30010], 0xA0);
  EXPECT_EQ(pc::arena()[0x3000F], 0xA1);
  EXPECT_EQ(pc::arena()[0x3000D], 0xA3);
  pc::dma8237Release(1);

  // Auto-initialise: at each end the channel starts again from its base values, unmasked.
  g_recorder = Recorder{};
  program(0, 0x48 | 0x10, 0x0000, 0x04, 9);
  pc::dma8237Request(0, RECORDER, 100);
  after_us(3);
  EXPECT_EQ(g_recorder.terminalCounts, 3);
  EXPECT_EQ(g_recorder.taken.size(), 30u);
  EXPECT_EQ(g_recorder.taken[20], pc::arena()[0x40000]);
  EXPECT_EQ(inPort8(0x0F) & 0x01, 0);
  pc::dma8237Release(0);

  // Verify: the counters run, memory and device see nothing.
  g_recorder = Recorder{};
  program(2, 0x40, 0x0000, 0x05, 9);
  pc::dma8237Request(2, RECORDER, 100);
  after_us(2);
  EXPECT_TRUE(g_recorder.taken.empty());
  EXPECT_EQ(g_recorder.terminalCounts, 1);
}

// A write transfer from a device that gives nothing (it only takes): memory gets the floating
// bus, FFh, never what happened to lie in the controller's buffer.
TEST_F(Dma8237, AWriteFromADeviceWithoutDataStoresTheFloatingBus) {
  const pc::DmaDevice takesOnly{take, nullptr, terminalCount, nullptr};
  for (int ch : {1, 5}) {
    const uint32_t at = ch < 4 ? 0x30000 : 0x40000;
    program(ch, 0x44, 0x0000, static_cast<uint8_t>(at >> 16), 99);
    pc::dma8237Request(ch, takesOnly, 100);
    after_us(20);
    int other = 0;
    for (uint32_t i = 0; i < (ch < 4 ? 100u : 200u); ++i) other += pc::arena()[at + i] != 0xFF;
    EXPECT_EQ(other, 0) << "channel " << ch;
    pc::dma8237Release(ch);
  }
}

TEST_F(Dma8237, RegistersReadBackThroughTheFlipFlop) {
  program(7, 0x48, 0xBEEF, 0x0C, 0x1234);
  outPort8(0xD4, 0x07); // masked: nothing moves
  EXPECT_EQ(read16(0xCC, 0xD8), 0xBEEF);
  EXPECT_EQ(read16(0xCE, 0xD8), 0x1234);
  EXPECT_EQ(inPort8(0x8A), 0x0C);
  outPort8(0x84, 0x5A); // a spare page register keeps what it was given
  EXPECT_EQ(inPort8(0x84), 0x5A);
  outPort8(0xDE, 0x00); // all four unmasked
  EXPECT_EQ(inPort8(0xDE) & 0x0F, 0);
  outPort8(0xDA, 0); // master clear: all masked
  EXPECT_EQ(inPort8(0xDE) & 0x0F, 0x0F);
}

} // namespace
