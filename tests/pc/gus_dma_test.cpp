// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "gus_access.h"
#include "pc/sound/gus.h"
#include "pc/cpu/memory.h"
#include "test_machine.h"

namespace {

using namespace testing_gus;
using testing_pc::MachineTest;

struct DmaPorts {
  uint16_t address, count, page, mask, mode, flipFlop;
};
constexpr DmaPorts DMA_PORTS[8] = {
    {0x00, 0x01, 0x87, 0x0A, 0x0B, 0x0C}, {0x02, 0x03, 0x83, 0x0A, 0x0B, 0x0C}, {0x04, 0x05, 0x81, 0x0A, 0x0B, 0x0C},
    {0x06, 0x07, 0x82, 0x0A, 0x0B, 0x0C}, {0xC0, 0xC2, 0x8F, 0xD4, 0xD6, 0xD8}, {0xC4, 0xC6, 0x8B, 0xD4, 0xD6, 0xD8},
    {0xC8, 0xCA, 0x89, 0xD4, 0xD6, 0xD8}, {0xCC, 0xCE, 0x8A, 0xD4, 0xD6, 0xD8},
};

// One transfer of at most `piece` bytes from physical address `p` to card address `a`, as a DOS
// program starts it: the card first, then the controller. Returns the bytes it started.
uint32_t startTransfer(int ch, uint32_t p, uint32_t a, uint32_t piece, uint8_t flags) {
  uint8_t control = static_cast<uint8_t>(0x21 | flags);
  uint16_t cardAddress = static_cast<uint16_t>(a >> 4);
  if (ch >= 4) {
    cardAddress = static_cast<uint16_t>((((a >> 1) & 0x1FFFF) | (a & 0xC0000)) >> 4);
    control |= 0x04;
  }
  write16(0x42, cardAddress);
  write8(0x41, control);
  const DmaPorts& d = DMA_PORTS[ch];
  uint32_t block = ch >= 4 ? 0x20000 : 0x10000;
  uint32_t n = std::min(piece, block - (p & (block - 1)));
  uint32_t address = ch >= 4 ? (p >> 1) & 0xFFFF : p & 0xFFFF;
  uint32_t count = (ch >= 4 ? n / 2 : n) - 1;
  outPort8(d.mask, static_cast<uint8_t>((ch & 3) | 4));
  outPort8(d.flipFlop, 0);
  outPort8(d.address, static_cast<uint8_t>(address));
  outPort8(d.address, static_cast<uint8_t>(address >> 8));
  outPort8(d.page, static_cast<uint8_t>(p >> 16));
  outPort8(d.mode, static_cast<uint8_t>((ch & 3) | 0x48));
  outPort8(d.flipFlop, 0);
  outPort8(d.count, static_cast<uint8_t>(count));
  outPort8(d.count, static_cast<uint8_t>(count >> 8));
  outPort8(d.mask, static_cast<uint8_t>(ch & 3));
  return n;
}

// Waits for the DMA-end interrupt the handler on line 5 records.
void waitForDmaEnd() {
  size_t before = g_deliveries.size();
  pc::TimeNs limit = pc::machineTime() + pc::NS_PER_S;
  while (pc::machineTime() < limit) {
    waitForInterrupt();
    for (size_t i = before; i < g_deliveries.size(); ++i) {
      if (g_deliveries[i].status & 0x80) return;
    }
  }
  ADD_FAILURE() << "no DMA-end interrupt";
}

void fill(uint32_t physical, uint32_t length, uint32_t seed) {
  for (uint32_t i = 0; i < length; ++i) pc::arena()[physical + i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 8));
}

class GusDma : public MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    startCard();
    hookLine<5>();
    g_deliveries.clear();
  }
};

