// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up runs once in a fixed order while the screen is still the DOS console; a fatal problem
// before graphics mode prints its line and ends the program.
#include "shell/startup.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "files/file_io.h"
#include "files/paths.h"
#include "machine/dos_memory.h"
#include "machine/mouse.h"
#include "machine/processor.h"
#include "pc/pc.h"
#include "shell/console.h"
#include "shell/main_screen.h"
#include "graphics/vga_draw.h"
#include "shell/data_file.h"
#include "chords/chord_library.h"
#include "graphics/palette.h"
#include "shell/configuration.h"
#include "sound/card_ports.h"
#include "sound/note_interface.h"
#include "training/practice_settings.h"
#include "training/training_settings.h"
#include "sound/detect_adlib.h"
#include "sound/detect_mpu401.h"
#include "sound/detect_sound_blaster.h"
#include "sound/mpu401_driver.h"
#include "sound/sb_midi_driver.h"
#include "sound/detect_gus.h"
#include "sound/gus_card.h"
#include "sound/gus_samples.h"
#include "sound/wave_synth.h"
#include "sound/fm_driver.h"
#include "machine/timer.h"

StartupPaths startupPaths;
OptionFlags optionFlags;
uint16_t replaySeed;
uint8_t deviceAvailable[6];
char loadDirectory[PATH_BUFFER];

// Both lines are also the information panel's, which has room for 35 characters.
const char* const PROGRAM_INFORMATION[2] = {
    "Vantor 1.0, intervals and chords",
    "Ear training on six sound devices",
};

