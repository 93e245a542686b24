// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/detect_mpu401.h"

#include <cstdint>
#include <initializer_list>

#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/detect_gus.h"
#include "sound/mpu401_driver.h"

bool detectMpu401() {
  for (uint16_t port : {0x300, 0x310, 0x320, 0x330, 0x340}) {
    // The UltraSound found first answers there with its own MIDI port.
    if (gusOwnsPort(port)) continue;
    mpuPort = port;
    // The reset goes out without a wait; the command's own wait covers it.
    outPort8(static_cast<uint16_t>(mpuPort + 1), MPU_COMMAND_RESET);
    if (mpuCommand(MPU_COMMAND_UART_MODE)) return true;
  }
  return false;
}
