// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's change count, which lets a front end skip composing an unchanged screen, and the
// retrace events that stop waking a real-time host while nobody needs them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc/cpu/clock.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"
#include "test_machine.h"

namespace {

void indexed(uint16_t port, uint8_t index, uint8_t value) {
  outPort8(port, index);
  outPort8(static_cast<uint16_t>(port + 1), value);
}
void crtc(uint8_t index, uint8_t value) { indexed(0x3D4, index, value); }
void attr(uint8_t index, uint8_t value) {
  inPort8(0x3DA);
  outPort8(0x3C0, static_cast<uint8_t>(index | 0x20));
  outPort8(0x3C0, value);
}
void dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  outPort8(0x3C8, index);
  outPort8(0x3C9, r);
  outPort8(0x3C9, g);
  outPort8(0x3C9, b);
}
void setMode(uint8_t mode) {
  Registers r;
  r.ax = mode;
  callInterrupt(0x10, r);
}

std::vector<uint32_t> composed() {
  std::vector<uint32_t> frame(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT);
  pc::vgaComposeFrame(frame.data());
  return frame;
}

// Mode 12h with every row different, every colour on screen and a split after line 255, so that
// each register the picture is composed from visibly changes it.
void stripedScreen() {
  setMode(0x12);
  crtc(0x09, 0x00); // line compare bit 9
  crtc(0x07, 0x2E); // bit 8, through the write protection mode 12h leaves on
  crtc(0x18, 0xFF);
  for (uint16_t row = 0; row < 480; ++row)
    for (uint16_t column = 0; column < 80; ++column) {
      indexed(0x3C4, 0x02, static_cast<uint8_t>((row + column) & 0x0F));
      videoWrite(static_cast<uint16_t>(row * 80 + column), static_cast<uint8_t>(row * 7 + column + (row >> 8)));
    }
  indexed(0x3C4, 0x02, 0x0F);
}

class VgaChangesTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    stripedScreen();
  }
};

TEST_F(VgaChangesTest, EverythingThePictureIsMadeOfMovesTheCount) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"display memory", [] { videoWrite(80 * 200 + 10, 0x5A); }},
      {"DAC register", [] { dac(7, 63, 0, 0); }},
      {"DAC pixel mask", [] { outPort8(0x3C6, 0x07); }},
      {"attribute palette", [] { attr(3, 0x3F); }},
      {"colour plane enable", [] { attr(0x12, 0x03); }},
      {"colour select", [] { attr(0x14, 0x0C); }},
      {"palette address source off", [] {
         inPort8(0x3DA);
         outPort8(0x3C0, 0x00);
       }},
      {"start address", [] { crtc(0x0C, 0x10); }},
      {"line compare", [] { crtc(0x18, 100); }},
      {"line compare bit 8 under write protection", [] { crtc(0x07, 0x3E); }},
      {"offset", [] { crtc(0x13, 0x20); }},
      {"scan doubling", [] { crtc(0x09, 0x01); }},
      {"screen off", [] { indexed(0x3C4, 0x01, 0x21); }},
      {"mode set", [] { setMode(0x03); }},
  };
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    stripedScreen();
    std::vector<uint32_t> before = composed();
    uint64_t count = pc::vgaChangeCount();
    c.change();
    ASSERT_TRUE(composed() != before) << c.what << ": the case must change the picture";
    EXPECT_NE(pc::vgaChangeCount(), count) << c.what;
  }
}

TEST_F(VgaChangesTest, ReadsPollsAndDrawingSetupLeaveTheCountStill) {
  uint64_t count = pc::vgaChangeCount();
  videoRead(1234);
  inPort8(0x3DA);
  indexed(0x3CE, 0x08, 0x0F); // bit mask
  indexed(0x3CE, 0x05, 0x02); // write mode
  indexed(0x3C4, 0x02, 0x03); // map mask
  outPort8(0x3C7, 5);         // a DAC register read
  inPort8(0x3C9);
  outPort8(0x3C8, 9); // two of three components: the register has not changed yet
  outPort8(0x3C9, 63);
  outPort8(0x3C9, 63);
  outPort8(0x3D4, 0x0C);
  inPort8(0x3D5);
  EXPECT_EQ(pc::vgaChangeCount(), count);
  outPort8(0x3C9, 63);
  EXPECT_NE(pc::vgaChangeCount(), count) << "the third component changes the register";
}

