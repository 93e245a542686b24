// SPDX-License-Identifier: GPL-2.0-or-later
// Timer control register 04h (YM3812 application manual, timers): bit 7 resets the flags, bits 6
// and 5 mask timers 1 and 2, bits 1 and 0 start them. Status at 388h: bit 7 IRQ, bit 6 timer 1
// expired, bit 5 timer 2 expired.
#include "sound/detect_adlib.h"

#include "pc/pc.h"
#include "sound/fm_driver.h"

namespace {

constexpr uint8_t STATUS_FLAGS = 0xE0;
constexpr uint8_t IRQ_AND_TIMER1 = 0xC0;
// Timer 1 counts in 80 us steps; a count of FFh expires after one step, well within these reads.
constexpr int EXPIRY_WAIT_READS = 1000 * 20;

} // namespace

bool detectAdLib() {
  fmWrite(0x04, 0x60);
  fmWrite(0x04, 0x80);
  uint8_t before = inPort8(FM_PORT);
  fmWrite(0x02, 0xFF);
  fmWrite(0x04, 0x21);
  for (int i = 0; i < EXPIRY_WAIT_READS; ++i) inPort8(FM_PORT);
  uint8_t after = inPort8(FM_PORT);
  fmWrite(0x04, 0);
  return (before & STATUS_FLAGS) == 0 && (after & STATUS_FLAGS) == IRQ_AND_TIMER1;
}