// The program's upload of a block that lies across the 64 KiB boundary at 30000h: two transfers,
// each waited for, and every byte where it belongs; each one takes the time its bytes take.
TEST_F(GusDma, BlockAcrossA64KBoundaryGoesInTwoTransfers) {
  struct Case {
    int channel;
    uint8_t dmaLatch;
    uint32_t physical, card, length;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {
      {1, 0x41, 0x2F000, 16, 20000, {4096, 15904}},
      {3, 0x42, 0x2F000, 0x20010, 10000, {4096, 5904}},
      {5, 0x43, 0x3F000, 0x40000, 20000, {4096, 15904}}, // 16-bit channel: the 128 KiB block
  };
  for (const Case& c : cases) {
    setLatches(0x2A, c.dmaLatch);
    fill(c.physical, c.length, c.channel);
    std::vector<uint32_t> pieces;
    uint32_t p = c.physical, a = c.card, left = c.length;
    while (left > 0) {
      pc::TimeNs started = pc::machineTime();
      uint32_t n = startTransfer(c.channel, p, a, std::min<uint32_t>(left, 65536), 0);
      waitForDmaEnd();
      pc::TimeNs unit_ns = pc::GUS_DMA_UNIT_NS;
      EXPECT_NEAR(static_cast<double>(g_deliveries.back().time_ns - started), (c.channel >= 4 ? n / 2 : n) * unit_ns,
                  50000)
          << "channel " << c.channel;
      pieces.push_back(n);
      p += n;
      a += n;
      left -= n;
    }
    EXPECT_EQ(pieces, c.pieces) << "channel " << c.channel;
    for (uint32_t i = 0; i < c.length; i += 97) {
      ASSERT_EQ(peek(c.card + i), pc::arena()[c.physical + i]) << "channel " << c.channel << " byte " << i;
    }
    EXPECT_EQ(peek(c.card + c.length - 1), pc::arena()[c.physical + c.length - 1]);
    EXPECT_EQ(peek(c.card + c.length), 0) << "nothing past the block";
    EXPECT_EQ(read8(0x41) & 0x40, 0) << "the interrupt was acknowledged";
  }
}

// Invert the top bit: of every byte for 8-bit data, of the high byte of each sample for 16-bit.
TEST_F(GusDma, TopBitInversionTurnsOffsetBinaryIntoTwosComplement) {
  struct Case {
    uint8_t flags;
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      {0x00, {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0x80, 0xFF, 0x7F}},
      {0x80, {0x00, 0x80, 0xFF, 0x7F}, {0x80, 0x00, 0x7F, 0xFF}},
      {0xC0, {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0x00, 0xFF, 0xFF}},
      {0x40, {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0x80, 0xFF, 0x7F}},
  };
  setLatches(0x2A, 0x41);
  for (const Case& c : cases) {
    std::copy(c.in.begin(), c.in.end(), pc::arena() + 0x20000);
    startTransfer(1, 0x20000, 0x100, static_cast<uint32_t>(c.in.size()), c.flags);
    waitForDmaEnd();
    for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(peek(0x100 + i), c.out[i]) << std::hex << int(c.flags) << " " << i;
  }
}

// Without an interrupt enabled the transfer still ends: the controller's terminal count and the
// card's stopped DMA say so; with no DMA latch the card's request reaches no channel at all.
TEST_F(GusDma, TransferEndsWithoutInterruptAndNeedsItsChannel) {
  setLatches(0x2A, 0x41);
  fill(0x20000, 256, 1);
  write16(0x42, 0x0010);
  write8(0x41, 0x01); // start, no interrupt
  const DmaPorts& d = DMA_PORTS[1];
  outPort8(d.mask, 5);
  outPort8(d.flipFlop, 0);
  outPort8(d.address, 0);
  outPort8(d.address, 0);
  outPort8(d.page, 2);
  outPort8(d.mode, 0x49);
  outPort8(d.count, 255);
  outPort8(d.count, 0);
  outPort8(d.mask, 1);
  delayMilliseconds(1);
  EXPECT_EQ(inPort8(0x08) & 0x02, 0x02) << "terminal count on channel 1";
  EXPECT_EQ(read8(0x41) & 0x41, 0) << "stopped, nothing pending";
  EXPECT_EQ(peek(0x100 + 255), pc::arena()[0x20000 + 255]);
  EXPECT_TRUE(g_deliveries.empty());

  setLatches(0x2A, 0x00); // DMA latch code 0: no channel
  fill(0x20000, 256, 2);
  startTransfer(1, 0x20000, 0x100, 256, 0);
  delayMilliseconds(1);
  EXPECT_TRUE(g_deliveries.empty());
  EXPECT_NE(peek(0x100 + 10), pc::arena()[0x20000 + 10]);
}

// Data out of the card: a DRAM read (41h bit 1) into PC memory, and sampling (49h), which with
// nothing plugged in records the ADC's silence, 80h, or 00h with the top bit inverted.
TEST_F(GusDma, ReadsAndSamplingBringDataIntoPcMemory) {
  setLatches(0x2A, 0x41);
  for (uint32_t i = 0; i < 64; ++i) poke(0x3000 + i, static_cast<uint8_t>(i * 3));
  auto program = [](uint32_t physical, uint32_t n) {
    const DmaPorts& d = DMA_PORTS[1];
    outPort8(d.mask, 5);
    outPort8(d.flipFlop, 0);
    outPort8(d.address, static_cast<uint8_t>(physical));
    outPort8(d.address, static_cast<uint8_t>(physical >> 8));
    outPort8(d.page, static_cast<uint8_t>(physical >> 16));
    outPort8(d.mode, 0x45); // single, write transfer (device to memory)
    outPort8(d.flipFlop, 0);
    outPort8(d.count, static_cast<uint8_t>(n - 1));
    outPort8(d.count, static_cast<uint8_t>((n - 1) >> 8));
    outPort8(d.mask, 1);
  };
  write16(0x42, 0x3000 >> 4);
  write8(0x41, 0x23); // start, out of the card, interrupt at the end
  program(0x21000, 64);
  waitForDmaEnd();
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(pc::arena()[0x21000 + i], static_cast<uint8_t>(i * 3)) << i;

  struct Case {
    uint8_t control;
    uint8_t silence;
  };
  for (Case c : {Case{0x21, 0x80}, Case{0xA1, 0x00}}) {
    std::fill(pc::arena() + 0x22000, pc::arena() + 0x22000 + 101, 0x55);
    g_deliveries.clear();
    write8(0x48, 48); // 9,878,400 / (16 x 50) = 12,348 Hz: 100 samples take about 8 ms
    pc::TimeNs started = pc::machineTime();
    write8(0x49, c.control);
    program(0x22000, 100);
    waitForDmaEnd();
    EXPECT_NEAR(static_cast<double>(g_deliveries.back().time_ns - started), 100 * 1e9 / 12348, 20000);
    EXPECT_EQ(pc::arena()[0x22000], c.silence);
    EXPECT_EQ(pc::arena()[0x22000 + 99], c.silence);
    EXPECT_EQ(pc::arena()[0x22000 + 100], 0x55);
    EXPECT_EQ(read8(0x49) & 0x41, 0) << "stopped, and the interrupt was acknowledged";
  }
}

} // namespace