TEST(VgaChanges, TheCountNeverStartsOverWithANewMachine) {
  pc::buildMachine(testing_pc::virtualConfig());
  setMode(0x12);
  uint64_t seen = pc::vgaChangeCount();
  pc::buildMachine(testing_pc::virtualConfig());
  setMode(0x12);
  EXPECT_GT(pc::vgaChangeCount(), seen) << "a window's last look must not match a new card";
  pc::shutdownMachine();
}

int g_framesDue;
void countFrame() { ++g_framesDue; }
const pc::Frontend COUNTING_FRONTEND = {"counting", [] {}, [](pc::TimeNs) {}, countFrame};

// Lets `ms` of machine time pass and returns how many frameDue calls came meanwhile.
int framesDueOver(uint32_t ms) {
  g_framesDue = 0;
  delayMilliseconds(ms);
  return g_framesDue;
}

struct RealTimeRetrace : ::testing::Test {
  void SetUp() override {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.timeMode = pc::TimeMode::Real;
    pc::buildMachine(config);
    pc::setFrontend(&COUNTING_FRONTEND);
  }
  void TearDown() override {
    pc::vgaWatchRetrace(false);
    pc::setFrontend(nullptr);
    pc::shutdownMachine();
  }
};

TEST_F(RealTimeRetrace, NobodyWatchingMeansNoFramesButTheStatusBitStillComes) {
  EXPECT_EQ(framesDueOver(60), 0);
  // The retrace bit is worked out from the clock when read.
  bool sawRetrace = false, sawDisplay = false;
  pc::TimeNs until = pc::machineTime() + 40 * pc::NS_PER_MS;
  while (pc::machineTime() < until) (inPort8(0x3DA) & 0x08 ? sawRetrace : sawDisplay) = true;
  EXPECT_TRUE(sawRetrace);
  EXPECT_TRUE(sawDisplay);
}

TEST_F(RealTimeRetrace, AWatcherUpToDateSleepsUntilThePictureChanges) {
  setMode(0x12);
  pc::vgaWatchRetrace(true);
  EXPECT_GE(framesDueOver(100), 4) << "about six retraces in 100 ms";
  pc::vgaFrameShown();
  EXPECT_EQ(framesDueOver(100), 0) << "nothing changed";
  inPort8(0x3DA);
  videoRead(0);
  EXPECT_EQ(framesDueOver(50), 0) << "reads change nothing";

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"display memory", [] { videoWrite(100, 0xFF); }},
      {"DAC register", [] { dac(1, 10, 20, 30); }},
      {"start address", [] { crtc(0x0D, 0x50); }},
      {"mode set", [] { setMode(0x03); }},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_GE(framesDueOver(50), 1) << c.what << " brings the next retrace to the front end";
    pc::vgaFrameShown();
    EXPECT_EQ(framesDueOver(50), 0) << "after " << c.what;
  }
  pc::vgaWatchRetrace(false);
  dac(1, 0, 0, 0);
  EXPECT_EQ(framesDueOver(50), 0) << "the watcher left";
}

TEST(VirtualTimeRetrace, FramesComeSixtyASecondWhoeverWatches) {
  pc::buildMachine(testing_pc::virtualConfig());
  pc::setFrontend(&COUNTING_FRONTEND);
  // Neither a window that leaves nor one that is up to date changes a virtual-time run.
  pc::vgaWatchRetrace(false);
  EXPECT_NEAR(framesDueOver(1000), 60, 1);
  pc::vgaWatchRetrace(true);
  pc::vgaFrameShown();
  EXPECT_NEAR(framesDueOver(1000), 60, 1);
  pc::vgaWatchRetrace(false);
  pc::setFrontend(nullptr);
  pc::shutdownMachine();
}

} // namespace
