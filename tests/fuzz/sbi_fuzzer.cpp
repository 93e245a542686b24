// SPDX-License-Identifier: GPL-2.0-or-later
// SBI instrument files from outside, then notes played with them on the FM chip: the input is
// one or more file contents cut at "\n--\n", the last piece the MIDI channel, program, note
// and velocity bytes to play.
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "sound/fm_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::startMachine();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t cut = input.find("\n--\n", start);
    pieces.push_back(input.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 4;
  }
  const std::string played = pieces.size() > 1 ? pieces.back() : std::string();
  if (pieces.size() > 1) pieces.pop_back();

  static FmInstrument slots[128];
  uint8_t count = 0;
  for (const std::string& content : pieces)
    if (count < 128)
      count = addFmInstrument(slots, count, reinterpret_cast<const uint8_t*>(content.data()),
                              static_cast<uint32_t>(content.size()));
  fmInit();
  registerFmInstruments(slots, count);
  for (size_t i = 0; i + 3 < played.size(); i += 4) {
    const uint8_t channel = played[i] & 0x0F;
    fmProgramChange(channel, played[i + 1] & 0x7F);
    if (played[i + 3] & 0x80)
      fmNoteOff(channel, played[i + 2] & 0x7F);
    else
      fmNoteOn(channel, played[i + 2] & 0x7F, played[i + 3] & 0x7F);
  }
  fmAllVoicesOff();
  return 0;
}
