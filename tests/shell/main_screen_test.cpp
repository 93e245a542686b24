// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen and its menu loop, run as the whole program on a fresh virtual-time PC whose
// drive C: holds the built data files. The user acts through events at machine times; what the
// program sends is recorded at the MIDI port drivers' entries and at the FM chip's and speaker's
// ports, and the screen is recorded from display memory while the program runs.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chords/chord_library.h"
#include "graphics/vga_draw.h"
#include "machine/mouse.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/cpu/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/machine.h"
#include "pc/sound/midi_cable.h"
#include "pc/dos/mouse_driver.h"
#include "pc/pc.h"
#include "pc/cpu/ports.h"
#include "pc/vga/vga.h"
#include "shell/configuration.h"
#include "shell/data_file.h"
#include "shell/main_screen.h"
#include "shell/startup.h"
#include "sound/fm_driver.h"
#include "sound/midi_record.h"
#include "sound/note_interface.h"
#include "test_machine.h"
#include "training/training_settings.h"

namespace {

namespace fs = std::filesystem;

// Where the screen's widgets are: x and VRAM row.
struct Spot {
  int x, row;
};
constexpr Spot EXIT_BUTTON{25, 425};
constexpr Spot ABOUT_BUTTON{448, 425};
constexpr Spot BLANK{320, 300};
constexpr Spot PROGRAM_BOX{360, 105};
// Device i's check box in the output-device dialog.
constexpr Spot deviceBox(int i) { return Spot{228, 208 + 20 * i}; }
// The text of the four number fields starts 3 pixels into their boxes.
constexpr int FIELD_TEXT_X[4] = {187, 267, 347, 427};
constexpr int FIELD_TEXT_ROW = 98;
// The information panel.
constexpr int PANEL_X1 = 180, PANEL_Y1 = 172, PANEL_X2 = 460, PANEL_Y2 = 330;
constexpr uint8_t FACE = 7;

using testing_sound::g_midi;
using testing_sound::MidiByte;
using testing_sound::recordMidi;

std::vector<MidiByte> on(OutputDevice device, std::initializer_list<uint8_t> bytes) {
  std::vector<MidiByte> out;
  for (uint8_t b : bytes) out.push_back({device, b});
  return out;
}

// Bank select (MSB 0, the bank as LSB) and program change on one channel of one device.
std::vector<MidiByte> bankAndProgram(OutputDevice device, uint8_t channel, uint8_t bank, uint8_t program) {
  uint8_t cc = static_cast<uint8_t>(0xB0 | channel);
  return on(device, {cc, 0, 0, cc, 32, bank, static_cast<uint8_t>(0xC0 | channel), program});
}

// The FM chip's and the speaker's ports in place of their devices: every write, with the pointer
// shape that was current when it was made. The FM status port answers 0, so the chip is only
// there when the program is told it is (the word adlib).
struct SoundPortLog {
  struct Write {
    uint16_t port;
    uint8_t reg; // the FM register latched at 388h, for writes to 389h
    uint8_t value;
    const uint8_t* cursor;
  };
  std::vector<Write> writes;
  uint8_t address = 0;
  uint8_t systemControl = 0;

  void claim() {
    pc::claimPort(0x388, [](void*, uint16_t) -> uint8_t { return 0; }, write, this);
    pc::claimPort(0x389, nullptr, write, this);
    pc::claimPort(0x61, [](void* self, uint16_t) { return static_cast<SoundPortLog*>(self)->systemControl; }, write,
                  this);
  }

private:
  static void write(void* self, uint16_t port, uint8_t value) {
    auto* log = static_cast<SoundPortLog*>(self);
    if (port == 0x388) log->address = value;
    if (port == 0x61) log->systemControl = value;
    log->writes.push_back({port, log->address, value, mouse.currentCursor});
  }
};

class MainScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("vantor_main_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "VANTOR");
    for (const auto& entry : fs::directory_iterator(VANTOR_BUILD_DATA_DIR))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / "VANTOR" / entry.path().filename());
    startMachine();
  }
  void TearDown() override {
    noteDrivers = NoteDrivers{};
    pc::shutdownMachine();
    actions.clear();
    fs::remove_all(dir);
  }

  // Without the UltraSound unless asked: the cases record what the MIDI ports are sent and pick
  // among the speaker and the FM chip.
  void startMachine(bool withUltraSound = false) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.drives['C'] = dir.string();
    if (!withUltraSound) config.gusPort = 0;
    pc::buildMachine(config);
    // A process starts with its records zeroed; so does each run here.
    trainingSettings = TrainingSettings{};
    noteDrivers = NoteDrivers{};
    g_midi.clear();
  }

  fs::path dir;
  std::vector<std::unique_ptr<std::function<void()>>> actions;

