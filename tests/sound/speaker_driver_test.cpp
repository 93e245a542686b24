// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "pc/cpu/pit.h"
#include "port_log.h"
#include "sound/speaker_driver.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;
using testing_sound::PortAccess;
using testing_sound::PortLog;

TEST_F(MachineTest, SpeakerDivisorsAreTheTimerClockOverTheNotesFrequency) {
  const struct {
    uint8_t note;
    uint16_t divisor;
  } rows[] = {{0, 0},       {13, 0},     {14, 65009}, {21, 43388}, {48, 9121}, {60, 4560},
              {69, 2711},   {72, 2280},  {84, 1140},  {96, 570},   {108, 285}, {127, 95}};
  for (const auto& row : rows) EXPECT_EQ(SPEAKER_DIVISORS[row.note], row.divisor) << int(row.note);
  for (int n = 15; n < 128; ++n) EXPECT_LT(SPEAKER_DIVISORS[n], SPEAKER_DIVISORS[n - 1]) << n;
}

TEST_F(MachineTest, SpeakerNoteOnProgramsChannelTwoThenOpensTheGate) {
  PortLog ports;
  ports.claim({0x42, 0x43, 0x61});
  ports.latch[0x61] = 0x3C; // the other bits of the port must come back as they were
  speakerNoteOn(60 + 128);  // the note is masked to 7 bits: 60, divisor 4560 = 11D0h
  EXPECT_EQ(ports.accesses, (std::vector<PortAccess>{{true, 0x43, 0xB6},
                                                     {true, 0x42, 0xD0},
                                                     {true, 0x42, 0x11},
                                                     {false, 0x61, 0x3C},
                                                     {true, 0x61, 0x3F}}));
  ports.accesses.clear();
  speakerNoteOff();
  EXPECT_EQ(ports.accesses, (std::vector<PortAccess>{{false, 0x61, 0x3F}, {true, 0x61, 0x3C}}));
}

TEST_F(MachineTest, SpeakerPlaysOneToneAtATimeOnTheTimer) {
  speakerNoteOn(13); // divisor 0: the timer's longest period
  EXPECT_EQ(pc::speakerState().divisor, 65536u);
  speakerNoteOn(60);
  speakerNoteOn(64);
  speakerNoteOn(67); // a chord leaves only its last note
  pc::SpeakerState s = pc::speakerState();
  EXPECT_EQ(s.mode, 3);
  EXPECT_EQ(s.divisor, 3043u);
  EXPECT_TRUE(s.gate);
  EXPECT_TRUE(s.speakerData);
  speakerNoteOff();
  s = pc::speakerState();
  EXPECT_FALSE(s.gate);
  EXPECT_FALSE(s.speakerData);
}

} // namespace
