// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "pc/host_link.h"
#include "pc/machine.h"
#include "pc/cpu/memory.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

void gfx(uint8_t index, uint8_t value) {
  outPort8(0x3CE, index);
  outPort8(0x3CF, value);
}
void seq(uint8_t index, uint8_t value) {
  outPort8(0x3C4, index);
  outPort8(0x3C5, value);
}
void crtc(uint8_t index, uint8_t value) {
  outPort8(0x3D4, index);
  outPort8(0x3D5, value);
}
uint8_t crtcRead(uint8_t index) {
  outPort8(0x3D4, index);
  return inPort8(0x3D5);
}
void setMode(uint8_t mode) {
  Registers r;
  r.ax = mode;
  callInterrupt(0x10, r);
}

// Plane p of `offset` set to value[p], through write mode 0 and the map mask.
void fillPlanes(uint16_t offset, const uint8_t (&value)[4]) {
  gfx(0x05, 0x00);
  gfx(0x08, 0xFF);
  for (int p = 0; p < 4; ++p) {
    seq(0x02, static_cast<uint8_t>(1 << p));
    videoWrite(offset, value[p]);
  }
  seq(0x02, 0x0F);
}

class VgaTest : public MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    setMode(0x12);
  }
};

constexpr uint8_t LATCHES[4] = {0x0F, 0xF0, 0xAA, 0x55};

TEST_F(VgaTest, WriteModesCombineDataLatchesAndMasksPerPlane) {
  struct Case {
    const char* what;
    uint8_t mode, setReset, enableSetReset, rotate, bitMask, mapMask, data;
    uint8_t planes[4];
  };
  const Case cases[] = {
      {"mode 0 replace", 0, 0, 0, 0x00, 0xFF, 0x0F, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
      {"mode 0 bit mask keeps latched bits", 0, 0, 0, 0x00, 0xF0, 0x0F, 0x3C, {0x3F, 0x30, 0x3A, 0x35}},
      {"mode 0 set/reset on planes 0-1", 0, 0x05, 0x03, 0x00, 0xFF, 0x0F, 0x3C, {0xFF, 0x00, 0x3C, 0x3C}},
      {"mode 0 rotate 4 then XOR", 0, 0, 0, 0x1C, 0xFF, 0x0F, 0x3C, {0xCC, 0x33, 0x69, 0x96}},
      {"mode 0 AND", 0, 0, 0, 0x08, 0xFF, 0x0F, 0x3C, {0x0C, 0x30, 0x28, 0x14}},
      {"mode 0 OR", 0, 0, 0, 0x10, 0xFF, 0x0F, 0x3C, {0x3F, 0xFC, 0xBE, 0x7D}},
      {"map mask leaves planes 1 and 3", 0, 0, 0, 0x00, 0xFF, 0x05, 0x3C, {0x3C, 0x99, 0x3C, 0x99}},
      {"mode 1 copies the latches", 1, 0, 0, 0x00, 0x00, 0x0F, 0x00, {0x0F, 0xF0, 0xAA, 0x55}},
      {"mode 2 colour through the bit mask", 2, 0, 0x0F, 0x00, 0x81, 0x0F, 0x06, {0x0E, 0xF1, 0xAB, 0x54}},
      {"mode 3 data as mask, set/reset as colour", 3, 0x09, 0, 0x00, 0x3C, 0x0F, 0xF0, {0x3F, 0xC0, 0x8A, 0x75}},
  };
  for (const Case& c : cases) {
    fillPlanes(0, LATCHES);
    fillPlanes(1, {0x99, 0x99, 0x99, 0x99});
    videoRead(0); // latches from offset 0
    gfx(0x00, c.setReset);
    gfx(0x01, c.enableSetReset);
    gfx(0x03, c.rotate);
    gfx(0x08, c.bitMask);
    gfx(0x05, c.mode);
    seq(0x02, c.mapMask);
    videoWrite(1, c.data);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::vgaPlaneByte(p, 1), c.planes[p]) << c.what << ", plane " << p;
    gfx(0x00, 0);
    gfx(0x01, 0);
    gfx(0x03, 0);
    seq(0x02, 0x0F);
  }
}

TEST_F(VgaTest, ReadModesGiveOnePlaneOrTheColourCompare) {
  // Pixels of LATCHES, left to right: 6, 10, 6, 10, 5, 9, 5, 9.
  fillPlanes(0x100, LATCHES);
  for (uint8_t p = 0; p < 4; ++p) {
    gfx(0x04, p);
    EXPECT_EQ(videoRead(0x100), LATCHES[p]) << "plane " << int(p);
  }
  struct Case {
    uint8_t compare, dontCare, result;
  };
  const Case cases[] = {{6, 0x0F, 0xA0}, {5, 0x0F, 0x0A}, {2, 0x03, 0xF0}, {7, 0x00, 0xFF}, {0, 0x0F, 0x00}};
  gfx(0x05, 0x08);
  for (const Case& c : cases) {
    gfx(0x02, c.compare);
    gfx(0x07, c.dontCare);
    EXPECT_EQ(videoRead(0x100), c.result) << "colour " << int(c.compare) << " don't care " << int(c.dontCare);
  }
}

