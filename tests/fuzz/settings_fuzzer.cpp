// SPDX-License-Identifier: GPL-2.0-or-later
// VANTOR.CFG from outside: whatever the bytes, the settings come out within the dialogs' ranges,
// the record written back is CONFIG_SIZE bytes and reads back as the same settings.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "chords/chord_library.h"
#include "fuzz/fuzz_machine.h"
#include "shell/configuration.h"
#include "shell/startup.h"
#include "training/training_settings.h"

namespace {

void checkRanges(const Configuration& c) {
  if (c.answerMode > ANSWER_MOUSE || c.midiChannel > 15 || c.velocity > 127 || c.arpeggio > 1 ||
      c.midiBank > 127 || c.midiProgram > 127)
    std::abort();
  for (int k = 0; k < 2; ++k) {
    if (!(c.delaySeconds[k] >= 0 && c.delaySeconds[k] <= MAX_DELAY_SECONDS)) std::abort();
    if (c.onTimePercent[k] > MAX_ON_TIME_PERCENT) std::abort();
    if (c.sequenceLength[k] < MIN_SEQUENCE_LENGTH || c.sequenceLength[k] > MAX_SEQUENCE_LENGTH) std::abort();
    if (c.rangeLow[k] > MAX_NOTE || c.rangeHigh[k] > MAX_NOTE) std::abort();
  }
  if (std::memchr(c.chordLibraryPath, 0, PATH_BUFFER) == nullptr) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::startMachine();
  std::strcpy(startupPaths.configuration, "C:\\VANTOR\\VANTOR.CFG");
  fuzzing::writeDriveFile("vantor/VANTOR.CFG", data, size);
  loadConfiguration();
  checkRanges(configuration);

  std::strcpy(libraryPath, configuration.chordLibraryPath);
  const Configuration loaded = configuration;
  saveConfiguration();
  if (std::filesystem::file_size(fuzzing::driveDirectory() + "/vantor/VANTOR.CFG") != CONFIG_SIZE) std::abort();
  loadConfiguration();
  if (std::memcmp(&loaded, &configuration, CONFIG_SIZE - PATH_BUFFER) != 0) std::abort();
  if (std::strcmp(loaded.chordLibraryPath, configuration.chordLibraryPath) != 0) std::abort();
  return 0;
}
