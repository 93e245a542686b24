// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/detect_sound_blaster.h"

#include <cstdint>
#include <initializer_list>

#include "sound/card_ports.h"
#include "sound/sb_midi_driver.h"

bool detectSoundBlaster() {
  for (uint16_t port : {0x220, 0x240, 0x260, 0x280}) {
    sbPort = port;
    if (dspReset()) return true;
  }
  return false;
}
