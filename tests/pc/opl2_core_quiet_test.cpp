// SPDX-License-Identifier: GPL-2.0-or-later
// The quiet test reads the FM core's internal envelope fields: these cases hold its answers to the
// core's own rendered output, so a core whose fields move or change meaning fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/sound/opl2_core.h"

namespace {

constexpr size_t CHECK_SAMPLES = 64; // as often as the chip asks
constexpr size_t NONE = SIZE_MAX;
// The core's fully attenuated sine still reads -1 on its negative half: one step is the floor.
constexpr int16_t FLOOR = 1;

struct Reg {
  uint8_t reg;
  uint8_t value;
};

// What rendering showed next to what the quiet test said.
struct Trace {
  size_t firstQuiet = NONE;     // sample at which the test first answered quiet
  size_t lastSound = NONE;      // last sample above the floor
  bool soundAfterQuiet = false; // a sample above the floor, or a "not quiet", after the first "quiet"
  bool quietAtFirstCheck = false;
};

Trace render(pc::Opl2Core& core, size_t samples) {
  Trace t;
  for (size_t i = 0; i < samples; ++i) {
    int16_t s = pc::opl2CoreSample(core);
    if (s > FLOOR || s < -FLOOR) {
      t.lastSound = i;
      if (t.firstQuiet != NONE) t.soundAfterQuiet = true;
    }
    if ((i + 1) % CHECK_SAMPLES != 0) continue;
    bool quiet = pc::opl2CoreQuiet(core);
    if (i + 1 == CHECK_SAMPLES) t.quietAtFirstCheck = quiet;
    if (quiet && t.firstQuiet == NONE) t.firstQuiet = i;
    if (!quiet && t.firstQuiet != NONE) t.soundAfterQuiet = true;
  }
  return t;
}

std::unique_ptr<pc::Opl2Core> freshCore(const std::vector<Reg>& writes) {
  auto core = std::make_unique<pc::Opl2Core>();
  pc::opl2CoreReset(*core);
  for (Reg w : writes) pc::opl2CoreWrite(*core, w.reg, w.value);
  return core;
}

constexpr size_t SECOND = pc::OPL2_RATE_HZ;

// Channel 0: the modulator (20h/40h/60h/80h) held at 47 dB down, the carrier (23h/43h/63h/83h)
// struck at full level, then a connection (C0h) and a key-on at a middle pitch.
std::vector<Reg> note(uint8_t carrierAttackDecay, uint8_t connection) {
  return {{0x20, 0x21}, {0x23, 0x01}, {0x40, 0x3F}, {0x43, 0x00}, {0x60, 0xF0},
          {0x63, carrierAttackDecay}, {0x80, 0x0F}, {0x83, 0xF8}, {0xC0, connection},
          {0xA0, 0x41}, {0xB0, 0x31}};
}

TEST(Opl2CoreQuiet, AnswersAgreeWithTheRenderedOutput) {
  struct Case {
    const char* what;
    std::vector<Reg> writes;
    bool quietInThreeSeconds;
  };
  const Case cases[] = {
      {"nothing keyed on", {}, true},
      {"FM: the carrier decays with its key held, the modulator unheard", note(0xF8, 0x00), true},
      {"additive: the held modulator is heard", note(0xF8, 0x01), false},
      {"a slow attack, silent at first, rising", note(0x40, 0x00), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto core = freshCore(c.writes);
    Trace t = render(*core, 3 * SECOND);
    EXPECT_FALSE(t.soundAfterQuiet) << "once quiet, the output stays at the floor until a write";
    if (!c.quietInThreeSeconds) {
      EXPECT_EQ(t.firstQuiet, NONE);
      EXPECT_FALSE(t.quietAtFirstCheck);
      EXPECT_NE(t.lastSound, NONE);
      continue;
    }
    ASSERT_NE(t.firstQuiet, NONE);
    // Within a few checks of the last sound: a late answer costs the chip its cheap silence.
    if (t.lastSound != NONE) {
      EXPECT_LT(t.firstQuiet - t.lastSound, 4 * CHECK_SAMPLES) << t.lastSound;
    }
  }
}

TEST(Opl2CoreQuiet, SettlingEndsReleasedNotesOnlyAndANewKeyOnSoundsAgain) {
  auto core = freshCore(note(0xF0, 0x00)); // a carrier that holds at full level
  Trace held = render(*core, SECOND / 10);
  ASSERT_NE(held.lastSound, NONE);

  pc::opl2CoreSettleReleased(*core);
  EXPECT_FALSE(pc::opl2CoreQuiet(*core)) << "its key is down: settling leaves it";
  Trace still = render(*core, SECOND / 10);
  EXPECT_NE(still.lastSound, NONE);
  EXPECT_GT(still.lastSound, SECOND / 20) << "still sounding";

  pc::opl2CoreWrite(*core, 0xB0, 0x11); // key off
  pc::opl2CoreSettleReleased(*core);
  EXPECT_TRUE(pc::opl2CoreQuiet(*core));
  Trace settled = render(*core, SECOND / 10);
  EXPECT_EQ(settled.lastSound, NONE);
  EXPECT_FALSE(settled.soundAfterQuiet);

  pc::opl2CoreWrite(*core, 0xB0, 0x31);
  EXPECT_FALSE(pc::opl2CoreQuiet(*core)) << "attacking";
  EXPECT_NE(render(*core, SECOND / 10).lastSound, NONE);
}

} // namespace