public:
  // The user's hand, for the tables of cases too.
  static void runAction(void* data) { (*static_cast<std::function<void()>*>(data))(); }

  // `action` as an event at this machine time.
  void at(double seconds, std::function<void()> action) {
    actions.push_back(std::make_unique<std::function<void()>>(std::move(action)));
    pc::scheduleEvent(static_cast<pc::TimeNs>(seconds * pc::NS_PER_S), runAction, actions.back().get());
  }
  void keyAt(double seconds, const std::string& name) {
    at(seconds, [name] {
      pc::KeyCode code;
      ASSERT_TRUE(pc::keyCodeForName(name, code)) << name;
      pc::pushKey(code);
    });
  }
  void typeAt(double seconds, const std::string& text) {
    for (char c : text) keyAt(seconds, std::string(1, c));
  }
  // A press at (x, VRAM row) and its release 50 ms later.
  void clickAt(double seconds, Spot spot, int button = pc::MOUSE_LEFT) {
    at(seconds, [spot, button] {
      pc::mouseHostMoveTo(spot.x, rowToScreen(static_cast<uint16_t>(spot.row)));
      pc::mouseHostButton(button, true);
    });
    at(seconds + 0.05, [button] { pc::mouseHostButton(button, false); });
  }
  // Display memory as it stands, with the pointer moved first to the bottom strip's right end,
  // where the tests read nothing.
  void shotAt(double seconds, std::vector<uint8_t>& shot) {
    at(seconds - 0.02, [] { pc::mouseHostMoveTo(630, 470); });
    at(seconds, [&shot] {
      shot.clear();
      for (int p = 0; p < 4; ++p) {
        for (uint32_t o = 0; o < 480u * ROW_BYTES; ++o) shot.push_back(pc::vgaPlaneByte(p, static_cast<uint16_t>(o)));
      }
    });
  }
  // The MIDI port drivers as if start-up had found all three ports, recording what they are sent.
  void midiPortsAt(double seconds, OutputDevice current) {
    at(seconds, [current] {
      for (OutputDevice d : {DEVICE_MPU401, DEVICE_SB_MIDI, DEVICE_GUS_MIDI}) deviceAvailable[d] = 1;
      noteDrivers.midiPortWrite[DEVICE_MPU401] = recordMidi<DEVICE_MPU401>;
      noteDrivers.midiPortWrite[DEVICE_SB_MIDI] = recordMidi<DEVICE_SB_MIDI>;
      noteDrivers.midiPortWrite[DEVICE_GUS_MIDI] = recordMidi<DEVICE_GUS_MIDI>;
      trainingSettings.outputDevice = current;
    });
  }