TEST_F(VgaTest, ProtectedTimingRegistersTakeOnlyTheLineCompareBit) {
  ASSERT_TRUE(crtcRead(0x11) & 0x80); // mode 12h sets the protect bit
  uint8_t total = crtcRead(0x00);
  crtc(0x00, 0x12);
  EXPECT_EQ(crtcRead(0x00), total);
  crtc(0x07, 0x00);
  EXPECT_EQ(crtcRead(0x07), 0x3E & ~0x10);
  crtc(0x11, crtcRead(0x11) & 0x7F);
  crtc(0x00, 0x12);
  EXPECT_EQ(crtcRead(0x00), 0x12);
}

TEST_F(VgaTest, AttributeFlipFlopAlternatesAndStatusReadResetsIt) {
  inPort8(0x3DA);
  outPort8(0x3C0, 0x21);
  outPort8(0x3C0, 0x2A);
  EXPECT_EQ(inPort8(0x3C1), 0x2A);
  outPort8(0x3C0, 0x22); // index; the data byte never comes
  inPort8(0x3DA);
  outPort8(0x3C0, 0x23);
  outPort8(0x3C0, 0x15);
  outPort8(0x3C0, 0x22);
  EXPECT_EQ(inPort8(0x3C1), 0x02) << "palette register 2 as mode 12h set it";
  inPort8(0x3DA);
  outPort8(0x3C0, 0x23);
  EXPECT_EQ(inPort8(0x3C1), 0x15);
}

TEST_F(VgaTest, DacAutoIncrementsInBothDirectionsWithSixBitComponents) {
  uint8_t r, g, b;
  pc::vgaDacEntry(12, r, g, b);
  const uint8_t before = r;
  outPort8(0x3C8, 10);
  for (uint8_t v : {1, 2, 3, 0x44, 0xFF, 63}) outPort8(0x3C9, v);
  outPort8(0x3C9, 9); // a register begun but not finished stays as it was
  pc::vgaDacEntry(12, r, g, b);
  EXPECT_EQ(r, before);
  outPort8(0x3C7, 10);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(inPort8(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 0x04, 0x3F, 63}));
  EXPECT_EQ(inPort8(0x3C7), 0x03);
  EXPECT_EQ(inPort8(0x3C8), 12);
}

int g_framesDue;
void countFrame() { ++g_framesDue; }
const pc::Frontend COUNTING_FRONTEND = {"counting", [] {}, [](pc::TimeNs) {}, countFrame};

TEST_F(VgaTest, VerticalRetraceComesSixtyTimesASecondAndAnnouncesEachFrame) {
  g_framesDue = 0;
  pc::setFrontend(&COUNTING_FRONTEND);
  pc::TimeNs start = pc::machineTime();
  int rises = 0;
  bool was = inPort8(0x3DA) & 0x08;
  pc::TimeNs longest = 0, risen = 0;
  int reads = 0;
  while (pc::machineTime() - start < pc::NS_PER_S) {
    bool now = inPort8(0x3DA) & 0x08;
    ++reads;
    if (now && !was) {
      ++rises;
      risen = pc::machineTime();
    }
    if (!now && was && risen) longest = std::max(longest, pc::machineTime() - risen);
    was = now;
  }
  pc::setFrontend(nullptr);
  EXPECT_LT(reads, 60 * 100) << "a wait on the retrace bit jumps to its change instead of spinning";
  EXPECT_EQ(rises, 60);
  EXPECT_GE(g_framesDue, 60);
  EXPECT_LE(g_framesDue, 61);
  // Two lines of the 31.7 µs line period.
  EXPECT_GT(longest, 50 * pc::NS_PER_US);
  EXPECT_LT(longest, 80 * pc::NS_PER_US);
}

TEST(VideoBios, ModeSetAndDisplayCombination) {
  struct Case {
    bool vga;
    uint16_t ax;
    uint8_t mode;  // vgaVideoMode afterwards
    uint16_t axAfter;
    uint8_t bl;
  };
  const Case cases[] = {
      {true, 0x0012, 0x12, 0x0012, 0},
      {true, 0x0003, 0x03, 0x0003, 0},
      {true, 0x0013, 0x03, 0x0013, 0}, // a mode the card lacks changes nothing
      {true, 0x1A00, 0x03, 0x1A1A, 0x08},
      {false, 0x1A00, 0x03, 0x1A00, 0},
  };
  for (const Case& c : cases) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.vga = c.vga;
    pc::buildMachine(config);
    Registers r;
    r.ax = c.ax;
    callInterrupt(0x10, r);
    EXPECT_EQ(pc::vgaVideoMode(), c.mode) << std::hex << c.ax;
    EXPECT_EQ(r.ax, c.axAfter) << std::hex << c.ax;
    EXPECT_EQ(r.bl(), c.bl) << std::hex << c.ax;
    EXPECT_EQ(pc::arena()[0x449], c.mode) << "BIOS data area, " << std::hex << c.ax;
    pc::shutdownMachine();
  }
}

