// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen and its dialogs as the user sees them: screenshots taken by the script, read
// back with libpng and compared pixel by pixel with where the panels, icons, meters, buttons and
// fields belong; VANTOR.CFG as the program leaves it.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/midi_log_reader.h"
#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "shell/configuration.h"

namespace {

using e2e::Shot;
using e2e::TempDrive;
using e2e::colourRgb;

constexpr uint8_t BLACK = 0, LIGHT_BLUE = 1, FACE = 7, SHADOW = 8, LIGHT = 15;

// The pixel at column x of VRAM row `row`: rows 40..479 are screen lines 0..439, rows 0..39
// lines 440..479.
uint32_t pixelAt(const Shot& shot, int x, int row) {
  int line = row >= 40 ? row - 40 : row + 440;
  return shot.at(x, line);
}

::testing::AssertionResult pixelIs(const Shot& shot, int x, int row, uint8_t colour) {
  uint32_t got = pixelAt(shot, x, row);
  if (got == colourRgb(colour)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", row " << row << ") is " << std::hex << got
                                       << ", not colour " << std::dec << int(colour);
}

::testing::AssertionResult areaIs(const Shot& shot, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      auto r = pixelIs(shot, x, y, colour);
      if (!r) return r;
    }
  }
  return ::testing::AssertionSuccess();
}

// The built VANTOR.DAT: the font at 0, the icon at 5896.
const std::string& dataFile() {
  static const std::string data = e2e::readFile(e2e::dataDirectory() + "/VANTOR.DAT");
  return data;
}

bool glyphBit(uint8_t glyph, int row, int column) {
  return (static_cast<uint8_t>(dataFile()[glyph * 16 + row]) >> (7 - column)) & 1;
}