namespace {

struct CardPresence {
  bool gus, sb, adlib, mpu;
};

void joinPath(char* out, const char* file) {
  char name[PATH_BUFFER];
  std::snprintf(name, sizeof name, "%s", file);
  buildPath(out, startupPaths.programDirectory, name, "", false);
}

// Start-up's choice when the configured device is not there: the last available one in this
// order wins, so the UltraSound's MIDI port is preferred and the speaker comes last.
void chooseAvailableDevice() {
  uint8_t& device = trainingSettings.outputDevice;
  if (device <= 5 && deviceAvailable[device]) return;
  device = 0;
  for (uint8_t candidate : {4, 5, 2, 1, 3})
    if (deviceAvailable[candidate]) device = candidate;
}

void buildDataPaths() {
  joinPath(startupPaths.dataFile, "VANTOR.DAT");
  joinPath(startupPaths.pianoSamples, "PIANO.SND");
  joinPath(startupPaths.stringsSamples, "STRINGS.SND");
  joinPath(startupPaths.pianoInstrument, "PIANO.SBI");
  joinPath(startupPaths.stringsInstrument, "STRINGS.SBI");
  joinPath(startupPaths.configuration, "VANTOR.CFG");
  joinPath(startupPaths.standardChords, "STANDARD.CRD");
  std::memcpy(DEFAULT_CONFIGURATION.chordLibraryPath, startupPaths.standardChords, PATH_BUFFER);
}

// Reads a port word with "%x"; a missing or unusable word leaves the card absent.
bool readPortWord(int argc, char** argv, int index, uint16_t& port) {
  unsigned value = 0;
  if (index + 1 >= argc || std::sscanf(argv[index + 1], "%x", &value) != 1 || value == 0 || value > 0xFFFF)
    return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// A decimal seed 0..65535 in the next word; anything else leaves the seed to the calendar.
bool readSeedWord(int argc, char** argv, int index, uint16_t& seed) {
  unsigned value = 0;
  char end = 0;
  if (index + 1 >= argc || std::sscanf(argv[index + 1], "%u%c", &value, &end) != 1 || value > 0xFFFF) return false;
  seed = static_cast<uint16_t>(value);
  return true;
}

bool sbPortGiven;
bool mpuPortGiven;

bool detectVga() {
  Registers r;
  r.ax = 0x1A00;
  callInterrupt(0x10, r);
  return r.al() == 0x1A;
}

void ultrasoundBlock(CardPresence& present) {
  if (optionFlags.nogus) return;
  if (!optionFlags.gus) {
    if (!detectGus()) return;
    consolePrint("Gravis UltraSound detected at I/O %xh.\n", gusPort);
  }
  const char* settings = environmentVariable("ULTRASND");
  if (settings) parseUltrasnd(settings);
  if (optionFlags.gus && !settings) fatalError("ULTRASND variable not set!");
  if (ultrasnd.waveIrq == ultrasnd.midiIrq) fatalError("GUS wave IRQ and midi IRQ must be different!");
  // A forced card that answers nowhere, not even at the port ULTRASND names, stays absent.
  if (!gusInit(16)) return;
  waveVolumeScale = 3800;
  registerGusDrivers();
  present.gus = true;
}

SampleBuffer gusSamples[2];

void loadWaveSamples() {
  uint8_t count = loadGusSamples(gusSamples, startupPaths.pianoSamples, startupPaths.stringsSamples, gusMemoryBytes());
  registerSamples(gusSamples, count);
}

// A forced card without a port word has no port to be used at: it stays absent.
void soundBlasterBlock(CardPresence& present) {
  if (optionFlags.nosb) return;
  if (optionFlags.sb) {
    if (!sbPortGiven) return;
    dspReset();
  } else {
    if (!detectSoundBlaster()) return;
    consolePrint("Sound Blaster detected at I/O %xh.\n", sbPort);
  }
  noteDrivers.midiPortWrite[DEVICE_SB_MIDI] = sbMidiWrite;
  present.sb = true;
}

void mpuBlock(CardPresence& present) {
  if (optionFlags.nompu) return;
  if (optionFlags.mpu) {
    if (!mpuPortGiven) return;
    outPort8(static_cast<uint16_t>(mpuPort + 1), MPU_COMMAND_RESET);
    mpuCommand(MPU_COMMAND_UART_MODE);
  } else {
    if (!detectMpu401()) return;
    consolePrint("MPU-401 detected at I/O %xh.\n", mpuPort);
  }
  noteDrivers.midiPortWrite[DEVICE_MPU401] = mpuWrite;
  present.mpu = true;
}

void fmBlock(CardPresence& present) {
  if (optionFlags.noadlib) return;
  if (!optionFlags.adlib) {
    if (!detectAdLib()) return;
    consolePrint("AdLib detected.\n");
  }
  present.adlib = true;
}

FmInstrument fmSlots[2];

// Each instrument file is taken only when it is exactly one SBI record long.
void loadFmInstruments() {
  const char* const files[2] = {startupPaths.pianoInstrument, startupPaths.stringsInstrument};
  uint8_t count = 0;
  for (const char* file : files) {
    if (fileLength(file) != SBI_SIZE) continue;
    uint8_t content[SBI_SIZE];
    if (readWholeFile(file, content, SBI_SIZE) != FILE_RESULT_OK) continue;
    count = addFmInstrument(fmSlots, count, content, SBI_SIZE);
  }
  registerFmInstruments(fmSlots, count);
}

void loadDataBlock() {
  int result = loadDataFile(startupPaths.dataFile);
  // The program ends here on failure, and the UltraSound's interrupt lines must not outlive it.
  if (result != FILE_RESULT_OK && deviceAvailable[DEVICE_GUS_WAVE]) gusShutdown();
  if (result == DATA_RESULT_NO_MEMORY) fatalError("Not enough memory for VANTOR.DAT!");
  if (result != FILE_RESULT_OK) fatalError("Can't find VANTOR.DAT!");
}

} // namespace

void findProgramDirectory(const char* argv0) {
  std::snprintf(startupPaths.programDirectory, PATH_BUFFER, "%s", argv0);
  char* cut = std::strrchr(startupPaths.programDirectory, '\\');
  if (cut) *cut = 0;
  std::memcpy(loadDirectory, startupPaths.programDirectory, PATH_BUFFER);
}

void parseOptionWords(int argc, char** argv) {
  optionFlags = OptionFlags{};
  sbPortGiven = mpuPortGiven = false;
  for (int i = 0; i < argc; ++i) {
    const char* w = argv[i];
    if (std::strcmp(w, "nogus") == 0) optionFlags.nogus = true;
    else if (std::strcmp(w, "gus") == 0) optionFlags.gus = true;
    else if (std::strcmp(w, "nosb") == 0) optionFlags.nosb = true;
    else if (std::strcmp(w, "sb") == 0) optionFlags.sb = true, sbPortGiven = readPortWord(argc, argv, i, sbPort);
    else if (std::strcmp(w, "noadlib") == 0) optionFlags.noadlib = true;
    else if (std::strcmp(w, "adlib") == 0) optionFlags.adlib = true;
    else if (std::strcmp(w, "nompu") == 0) optionFlags.nompu = true;
    else if (std::strcmp(w, "mpu") == 0) optionFlags.mpu = true, mpuPortGiven = readPortWord(argc, argv, i, mpuPort);
    else if (std::strcmp(w, "journal") == 0) optionFlags.journal = true;
    else if (std::strcmp(w, "practice") == 0) optionFlags.practice = true;
    else if (std::strcmp(w, "seed") == 0) optionFlags.seed = readSeedWord(argc, argv, i, replaySeed);
  }
}

void vantorMain(int argc, char** argv) {
  uint16_t processor = detectProcessor();
  if (processor < 386) {
    consolePrint("\nVantor requires a 386 or higher.\n");
    dosExit(0);
  }
  consolePrint("\n%u or higher detected.\n", processor);

  findProgramDirectory(argv[0]);
  buildDataPaths();
  parseOptionWords(argc, argv);
  consolePrint("\n%s.\n%s.\n\n", PROGRAM_INFORMATION[0], PROGRAM_INFORMATION[1]);

  if (mouseReset()) {
    consolePrint("Mouse detected.\n");
  } else {
    fatalError("Vantor requires a mouse and a mouse driver.");
  }
  if (detectVga()) {
    consolePrint("VGA card detected.\n");
  } else {
    fatalError("Vantor requires a VGA card.");
  }

  CardPresence present{};
  ultrasoundBlock(present);
  soundBlasterBlock(present);
  fmBlock(present);
  mpuBlock(present);

  deviceAvailable[0] = 1;
  deviceAvailable[1] = present.mpu;
  deviceAvailable[2] = present.sb;
  deviceAvailable[3] = present.gus;
  deviceAvailable[4] = present.adlib;
  deviceAvailable[5] = present.gus;

  loadDataBlock();

  // From here on the screen is in graphics mode and nothing ends the program but shutDown.
  initGraphics(dataBlockFont());
  mouseInit(dataBlockCursors());
  setPointerPosition(320, rowToScreen(233));
  setCursorShape(CURSOR_ARROW);
  installTimerService();
  if (deviceAvailable[DEVICE_GUS_WAVE]) loadWaveSamples();
  if (deviceAvailable[4]) loadFmInstruments();
  loadConfiguration();
  if (optionFlags.practice) loadPracticeSettings();
  if (!loadStartupLibrary(configuration.chordLibraryPath)) loadStartupLibrary(startupPaths.standardChords);
  setMickeyRatio(8, 8);
  chooseAvailableDevice();
  setNoteDefaults(trainingSettings.outputDevice, trainingSettings.midiChannel, trainingSettings.velocity);
  selectBank(trainingSettings.outputDevice, trainingSettings.midiChannel, configuration.midiBank);
  programChange(trainingSettings.outputDevice, trainingSettings.midiChannel, configuration.midiProgram);
  runMainScreen();
}

void shutDown() {
  saveConfiguration();
  mouseShutdown();
  removeTimerService();
  if (deviceAvailable[DEVICE_GUS_WAVE]) gusShutdown();
  fadeOut(PALETTE);
  restoreTextMode();
  dosExit(0);
}
