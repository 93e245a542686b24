// SPDX-License-Identifier: GPL-2.0-or-later
// SND sample files from outside, loaded and uploaded to the emulated UltraSound as start-up does:
// the input is PIANO.SND and STRINGS.SND cut at the first "\n--\n" (one file alone when there is
// none), its first byte choosing the card memory they must fit in. Whatever they hold, the run
// ends, the records stay within the card, and no DOS memory is kept after the host copies go.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "machine/timer.h"
#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/detect_gus.h"
#include "sound/gus_card.h"
#include "sound/gus_samples.h"

namespace {

uint16_t largestFreeParagraphs() {
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  callInterrupt(0x21, r);
  return r.bx;
}

void startCard() {
  static bool started = false;
  if (started) return;
  gusPort = 0x240;
  if (!detectGus() || !gusInit(16)) std::abort();
  installTimerService();
  started = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzing::startMachine();
  startCard();
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = input.find("\n--\n");
  const std::string piano = input.substr(0, cut);
  const std::string strings = cut == std::string::npos ? std::string() : input.substr(cut + 4);
  fuzzing::writeDriveFile("vantor/PIANO.SND", reinterpret_cast<const uint8_t*>(piano.data()), piano.size());
  fuzzing::writeDriveFile("vantor/STRINGS.SND", reinterpret_cast<const uint8_t*>(strings.data()), strings.size());

  const uint16_t freeBefore = largestFreeParagraphs();
  // The card's memory: 256, 512, 768 KB or the whole megabyte.
  const uint32_t cardBytes = (static_cast<uint32_t>(data[0] % 4) + 1) * 256 * 1024;
  SampleBuffer records[2] = {};
  const uint8_t loaded = loadGusSamples(records, "C:\\VANTOR\\PIANO.SND", "C:\\VANTOR\\STRINGS.SND", cardBytes);
  if (loaded > 2) std::abort();
  for (int i = 0; i < loaded; ++i) {
    const SampleBuffer& r = records[i];
    if (r.sampleCount == 0 || r.cardAddress + r.byteLength > cardBytes) std::abort();
    if (r.looping && (r.loopStart > r.loopEnd || r.loopEnd > r.byteLength)) std::abort();
  }
  for (SampleBuffer& r : records) freeSampleData(r);
  if (largestFreeParagraphs() != freeBefore) std::abort();
  return 0;
}