// Row r carries its number in its first 16 pixels (colour 1 for a set bit, most significant
// first), so a composed line tells which row it shows.
void markRows() {
  gfx(0x05, 0x00);
  gfx(0x08, 0xFF);
  seq(0x02, 0x01);
  for (uint16_t row = 0; row < 480; ++row) {
    videoWrite(static_cast<uint16_t>(row * 80), static_cast<uint8_t>(row >> 8));
    videoWrite(static_cast<uint16_t>(row * 80 + 1), static_cast<uint8_t>(row));
  }
  seq(0x02, 0x0F);
}

int rowShownOn(const std::vector<uint32_t>& frame, int line) {
  int row = 0;
  for (int x = 0; x < 16; ++x) row = row << 1 | (frame[line * 640 + x] != 0xFF000000u ? 1 : 0);
  return row;
}

TEST_F(VgaTest, ComposedLinesFollowStartAddressAndLineCompare) {
  markRows();
  struct Case {
    uint16_t startRow, lineCompare;
    int line, row;
  };
  const Case cases[] = {
      {40, 439, 0, 40}, {40, 439, 439, 479}, {40, 439, 440, 0}, {40, 439, 479, 39},
      {0, 1023, 0, 0},  {0, 1023, 479, 479}, {100, 199, 199, 299}, {100, 199, 200, 0},
  };
  for (const Case& c : cases) {
    uint16_t address = static_cast<uint16_t>(c.startRow * 80);
    crtc(0x0C, static_cast<uint8_t>(address >> 8));
    crtc(0x0D, static_cast<uint8_t>(address));
    crtc(0x18, static_cast<uint8_t>(c.lineCompare));
    crtc(0x07, static_cast<uint8_t>((crtcRead(0x07) & ~0x10) | ((c.lineCompare >> 8) & 1) << 4));
    crtc(0x09, static_cast<uint8_t>((crtcRead(0x09) & ~0x40) | ((c.lineCompare >> 9) & 1) << 6));
    std::vector<uint32_t> frame(640 * 480);
    pc::vgaComposeFrame(frame.data());
    EXPECT_EQ(rowShownOn(frame, c.line), c.row)
        << "start row " << c.startRow << ", line compare " << c.lineCompare << ", line " << c.line;
  }
}

TEST_F(VgaTest, PixelColoursPassTheAttributePaletteAndTheDac) {
  // Pixel 0 colour 6, pixel 1 colour 9, pixel 2 colour 3.
  gfx(0x05, 0x02);
  const uint8_t colours[3] = {6, 9, 3};
  for (int x = 0; x < 3; ++x) {
    gfx(0x08, static_cast<uint8_t>(0x80 >> x));
    videoRead(0);
    videoWrite(0, colours[x]);
  }
  auto setDac = [](uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    outPort8(0x3C8, index);
    outPort8(0x3C9, r);
    outPort8(0x3C9, g);
    outPort8(0x3C9, b);
  };
  setDac(20, 63, 0, 0);  // colour 6 goes to DAC register 20
  setDac(57, 0, 63, 32); // colour 9 to 57
  setDac(3, 1, 2, 3);
  setDac(0x13, 0, 0, 63);
  std::vector<uint32_t> frame(640 * 480);
  pc::vgaComposeFrame(frame.data());
  EXPECT_EQ(frame[0], 0xFFFF0000u);
  EXPECT_EQ(frame[1], 0xFF00FF82u);
  EXPECT_EQ(frame[2], 0xFF04080Cu);
  // Colour select bit 0 with mode control bit 7 puts colour 3 on DAC register 13h.
  inPort8(0x3DA);
  outPort8(0x3C0, 0x30);
  outPort8(0x3C0, 0x81);
  outPort8(0x3C0, 0x34);
  outPort8(0x3C0, 0x01);
  pc::vgaComposeFrame(frame.data());
  EXPECT_EQ(frame[2], 0xFF0000FFu);
  // An index byte without the palette address source blanks the picture to the overscan colour.
  outPort8(0x3C0, 0x11);
  outPort8(0x3C0, 0x03);
  pc::vgaComposeFrame(frame.data());
  EXPECT_EQ(frame[640 * 300 + 2], 0xFF04080Cu);
}

TEST_F(MachineTest, TextModeComposesABlackScreenAndHidesTheGraphicsWindow) {
  std::vector<uint32_t> frame(640 * 480, 0);
  pc::vgaComposeFrame(frame.data());
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFF000000u), 640 * 480);
  // Mode 03h maps display memory at B800h, so segment A000h reaches nothing.
  videoWrite(0, 0x55);
  EXPECT_EQ(videoRead(0), 0xFF);
}

} // namespace
