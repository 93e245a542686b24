// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/detect_gus.h"

#include "sound/card_ports.h"
#include "sound/gus_card.h"
#include "sound/gus_midi_driver.h"
#include "sound/note_interface.h"
#include "sound/wave_synth.h"

namespace {

constexpr uint16_t GUS_PROBE_PORTS[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
constexpr uint8_t PROBE_BYTE = 0xB1;
constexpr uint8_t MIX_LINE_OUTPUT_OFF = 0x02;

// What the two lines' vectors held before gusInit, given back by gusShutdown.
Vector previousWaveHandler;
Vector previousMidiHandler;
bool cardSetUp;

} // namespace

bool probeGus() {
  gusReset();
  gusPoke(0, PROBE_BYTE);
  return gusPeek(0) == PROBE_BYTE;
}

bool detectGus() {
  for (uint16_t port : GUS_PROBE_PORTS) {
    gusPort = port;
    if (probeGus()) return true;
  }
  return false;
}

bool gusInit(uint8_t voices) {
  uint16_t named = gusPort;
  if (!detectGus()) {
    gusPort = named;
    if (!probeGus()) return false;
  }
  gusMidiReset(false);
  gusFullReset();
  gusSetActiveVoices(voices);
  gusSetLatches();
  previousWaveHandler = hookIrq(ultrasnd.waveIrq, gusInterrupt);
  previousMidiHandler = hookIrq(ultrasnd.midiIrq, gusInterrupt);
  gusMidiReset(true);
  mixImage &= ~MIX_LINE_OUTPUT_OFF;
  writeMixImage();
  cardSetUp = true;
  return true;
}

void gusShutdown() {
  gusFullReset();
  unhookIrq(ultrasnd.waveIrq, previousWaveHandler);
  unhookIrq(ultrasnd.midiIrq, previousMidiHandler);
  cardSetUp = false;
}

bool gusOwnsPort(uint16_t port) { return cardSetUp && port >= gusPort + 0x100 && port <= gusPort + 0x107; }

void registerGusDrivers() {
  noteDrivers.midiPortWrite[DEVICE_GUS_MIDI] = gusMidiWrite;
  noteDrivers.waveNoteOn = waveNoteOn;
  noteDrivers.waveNoteOff = waveNoteOff;
  noteDrivers.waveProgramChange = waveProgramChange;
}