// Text drawn in fg over bg; the character at `underlined` (if any) has pixels 1..6 of its row 14
// in black as well, as a hotkey is marked.
::testing::AssertionResult textIs(const Shot& shot, const std::string& text, int x, int row, uint8_t fg, uint8_t bg,
                                  int underlined = -1) {
  for (size_t i = 0; i < text.size(); ++i) {
    for (int r = 0; r < 16; ++r) {
      for (int j = 0; j < 8; ++j) {
        bool underline = static_cast<int>(i) == underlined && r == 14 && j >= 1 && j <= 6;
        uint8_t want = glyphBit(static_cast<uint8_t>(text[i]), r, j) ? fg : underline ? BLACK : bg;
        auto result = pixelIs(shot, x + 8 * static_cast<int>(i) + j, row + r, want);
        if (!result) return result << " in \"" << text << "\"";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult iconAt(const Shot& shot, int x, int row) {
  const std::string& data = dataFile();
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) {
      auto r = pixelIs(shot, x + j, row + i, data[5896 + 30 * i + j] == 0 ? BLACK : FACE);
      if (!r) return r << " of the icon at (" << x << ", " << row << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The two rings of a bevel-2 box, with the top-right pixel on the light side and the bottom-left
// one on the shadow side, and the first pixel of its face.
::testing::AssertionResult boxIs(const Shot& shot, int x1, int y1, int x2, int y2, uint8_t light, uint8_t shadow,
                                 uint8_t face) {
  for (int i = 0; i < 2; ++i) {
    for (auto r : {pixelIs(shot, x1 + i, y1 + i, light), pixelIs(shot, x2 - i, y1 + i, light),
                   pixelIs(shot, x1 + i, (y1 + y2) / 2, light), pixelIs(shot, (x1 + x2) / 2, y1 + i, light),
                   pixelIs(shot, x1 + i, y2 - i, shadow), pixelIs(shot, x2 - i, y2 - i, shadow),
                   pixelIs(shot, x2 - i, (y1 + y2) / 2, shadow), pixelIs(shot, (x1 + x2) / 2, y2 - i, shadow)}) {
      if (!r) return r << " of the box (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
    }
  }
  return pixelIs(shot, x1 + 2, y1 + 2, face) << " of the box (" << x1 << ", " << y1 << ")";
}

// Cursor shape `shape` of VANTOR.DAT with its hot spot (the top-left pixel) at (x, row).
::testing::AssertionResult cursorAt(const Shot& shot, int shape, int x, int row) {
  const std::string& data = dataFile();
  for (int i = 0; i < 15; ++i) {
    for (int j = 0; j < 20; ++j) {
      auto colour = static_cast<uint8_t>(data[4096 + 300 * shape + 20 * i + j]);
      if (colour == 0xFF) continue;
      auto r = pixelIs(shot, x + j, row + i, colour);
      if (!r) return r << " of cursor " << shape;
    }
  }
  return ::testing::AssertionSuccess();
}

struct Session {
  TempDrive drive;
  e2e::RunResult result;
  std::string cfg;
  std::string shotPath(const std::string& name) const { return drive.root + "/" + name; }
  void run(const std::string& script, const std::vector<std::string>& extra = {}) {
    std::string path = drive.root + "/script.txt";
    e2e::writeFile(path, script);
    auto words = drive.baseWords();
    words.insert(words.end(), {"--script", path});
    words.insert(words.end(), extra.begin(), extra.end());
    result = e2e::runVantor(words);
    cfg = e2e::readFile(drive.vantorDir() + "/VANTOR.CFG");
  }
};

// The pointer rests at the end of the bottom strip, where no test looks.
const char* const PARK = "move 600 450\nwait 100ms\n";

TEST(MainScreenShot, AFirstStartShowsEveryElementWhereItBelongs) {
  Session s;
  ASSERT_FALSE(std::filesystem::exists(s.drive.vantorDir() + "/VANTOR.CFG"));
  s.run(std::string("wait 2s\n") + PARK + "shot " + s.shotPath("main.png") + "\nkey o\nwait 500ms\n" + PARK +
        "shot " + s.shotPath("output.png") + "\nkey Esc\nwait 500ms\nkey Esc\nwait 5s\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.out << s.result.err;
  const Shot shot = e2e::readShot(s.shotPath("main.png"));
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);

  struct Panel {
    const char* what;
    int x1, y1, x2, y2;
    int outsideX, outsideRow; // a pixel just past its inner edge, black background
  };
  const Panel panels[] = {
      {"top", 0, 86, 639, 125, 320, 126},   {"bottom", 0, 406, 639, 445, 320, 405},
      {"left", 0, 126, 71, 405, 72, 300},   {"right", 569, 126, 639, 405, 568, 300},
  };
  for (const Panel& p : panels) {
    EXPECT_TRUE(boxIs(shot, p.x1, p.y1, p.x2, p.y2, LIGHT, SHADOW, FACE)) << p.what;
    EXPECT_TRUE(pixelIs(shot, p.outsideX, p.outsideRow, BLACK)) << p.what;
  }
  EXPECT_TRUE(pixelIs(shot, 320, 85, BLACK)) << "above the top panel";
  EXPECT_TRUE(pixelIs(shot, 320, 446, BLACK)) << "below the bottom panel";

  EXPECT_TRUE(iconAt(shot, 60, 91));
  EXPECT_TRUE(iconAt(shot, 549, 91));

  // Both meters empty: sunken boxes, black inside, on their panels' faces.
  for (auto [x1, x2] : {std::pair{27, 44}, std::pair{596, 612}}) {
    EXPECT_TRUE(boxIs(shot, x1, 153, x2, 378, SHADOW, LIGHT, BLACK)) << "meter at " << x1;
    EXPECT_TRUE(areaIs(shot, x1 + 2, 155, x2 - 2, 376, BLACK)) << "meter at " << x1;
    EXPECT_TRUE(pixelIs(shot, x1 - 1, 153, FACE)) << "meter at " << x1;
    EXPECT_TRUE(pixelIs(shot, x2 + 1, 378, FACE)) << "meter at " << x1;
  }

  // Each button is a box for n characters; Panic's is one wider than its caption.
  struct ButtonRow {
    const char* caption;
    int n;
    int hotkeyIndex;
  };
  const ButtonRow buttons[] = {{"Exit", 4, 1},        {"Intervals", 9, 0}, {"Chords", 6, 0}, {"Output", 6, 0},
                               {"Input", 5, 1},       {"ChordEditor", 11, 5}, {"About", 5, 0}, {"Panic", 6, 0}};
  int x = 5;
  for (const ButtonRow& b : buttons) {
    if (std::strcmp(b.caption, "Panic") == 0) x = 639 - 15 - 48;
    int x2 = x + 8 * b.n + 10;
    int textX = x + (8 * b.n + 10 - 8 * static_cast<int>(std::strlen(b.caption))) / 2;
    EXPECT_TRUE(boxIs(shot, x, 411, x2, 441, LIGHT, SHADOW, FACE)) << b.caption;
    EXPECT_TRUE(pixelIs(shot, x - 1, 426, FACE)) << b.caption;
    EXPECT_TRUE(pixelIs(shot, x2 + 1, 426, FACE)) << b.caption;
    EXPECT_TRUE(textIs(shot, b.caption, textX, 419, BLACK, FACE, b.hotkeyIndex)) << b.caption;
    x = x2 + 5;
  }

  struct Field {
    const char* label;
    int characters;
    int hotkeyIndex;
    const char* value;
  };
  const Field fields[] = {{"MIDI Ch", 3, 0, "  1"}, {"Bank", 4, 0, "   0"}, {"Pgm", 4, 1, "   0"}, {"Vel", 4, 0, " 100"}};
  x = 125;
  for (const Field& f : fields) {
    EXPECT_TRUE(textIs(shot, f.label, x, 98, BLACK, FACE, f.hotkeyIndex)) << f.label;
    int boxX = x + 8 * static_cast<int>(std::strlen(f.label)) + 3;
    int boxX2 = boxX + 8 * f.characters + 6;
    EXPECT_TRUE(boxIs(shot, boxX, 95, boxX2, 116, SHADOW, LIGHT, BLACK)) << f.label;
    EXPECT_TRUE(textIs(shot, f.value, boxX + 3, 98, LIGHT_BLUE, BLACK)) << f.label;
    x = boxX2 + 15;
  }

  // The output-device dialog on the default machine: every card answers, and start-up kept the
  // first run's device, the UltraSound's MIDI port.
  const Shot dialog = e2e::readShot(s.shotPath("output.png"));
  ASSERT_EQ(dialog.width, 640);
  const char* const names[] = {"Internal speaker", "MPU-401 MIDI Port", "SB MIDI Port",
                               "GUS MIDI Port",    "SB/AdLib FM Synth", "GUS Wave Synth"};
  const bool available[] = {true, true, true, true, true, true};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(textIs(dialog, names[i], 240, 200 + 20 * i, available[i] ? BLACK : SHADOW, FACE)) << names[i];
    EXPECT_TRUE(textIs(dialog, std::string(1, i == 3 ? '\x03' : '\x02'), 225, 200 + 20 * i, BLACK, FACE)) << names[i];
  }
  EXPECT_TRUE(textIs(dialog, "Select output device", 225, 165, BLACK, FACE));
}

TEST(MainScreenShot, ClosingTheWindowInADialogEndsTheProgramWithTheSettingsSaved) {
  struct Case {
    const char* what;
    const char* script;
    size_t offset;
    int saved;
  };
  const Case cases[] = {
      // The speaker's box at row 200 is screen line 160.
      {"output-device dialog", "key o\nwait 500ms\nclick 229 164\nwait 300ms\nquit\n", 0, 0},
      // "Keyboard" at row 240 is screen line 200.
      {"input-mode dialog", "key n\nwait 500ms\nclick 284 204\nwait 300ms\nquit\n", 1, 0},
      {"information panel", "key a\nwait 500ms\nquit\n", 0, 3},
  };
  for (const Case& c : cases) {
    Session s;
    s.run(std::string("wait 2s\n") + c.script + "wait 5s\n");
    EXPECT_EQ(s.result.exitCode, 0) << c.what << s.result.out << s.result.err;
    ASSERT_EQ(s.cfg.size(), 103u) << c.what;
    EXPECT_EQ(s.cfg[c.offset], c.saved) << c.what;
  }
}

TEST(MainScreenShot, SettingsOutsideTheirRangesAreShownAndSavedWithinThem) {
  Session s;
  Configuration c;
  std::memset(&c, 0, sizeof c);
  c.outputDevice = 9;
  c.answerMode = 7;
  c.midiChannel = 200;
  c.velocity = 250;
  c.delaySeconds[0] = std::nanf("");
  c.delaySeconds[1] = 100.0f;
  c.onTimePercent[0] = 250;
  c.onTimePercent[1] = 101;
  c.sequenceLength[0] = 0;
  c.sequenceLength[1] = 99;
  c.arpeggio = 5;
  c.rangeLow[0] = 200;
  c.rangeLow[1] = 128;
  c.rangeHigh[0] = 255;
  c.rangeHigh[1] = 130;
  c.midiBank = 200;
  c.midiProgram = 255;
  std::memset(c.chordLibraryPath, 'x', sizeof c.chordLibraryPath);
  e2e::writeFile(s.drive.vantorDir() + "/VANTOR.CFG", std::string(reinterpret_cast<const char*>(&c), sizeof c));

  // After the shots an interval training is armed and one exercise started with those settings.
  s.run(std::string("wait 2s\n") + PARK + "shot " + s.shotPath("fields.png") + "\nkey n\nwait 500ms\n" + PARK +
        "shot " + s.shotPath("input.png") +
        "\nkey Esc\nwait 500ms\nkey i\nwait 500ms\nkey Enter\nwait 500ms\nkey Enter\nwait 3s\nquit\nwait 5s\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.out << s.result.err;

  const Shot fields = e2e::readShot(s.shotPath("fields.png"));
  ASSERT_EQ(fields.width, 640);
  EXPECT_TRUE(textIs(fields, " 16", 187, 98, LIGHT_BLUE, BLACK));
  EXPECT_TRUE(textIs(fields, " 127", 267, 98, LIGHT_BLUE, BLACK));
  EXPECT_TRUE(textIs(fields, " 127", 347, 98, LIGHT_BLUE, BLACK));
  EXPECT_TRUE(textIs(fields, " 127", 427, 98, LIGHT_BLUE, BLACK));
  const Shot input = e2e::readShot(s.shotPath("input.png"));
  ASSERT_EQ(input.width, 640);
  EXPECT_TRUE(textIs(input, "\x02", 280, 240, BLACK, FACE)) << "Keyboard";
  EXPECT_TRUE(textIs(input, "\x03", 280, 260, BLACK, FACE)) << "Mouse";

  ASSERT_EQ(s.cfg.size(), 103u);
  Configuration saved;
  std::memcpy(&saved, s.cfg.data(), sizeof saved);
  EXPECT_EQ(saved.outputDevice, 3);
  EXPECT_EQ(saved.answerMode, 1);
  EXPECT_EQ(saved.midiChannel, 15);
  EXPECT_EQ(saved.velocity, 127);
  EXPECT_EQ(saved.midiBank, 127);
  EXPECT_EQ(saved.midiProgram, 127);
  EXPECT_EQ(saved.arpeggio, 1);
  for (int k = 0; k < 2; ++k) {
    EXPECT_GE(saved.delaySeconds[k], 0.0f) << k;
    EXPECT_LE(saved.delaySeconds[k], 10.0f) << k;
    EXPECT_LE(saved.onTimePercent[k], 100) << k;
    EXPECT_GE(saved.sequenceLength[k], 1) << k;
    EXPECT_LE(saved.sequenceLength[k], 5) << k;
    EXPECT_LE(saved.rangeLow[k], 127) << k;
    EXPECT_LE(saved.rangeHigh[k], 127) << k;
  }
  EXPECT_STREQ(saved.chordLibraryPath, "c:\\vantor\\standard.crd");
}

// Panic on the MIDI ports: a note-off for every note of every channel, 6,144 bytes that take about
// two seconds on each available port, one port after the other, under the busy pointer.
TEST(MainScreenShot, PanicSendsEveryNoteOffToEachAvailableMidiPortUnderTheBusyPointer) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> ports;
  };
  const Case cases[] = {
      {{"nogus"}, {"mpu", "sb"}},
      {{"nogus", "nosb"}, {"mpu"}},
      {{"nogus", "nompu"}, {"sb"}},
      {{"nogus", "nosb", "nompu"}, {}},
      {{"nosb", "nompu"}, {"gus"}},
      // A forced card is used without a probe; one without its port word is not there.
      {{"nogus", "sb", "220", "nompu"}, {"sb"}},
      {{"nogus", "sb", "nompu"}, {}},
      {{"nogus", "mpu", "nosb"}, {}},
  };
  std::vector<int> noteOffs;
  for (int channel = 0; channel < 16; ++channel) {
    for (int note = 0; note < 128; ++note) noteOffs.insert(noteOffs.end(), {0x80 | channel, note, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    Session s;
    std::string log = s.drive.root + "/midi.log";
    // The pointer at screen line 450, display row 10; Panic starts at 2.1 s.
    auto words = c.words;
    words.insert(words.end(), {"--midi-log", log});
    s.run("wait 2s\nmove 600 450\nwait 100ms\nkey p\nwait 1s\nshot " + s.shotPath("first.png") +
              "\nwait 2s\nshot " + s.shotPath("second.png") + "\nwait 3s\nshot " + s.shotPath("after.png") +
              "\nkey Esc\nwait 5s\n",
          words);
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    auto bytes = e2e::readMidiLog(log);
    std::vector<e2e::LoggedByte> panic;
    for (const auto& b : bytes)
      if (b.time_us > 2100000) panic.push_back(b);
    ASSERT_EQ(panic.size(), noteOffs.size() * c.ports.size());
    for (size_t p = 0; p < c.ports.size(); ++p) {
      std::vector<e2e::LoggedByte> part(panic.begin() + static_cast<long>(p * noteOffs.size()),
                                        panic.begin() + static_cast<long>((p + 1) * noteOffs.size()));
      EXPECT_EQ(e2e::bytesOf(part, c.ports[p]), noteOffs) << c.ports[p];
      double seconds = static_cast<double>(part.back().time_us - part.front().time_us) / 1e6;
      EXPECT_GT(seconds, 1.95) << c.ports[p];
      EXPECT_LT(seconds, 2.1) << c.ports[p];
    }
    // One second in, on the first port; three seconds in, on the second (or done with one port).
    int secondShape = c.ports.size() == 2 ? 1 : 3;
    EXPECT_TRUE(cursorAt(e2e::readShot(s.shotPath("first.png")), c.ports.empty() ? 3 : 1, 600, 10));
    EXPECT_TRUE(cursorAt(e2e::readShot(s.shotPath("second.png")), secondShape, 600, 10));
    EXPECT_TRUE(cursorAt(e2e::readShot(s.shotPath("after.png")), 3, 600, 10));
  }
}

} // namespace
