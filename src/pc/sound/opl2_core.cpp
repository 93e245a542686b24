// SPDX-License-Identifier: GPL-2.0-or-later
// Register map after the YM3812 application manual, section 2 (register 01h: test and wave
// select enable; E0h-F5h: wave select).
#include "pc/sound/opl2_core.h"

namespace pc {

namespace {

// Envelope attenuation (9-bit, 0.1875 dB steps) from which an operator's output is below one step
// of the 16-bit output: the exponent table's largest value, 4084, shifted right by 12 or more.
constexpr uint16_t ENVELOPE_SILENT = 0x180;
constexpr int OPL2_SLOTS = 18;

void writeWaveSelect(Opl2Core& core, uint8_t reg) {
  // Quirk: an OPL2 plays sine waves whenever wave select is disabled, whatever E0h-F5h hold.
  uint8_t value = core.waveSelectEnabled ? (core.waveSelect[reg - 0xE0] & 0x03) : 0;
  OPL3_WriteReg(&core.chip, reg, value);
}

// ---- The only code that reads or writes the core's internal fields: a core whose fields move or
// change meaning is caught here at compile time, or by the quiet test's check against its output.

static_assert(sizeof(opl3_slot::eg_rout) == 2 && sizeof(opl3_slot::eg_out) == 2, "9-bit envelope in 16 bits");
static_assert(sizeof(opl3_slot::eg_gen) == 1 && sizeof(opl3_slot::eg_ksl) == 1, "envelope state and key scaling");
static_assert(sizeof(opl3_slot::reg_tl) == 1 && sizeof(opl3_slot::reg_ksl) == 1 && sizeof(opl3_slot::key) == 1,
              "register copies");
static_assert(sizeof(opl3_chip::slot) / sizeof(opl3_slot) >= OPL2_SLOTS, "the OPL2's 18 operators");

// The core's envelope generator states (Nuked OPL3: off, attack, decay, sustain, release).
constexpr uint8_t ENVELOPE_OFF = 0;
constexpr uint8_t ENVELOPE_ATTACK = 1;
constexpr uint16_t ENVELOPE_FLOOR = 0x1FF;
constexpr int OPL2_CHANNELS = 9;

// What the quiet test needs of one operator.
struct OperatorLevel {
  bool heard;                 // its output goes to the mix, not only into another operator
  bool attacking;             // its envelope may still rise
  uint16_t leastAttenuation;  // envelope, total level and key scaling added, as the core adds them
};

OperatorLevel operatorLevel(const opl3_chip& chip, int index) {
  const opl3_slot& slot = chip.slot[index];
  OperatorLevel level{false, slot.eg_gen == ENVELOPE_ATTACK, 0};
  // The core's own routing (connection, rhythm mode) says whether the output reaches the mix.
  for (int c = 0; c < OPL2_CHANNELS && !level.heard; ++c)
    for (const int16_t* out : chip.channel[c].out)
      if (out == &slot.out) level.heard = true;
  // Key scaling is shifted by 8, 1, 2 or 0 for its four settings.
  constexpr uint8_t KSL_SHIFT[4] = {8, 1, 2, 0};
  level.leastAttenuation =
      static_cast<uint16_t>(slot.eg_rout + (slot.reg_tl << 2) + (slot.eg_ksl >> KSL_SHIFT[slot.reg_ksl & 3]));
  return level;
}

// An operator whose key is up goes to the end of its release.
void settleOperator(opl3_chip& chip, int index) {
  opl3_slot& slot = chip.slot[index];
  if (slot.key != 0) return;
  slot.eg_rout = ENVELOPE_FLOOR;
  slot.eg_out = ENVELOPE_FLOOR;
  slot.eg_gen = ENVELOPE_OFF;
}

// ---- End of the core's internals.

} // namespace

void opl2CoreReset(Opl2Core& core) {
  OPL3_Reset(&core.chip, OPL2_RATE_HZ);
  core.waveSelect.fill(0);
  core.waveSelectEnabled = false;
}

void opl2CoreWrite(Opl2Core& core, uint8_t reg, uint8_t value) {
  if (reg == 0x01) {
    bool enabled = (value & 0x20) != 0;
    if (enabled != core.waveSelectEnabled) {
      core.waveSelectEnabled = enabled;
      for (int r = 0xE0; r <= 0xF5; ++r) writeWaveSelect(core, static_cast<uint8_t>(r));
    }
    return;
  }
  if (reg >= 0xE0 && reg <= 0xF5) {
    core.waveSelect[reg - 0xE0] = value;
    writeWaveSelect(core, reg);
    return;
  }
  // 02h-04h are the timers and 00h, 05h-07h have nothing behind them on an OPL2; the OPL3's
  // second register bank (and with it OPL3 mode) is out of reach of an 8-bit address.
  if (reg < 0x08) return;
  OPL3_WriteReg(&core.chip, reg, value);
}

int16_t opl2CoreSample(Opl2Core& core) {
  int16_t frame[2];
  OPL3_Generate(&core.chip, frame);
  return frame[0];
}

bool opl2CoreQuiet(const Opl2Core& core) {
  for (int i = 0; i < OPL2_SLOTS; ++i) {
    OperatorLevel level = operatorLevel(core.chip, i);
    // A modulator is heard only through its carrier, which it cannot make louder than the
    // carrier's own attenuation allows.
    if (!level.heard) continue;
    // Past its attack an envelope only falls or holds until a write: once every operator that is
    // heard is below the floor, nothing the chip outputs can reach a 16-bit step again, key held
    // or not. Tremolo only ever adds attenuation.
    if (level.attacking || level.leastAttenuation < ENVELOPE_SILENT) return false;
  }
  return true;
}

void opl2CoreSettleReleased(Opl2Core& core) {
  for (int i = 0; i < OPL2_SLOTS; ++i) settleOperator(core.chip, i);
}

} // namespace pc