protected:
  // Runs the program with these program words until it ends; its exit code.
  int run(std::vector<std::string> words = {}) {
    words.insert(words.begin(), "C:\\VANTOR\\VANTOR.EXE");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pc::scheduleEvent(
        300 * pc::NS_PER_S, [](void*) { throw pc::ProgramExit{124}; }, nullptr);
    // The console lines of start-up are not what these tests look at.
    ::testing::internal::CaptureStdout();
    int code = -1;
    try {
      vantorMain(static_cast<int>(words.size()), argv.data());
    } catch (const pc::ProgramExit& exit) {
      code = exit.code;
    }
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    return code;
  }

  struct Settings {
    uint8_t device = 4, answerMode = ANSWER_MOUSE, channel = 0, velocity = 100, bank = 0, program = 0;
    std::string libraryPath = "c:\\vantor\\standard.crd";
  };
  void writeConfiguration(const Settings& s) {
    Configuration c = {};
    c.outputDevice = s.device;
    c.answerMode = s.answerMode;
    c.midiChannel = s.channel;
    c.velocity = s.velocity;
    c.delaySeconds[0] = c.delaySeconds[1] = 1.0f;
    c.onTimePercent[0] = c.onTimePercent[1] = 80;
    c.sequenceLength[0] = c.sequenceLength[1] = 1;
    c.rangeLow[0] = c.rangeLow[1] = 60;
    c.rangeHigh[0] = 72;
    c.rangeHigh[1] = 65;
    c.midiBank = s.bank;
    c.midiProgram = s.program;
    std::strncpy(c.chordLibraryPath, s.libraryPath.c_str(), sizeof c.chordLibraryPath - 1);
    std::ofstream out(dir / "VANTOR" / "VANTOR.CFG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&c), sizeof c);
  }

  static uint8_t shotPixel(const std::vector<uint8_t>& shot, int x, int row) {
    uint32_t offset = static_cast<uint32_t>(row * ROW_BYTES + x / 8);
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p) c |= ((shot[p * 480u * ROW_BYTES + offset] >> (7 - x % 8)) & 1) << p;
    return c;
  }
  // Text in the program's own font: set bits in fg, the others in bg.
  static ::testing::AssertionResult shotText(const std::vector<uint8_t>& shot, const char* text, int x, int row,
                                             uint8_t fg, uint8_t bg) {
    if (shot.empty()) return ::testing::AssertionFailure() << "no screen recorded";
    const uint8_t* font = dataBlockFont();
    for (int i = 0; text[i]; ++i) {
      for (int r = 0; r < 16; ++r) {
        for (int j = 0; j < 8; ++j) {
          bool set = (font[static_cast<uint8_t>(text[i]) * 16 + r] >> (7 - j)) & 1;
          uint8_t got = shotPixel(shot, x + 8 * i + j, row + r);
          if (got != (set ? fg : bg)) {
            return ::testing::AssertionFailure() << "'" << text[i] << "' of \"" << text << "\": pixel ("
                                                 << x + 8 * i + j << ", " << row + r << ") is " << int(got);
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult shotAreaIs(const std::vector<uint8_t>& shot, int x1, int y1, int x2, int y2,
                                               uint8_t c) {
    if (shot.empty()) return ::testing::AssertionFailure() << "no screen recorded";
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) {
        if (shotPixel(shot, x, y) != c)
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(shotPixel(shot, x, y));
      }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(MainScreenTest, StartupKeepsAnAvailableDeviceAndSendsItTheBankAndProgram) {
  struct Case {
    const char* what;
    Settings settings;
    std::vector<std::string> words;
    uint8_t device;
  };
  const Case cases[] = {
      {"the FM synthesizer, kept", {.device = 4, .channel = 5, .velocity = 90, .program = 1}, {}, DEVICE_FM},
      {"the missing wave-table card's MIDI port", {.device = 3, .channel = 2, .velocity = 70, .program = 3}, {},
       DEVICE_MPU401},
      {"a device number above 5", {.device = 9, .channel = 15, .velocity = 1, .program = 0}, {}, DEVICE_MPU401},
      {"the MPU-401 switched off", {.device = 3, .channel = 4, .velocity = 60, .program = 2}, {"nompu"},
       DEVICE_SB_MIDI},
      {"the FM synthesizer switched off", {.device = 4, .channel = 1, .velocity = 127, .program = 1}, {"noadlib"},
       DEVICE_MPU401},
      {"every card switched off", {.device = 4, .channel = 1, .velocity = 127, .program = 1},
       {"noadlib", "nosb", "nompu"}, DEVICE_SPEAKER},
      {"a chord library that is gone", {.device = 4, .libraryPath = "c:\\songs\\gone.crd"}, {}, DEVICE_FM},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    startMachine();
    writeConfiguration(c.settings);
    NoteDefaults defaults{};
    uint8_t fmProgramAtStart = 0xFF;
    at(2.0, [&] {
      defaults = noteDefaults;
      fmProgramAtStart = fmProgram[c.settings.channel];
    });
    keyAt(2.1, "Esc");
    ASSERT_EQ(run(c.words), 0) << c.what;
    EXPECT_EQ(defaults.defaultDevice, c.device) << c.what;
    EXPECT_EQ(defaults.defaultChannel, c.settings.channel) << c.what;
    EXPECT_EQ(defaults.defaultVelocity, c.settings.velocity) << c.what;
    // The two SBI files give two instruments; the program picks one modulo their number.
    if (c.device == DEVICE_FM) {
      EXPECT_EQ(fmProgramAtStart, c.settings.program % 2) << c.what;
    }
    EXPECT_STREQ(libraryPath, "c:\\vantor\\standard.crd") << c.what;
    EXPECT_GT(chordLibrary.chordCount, 0) << c.what;
  }
}

TEST_F(MainScreenTest, EveryWayOutGivesBackWhatStartupInstalled) {
  struct Case {
    const char* what;
    std::function<void(MainScreenTest&)> leave;
  };
  const Case cases[] = {
      {"Esc", [](MainScreenTest& t) { t.keyAt(2.0, "Esc"); }},
      {"X", [](MainScreenTest& t) { t.keyAt(2.0, "X"); }},
      {"the Exit button", [](MainScreenTest& t) { t.clickAt(2.0, EXIT_BUTTON); }},
      {"a close request", [](MainScreenTest& t) { t.at(2.0, [] { pc::requestClose(); }); }},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    startMachine(true);
    const Vector tick = pc::getVector(0x08);
    const Vector waveLine = pc::getVector(0x0D), midiLine = pc::getVector(0x73);
    c.leave(*this);
    ASSERT_EQ(run(), 0) << c.what;
    EXPECT_EQ(fs::file_size(dir / "VANTOR" / "VANTOR.CFG"), 103u) << c.what;
    EXPECT_TRUE(pc::getVector(0x08) == tick) << c.what << ": the timer hook is still in place";
    EXPECT_TRUE(pc::getVector(0x0D) == waveLine && pc::getVector(0x73) == midiLine)
        << c.what << ": the UltraSound's interrupt lines still call the program";
    Registers swap;
    swap.ax = 0x0014;
    callInterrupt(0x33, swap);
    EXPECT_TRUE(swap.vector == Vector{}) << c.what << ": the mouse driver still calls the program";
    EXPECT_EQ(pc::vgaVideoMode(), 0x03) << c.what;
  }
}

// A start that ends for want of VANTOR.DAT, after the UltraSound was set up, gives back its lines.
TEST_F(MainScreenTest, AStartEndingWithoutTheDataFileGivesTheUltraSoundsLinesBack) {
  pc::shutdownMachine();
  startMachine(true);
  fs::remove(dir / "VANTOR" / "VANTOR.DAT");
  const Vector waveLine = pc::getVector(0x0D), midiLine = pc::getVector(0x73);
  EXPECT_EQ(run(), 255);
  EXPECT_TRUE(pc::getVector(0x0D) == waveLine);
  EXPECT_TRUE(pc::getVector(0x73) == midiLine);
}

// On the UltraSound's MIDI port Panic's 6,144 bytes go at the cable's pace: about two seconds,
// all of them under the busy pointer.
TEST_F(MainScreenTest, PanicOnTheUltraSoundsMidiPortTakesAboutTwoSecondsUnderTheBusyPointer) {
  pc::shutdownMachine();
  startMachine(true);
  struct Cable {
    std::vector<pc::TimeNs> times;
    static void sink(void* self, pc::MidiPort port, uint8_t, pc::TimeNs time_ns) {
      if (port == pc::MidiPort::Gus) static_cast<Cable*>(self)->times.push_back(time_ns);
    }
  } cable;
  at(1.9, [&] { pc::midiCableAddSink(Cable::sink, &cable); });
  keyAt(2.0, "p");
  size_t sentBy3s = 0;
  const uint8_t* cursorAt3s = nullptr;
  at(3.0, [&] {
    sentBy3s = cable.times.size();
    cursorAt3s = mouse.currentCursor;
  });
  const uint8_t* cursorAt5s = nullptr;
  at(5.0, [&] { cursorAt5s = mouse.currentCursor; });
  keyAt(5.1, "Esc");
  ASSERT_EQ(run({"nompu", "nosb"}), 0);
  pc::midiCableRemoveSink(Cable::sink, &cable);
  ASSERT_EQ(cable.times.size(), 6144u);
  double took_s = static_cast<double>(cable.times.back() - cable.times.front()) / pc::NS_PER_S;
  EXPECT_GT(took_s, 1.9);
  EXPECT_LT(took_s, 2.5);
  EXPECT_GT(sentBy3s, 1000u);
  EXPECT_LT(sentBy3s, 6144u);
  EXPECT_EQ(cursorAt3s, mouse.cursorTable[CURSOR_BUSY]);
  EXPECT_EQ(cursorAt5s, mouse.cursorTable[CURSOR_ARROW]);
}

TEST_F(MainScreenTest, OutputDialogSendsBankAndProgramAgainToTheDeviceChosen) {
  struct Case {
    const char* what;
    OutputDevice current;
    std::vector<Spot> clicks;
    const char* closing; // null: the Ok box
    OutputDevice chosen;
  };
  const Case cases[] = {
      {"a new device, Esc", DEVICE_FM, {deviceBox(DEVICE_SB_MIDI)}, "Esc", DEVICE_SB_MIDI},
      {"no change, Ok", DEVICE_MPU401, {}, nullptr, DEVICE_MPU401},
      {"no change, Enter", DEVICE_GUS_MIDI, {}, "Enter", DEVICE_GUS_MIDI},
      {"a device in dark grey", DEVICE_MPU401, {deviceBox(DEVICE_GUS_WAVE)}, "Esc", DEVICE_MPU401},
      {"the FM synthesizer, unchanged", DEVICE_FM, {}, "Esc", DEVICE_FM},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    startMachine();
    writeConfiguration({.device = 4, .channel = 3, .bank = 5, .program = 9});
    midiPortsAt(1.9, c.current);
    // Program 9 is instrument 1 of the two; a different slot shows the FM synthesizer was told again.
    at(1.95, [] { fmProgram[3] = 0; });
    keyAt(2.0, "o");
    double t = 2.3;
    for (Spot s : c.clicks) clickAt(t += 0.3, s);
    if (c.closing) keyAt(t + 0.3, c.closing);
    else clickAt(t + 0.3, Spot{300, 345});
    std::vector<MidiByte> sent;
    uint8_t fmSlot = 0xFF;
    at(t + 1.0, [&] {
      sent = g_midi;
      fmSlot = fmProgram[3];
    });
    keyAt(t + 1.1, "Esc");
    ASSERT_EQ(run(), 0) << c.what;
    if (c.chosen == DEVICE_FM) {
      EXPECT_TRUE(sent.empty()) << c.what;
      EXPECT_EQ(fmSlot, 1) << c.what;
    } else {
      EXPECT_EQ(sent, bankAndProgram(c.chosen, 3, 5, 9)) << c.what;
    }
    EXPECT_EQ(trainingSettings.outputDevice, c.chosen) << c.what;
  }
}

TEST_F(MainScreenTest, FieldsStoreShowAndSendOnlyBankAndProgram) {
  struct Edit {
    const char* open; // the field's hotkey, or null for a click on the "Pgm" box
    const char* typed;
    std::vector<std::string> closing;
  };
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    std::vector<MidiByte> sent;
    int field;
    const char* shown;
  };
  // Channel 4 (stored 3), bank 5, program 9, velocity 100; notes go to the Sound Blaster's port.
  const Case cases[] = {
      {"MIDI Ch 17", {{"m", "17", {"Enter"}}}, {}, 0, "  1"},
      {"MIDI Ch 0", {{"M", "0", {"Enter"}}}, {}, 0, " 16"},
      {"Vel 64", {{"v", "64", {"Enter"}}}, {}, 3, "  64"},
      {"Bank 129", {{"b", "129", {"Enter"}}}, bankAndProgram(DEVICE_SB_MIDI, 3, 1, 9), 1, "   1"},
      {"Pgm 300", {{"g", "300", {"Tab"}}}, bankAndProgram(DEVICE_SB_MIDI, 3, 5, 127), 2, " 127"},
      {"Pgm by a click, 7", {{nullptr, "7", {"Enter"}}}, bankAndProgram(DEVICE_SB_MIDI, 3, 5, 7), 2, "   7"},
      // The first Esc empties the field, the second leaves it as it was.
      {"Bank left with Esc", {{"b", "4", {"Esc", "Esc"}}}, bankAndProgram(DEVICE_SB_MIDI, 3, 5, 9), 1, "   5"},
      {"Bank on the channel just typed", {{"m", "1", {"Enter"}}, {"b", "2", {"Enter"}}},
       bankAndProgram(DEVICE_SB_MIDI, 0, 2, 9), 1, "   2"},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    startMachine();
    writeConfiguration({.device = 4, .channel = 3, .velocity = 100, .bank = 5, .program = 9});
    midiPortsAt(1.9, DEVICE_SB_MIDI);
    double t = 2.0;
    for (const Edit& e : c.edits) {
      if (e.open) keyAt(t, e.open);
      else clickAt(t, PROGRAM_BOX);
      typeAt(t += 0.2, e.typed);
      for (const std::string& k : e.closing) keyAt(t += 0.2, k);
      t += 0.2;
    }
    std::vector<MidiByte> sent;
    std::vector<uint8_t> shot;
    at(t + 0.5, [&] { sent = g_midi; });
    shotAt(t + 0.6, shot);
    keyAt(t + 0.7, "Esc");
    ASSERT_EQ(run(), 0) << c.what;
    EXPECT_EQ(sent, c.sent) << c.what;
    EXPECT_TRUE(shotText(shot, c.shown, FIELD_TEXT_X[c.field], FIELD_TEXT_ROW, 1, 0)) << c.what;
  }
}

TEST_F(MainScreenTest, PanicSilencesEveryAvailableDeviceUnderTheBusyPointer) {
  SoundPortLog log;
  log.claim();
  midiPortsAt(1.9, DEVICE_FM);
  size_t before = 0;
  at(1.95, [&] {
    // The Sound Blaster's port and the wave-table synthesizer are missing after all.
    deviceAvailable[DEVICE_SB_MIDI] = 0;
    noteDrivers.waveNoteOff = [](uint8_t, uint8_t) { ADD_FAILURE() << "a note-off for the missing synthesizer"; };
    noteOn(DEVICE_FM, 0, 60, 100);
    noteOn(DEVICE_FM, 9, 72, 100);
    // The same note three times: two chip channels hold it that no note-off names.
    for (int i = 0; i < 3; ++i) noteOn(DEVICE_FM, 1, 64, 100);
    noteOn(DEVICE_SPEAKER, 0, 69, 100);
    g_midi.clear();
    before = log.writes.size();
  });
  keyAt(2.0, "p");
  const uint8_t* cursorAfter = nullptr;
  std::vector<SoundPortLog::Write> panic;
  std::vector<MidiByte> sent;
  at(3.0, [&] {
    cursorAfter = mouse.currentCursor;
    panic.assign(log.writes.begin() + static_cast<long>(before), log.writes.end());
    sent = g_midi;
  });
  keyAt(3.1, "Esc");
  ASSERT_EQ(run({"adlib"}), 0);

  const uint8_t* busy = mouse.cursorTable[CURSOR_BUSY];
  size_t fmKeyOffs = 0, speakerOffs = 0;
  for (const auto& w : panic) {
    EXPECT_EQ(w.cursor, busy) << "a write to " << std::hex << w.port << " without the busy pointer";
    if (w.port == 0x389) {
      ASSERT_GE(w.reg, 0xB0);
      ASSERT_LT(w.reg, 0xB0 + FM_VOICES);
      EXPECT_EQ(w.value & 0x20, 0) << "key-on set in register " << std::hex << int(w.reg);
      ++fmKeyOffs;
    }
    if (w.port == 0x61) {
      EXPECT_EQ(w.value & 0x03, 0);
      ++speakerOffs;
    }
  }
  // A note-off for every note of every channel, every chip channel keyed off, none left sounding.
  EXPECT_EQ(fmKeyOffs, 16u * 128u + FM_VOICES);
  std::array<uint8_t, FM_VOICES> keyRegister{};
  for (const auto& w : log.writes)
    if (w.port == 0x389 && w.reg >= 0xB0 && w.reg < 0xB0 + FM_VOICES) keyRegister[w.reg - 0xB0] = w.value;
  for (int c = 0; c < FM_VOICES; ++c) EXPECT_EQ(keyRegister[c] & 0x20, 0) << "chip channel " << c << " still sounds";
  EXPECT_EQ(speakerOffs, 16u * 128u);
  EXPECT_EQ(log.systemControl & 0x03, 0);
  size_t mpu = 0, gus = 0;
  for (const MidiByte& b : sent) {
    mpu += b.device == DEVICE_MPU401;
    gus += b.device == DEVICE_GUS_MIDI;
    EXPECT_NE(b.device, DEVICE_SB_MIDI);
  }
  EXPECT_EQ(mpu, 16u * 128u * 3u);
  EXPECT_EQ(gus, 16u * 128u * 3u);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], (MidiByte{DEVICE_MPU401, 0x80}));
  EXPECT_EQ(cursorAfter, mouse.cursorTable[CURSOR_ARROW]);
}

TEST_F(MainScreenTest, AboutPanelShowsTheProgramLinesAndTakesTheInputThatClosesIt) {
  struct Case {
    const char* what;
    std::function<void(MainScreenTest&)> close;
  };
  // Each of these would end the program on the main screen; closing the panel eats it.
  const Case cases[] = {
      {"x", [](MainScreenTest& t) { t.keyAt(3.0, "x"); }},
      {"Esc", [](MainScreenTest& t) { t.keyAt(3.0, "Esc"); }},
      {"a click on Exit", [](MainScreenTest& t) { t.clickAt(3.0, EXIT_BUTTON); }},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    startMachine();
    std::vector<uint8_t> before, open, after;
    shotAt(1.9, before);
    keyAt(2.0, "a");
    shotAt(2.5, open);
    c.close(*this);
    shotAt(4.0, after);
    keyAt(4.1, "Esc");
    ASSERT_EQ(run(), 0) << c.what;

    for (int line = 0; line < 2; ++line) {
      const char* text = PROGRAM_INFORMATION[line];
      const int width = 8 * static_cast<int>(std::strlen(text));
      ASSERT_LE(width, PANEL_X2 - PANEL_X1) << "line " << line << " is wider than the panel";
      EXPECT_TRUE(shotText(open, text, PANEL_X1 + (PANEL_X2 - PANEL_X1 - width) / 2,
                           PANEL_Y1 + (line == 0 ? 15 : 70), 0, FACE))
          << c.what;
    }
    const uint8_t* icon = dataBlockIcon();
    for (int i = 0; i < ICON_SIZE; ++i) {
      for (int j = 0; j < ICON_SIZE; ++j)
        ASSERT_EQ(shotPixel(open, 305 + j, PANEL_Y1 + 35 + i), icon[i * ICON_SIZE + j] == 0 ? 0 : FACE) << c.what;
    }
    ASSERT_FALSE(after.empty()) << c.what << ": the input that closed the panel ended the program";
    EXPECT_TRUE(before == after) << c.what << ": the screen beneath the panel was not put back";
  }
}

TEST_F(MainScreenTest, WithoutMemoryForTheSavedScreenTheInformationPanelStaysShut) {
  // An armed training shows its prompt in the middle of the screen, under the panel's place.
  keyAt(1.5, "i");
  keyAt(1.7, "Enter");
  std::vector<uint8_t> before, pressed, after;
  at(1.8, testing_pc::takeAllDosMemory);
  shotAt(1.9, before);
  keyAt(2.0, "a");
  shotAt(2.5, pressed);
  // With no panel open, x is the Exit button's key again.
  keyAt(3.0, "x");
  shotAt(3.5, after);
  keyAt(3.6, "Esc");
  ASSERT_EQ(run(), 0);
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == pressed) << "the panel was drawn without its saved screen";
  EXPECT_TRUE(after.empty()) << "the next key went to a panel that is not there";
}

TEST_F(MainScreenTest, TheTrainingSetupDialogEmptiesBothMeters) {
  struct Case {
    const char* what;
    const char* button;
    const char* closing;
  };
  const Case cases[] = {
      {"intervals, cancelled", "i", "Esc"},
      {"chords, armed", "c", "Enter"},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    startMachine();
    std::vector<uint8_t> filled, emptied;
    at(1.9, [] {
      setMeterLevel(wrongMeter, 0.5f, WRONG_METER_COLOUR);
      setMeterLevel(rightMeter, 0.25f, RIGHT_METER_COLOUR);
    });
    shotAt(1.95, filled);
    keyAt(2.0, c.button);
    keyAt(2.5, c.closing);
    shotAt(3.0, emptied);
    keyAt(3.1, "Esc");
    ASSERT_EQ(run(), 0) << c.what;
    EXPECT_TRUE(shotAreaIs(filled, 29, 376 - 109, 42, 376, WRONG_METER_COLOUR)) << c.what;
    EXPECT_TRUE(shotAreaIs(filled, 598, 376 - 54, 610, 376, RIGHT_METER_COLOUR)) << c.what;
    EXPECT_TRUE(shotAreaIs(emptied, 29, 155, 42, 376, 0)) << c.what;
    EXPECT_TRUE(shotAreaIs(emptied, 598, 155, 610, 376, 0)) << c.what;
    EXPECT_EQ(wrongMeter.level, 0.0f) << c.what;
    EXPECT_EQ(rightMeter.level, 0.0f) << c.what;
  }
}

TEST_F(MainScreenTest, EnterAndRightClickRunAnExerciseOnlyWhileATrainingIsArmed) {
  struct Case {
    const char* what;
    bool arm;
    const char* key; // null: a right click at `spot`
    Spot spot;
    bool exercise;
    bool aboutOpens;
  };
  const Case cases[] = {
      {"Enter, nothing armed", false, "Enter", {}, false, false},
      {"a right click, nothing armed", false, nullptr, BLANK, false, false},
      {"Enter, armed", true, "Enter", {}, true, false},
      {"a right click, armed", true, nullptr, BLANK, true, false},
      {"a right click on About, armed", true, nullptr, ABOUT_BUTTON, true, true},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    startMachine();
    writeConfiguration({.device = 4, .answerMode = ANSWER_KEYBOARD});
    midiPortsAt(1.9, DEVICE_SB_MIDI);
    if (c.arm) {
      keyAt(2.0, "i");
      keyAt(2.5, "Enter");
    }
    std::vector<uint8_t> before, later;
    shotAt(3.0, before);
    if (c.key) keyAt(3.1, c.key);
    else clickAt(3.1, c.spot, pc::MOUSE_RIGHT);
    // An exercise plays its two tones in about two seconds and then asks; 0 is an answer.
    typeAt(7.0, "0");
    keyAt(7.1, "Enter");
    shotAt(9.0, later);
    keyAt(9.1, "Esc");
    keyAt(9.5, "Esc");
    ASSERT_EQ(run(), 0) << c.what;
    size_t noteOns = 0;
    for (size_t i = 0; i < g_midi.size(); ++i) noteOns += (g_midi[i].byte & 0xF0) == 0x90;
    EXPECT_EQ(noteOns, c.exercise ? 2u : 0u) << c.what;
    if (!c.exercise) {
      EXPECT_TRUE(before == later) << c.what << ": the screen changed";
    }
    const char* first = PROGRAM_INFORMATION[0];
    const int width = 8 * static_cast<int>(std::strlen(first));
    EXPECT_EQ(shotText(later, first, PANEL_X1 + (PANEL_X2 - PANEL_X1 - width) / 2, PANEL_Y1 + 15, 0, FACE),
              c.aboutOpens)
        << c.what;
  }
}

TEST_F(MainScreenTest, TheNextNotesUseTheChannelAndVelocityJustTyped) {
  writeConfiguration({.device = 4, .answerMode = ANSWER_KEYBOARD, .channel = 3, .velocity = 100});
  midiPortsAt(1.9, DEVICE_SB_MIDI);
  keyAt(2.0, "m");
  typeAt(2.2, "2");
  keyAt(2.4, "Enter");
  keyAt(2.6, "v");
  typeAt(2.8, "64");
  keyAt(3.0, "Enter");
  keyAt(3.2, "i");
  keyAt(3.5, "Enter");
  keyAt(3.8, "Enter");
  typeAt(7.0, "0");
  keyAt(7.1, "Enter");
  keyAt(9.0, "Esc");
  ASSERT_EQ(run(), 0);
  std::vector<std::vector<uint8_t>> noteOns;
  for (size_t i = 0; i + 2 < g_midi.size(); ++i) {
    if ((g_midi[i].byte & 0xF0) == 0x90) noteOns.push_back({g_midi[i].byte, g_midi[i + 2].byte});
  }
  ASSERT_EQ(noteOns.size(), 2u);
  for (const auto& n : noteOns) EXPECT_EQ(n, (std::vector<uint8_t>{0x91, 64}));
}

} // namespace
