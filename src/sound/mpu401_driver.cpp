// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/mpu401_driver.h"

#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/mpu401_input.h"

namespace {

uint16_t statusPort() { return static_cast<uint16_t>(mpuPort + 1); }

// Reads the status port until `bit` reads `wanted`, at most MPU_POLL_LIMIT times.
bool waitForStatus(uint8_t bit, bool wanted) {
  for (uint32_t i = 0; i < MPU_POLL_LIMIT; ++i)
    if (((inPort8(statusPort()) & bit) != 0) == wanted) return true;
  return false;
}

} // namespace

void mpuWrite(uint8_t byte) {
  // Empties the input of an acknowledge or an incoming byte, unless a keyboard is being listened
  // to: then what came in is kept.
  if (mpuInputIsOpen()) mpuInputTake();
  else inPort8(mpuPort);
  if (!waitForStatus(MPU_CANNOT_TAKE, false)) return;
  outPort8(mpuPort, byte);
}

bool mpuCommand(uint8_t command) {
  inPort8(mpuPort);
  if (!waitForStatus(MPU_CANNOT_TAKE, false)) return false;
  outPort8(statusPort(), command);
  inPort8(mpuPort);
  // The acknowledge is waited for but neither read nor compared: an interface that never
  // answers still counts as having taken the command.
  waitForStatus(MPU_NOTHING_WAITS, false);
  return true;
}
