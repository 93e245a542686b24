// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up trace: which frame counts as the main screen's first, and the one line a run with
// VANTOR_TRACE_STARTUP=1 writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "e2e/run_vantor.h"
#include "host/startup_trace.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

void setMode(uint8_t mode) {
  Registers r;
  r.ax = mode;
  callInterrupt(0x10, r);
}
void dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  outPort8(0x3C8, index);
  outPort8(0x3C9, r);
  outPort8(0x3C9, g);
  outPort8(0x3C9, b);
}
void blackDac() {
  outPort8(0x3C8, 0);
  for (int i = 0; i < 768; ++i) outPort8(0x3C9, 0);
}
// A row of white (colour 15) pixels through the default write mode 0.
void drawRow(uint16_t row) {
  for (uint16_t x = 0; x < 80; ++x) videoWrite(static_cast<uint16_t>(row * 80 + x), 0xFF);
}

std::string written(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

const std::regex TRACE_LINE("first main-screen frame at [0-9]+ ms\n");

TEST_F(MachineTest, TheFirstFrameIsTheFirstLitOneAfterThePaletteWasBlackInGraphicsMode) {
  struct Step {
    const char* what;
    std::function<void()> act;
    int lines; // written so far
  };
  const Step steps[] = {
      {"a lit screen in text mode", [] { dac(7, 63, 63, 63); }, 0},
      {"graphics mode, drawn in the BIOS colours", [] { setMode(0x12), drawRow(10); }, 0},
      {"the palette all black", blackDac, 0},
      {"drawing in the dark", [] { drawRow(20); }, 0},
      {"a colour that no pixel has", [] { dac(5, 40, 40, 40); }, 0},
      {"the fade's first visible step", [] { dac(63, 5, 5, 5); }, 1},
      {"the rest of the fade", [] { dac(63, 63, 63, 63); }, 1},
      {"text and graphics again", [] { setMode(0x03), setMode(0x12), blackDac(), drawRow(5), dac(63, 9, 9, 9); }, 1},
  };
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  host::watchStartup(out);
  for (const Step& s : steps) {
    s.act();
    delayMilliseconds(5); // safe points with the clock's events, where the trace looks
    std::string text = written(out);
    auto lines = std::distance(std::sregex_iterator(text.begin(), text.end(), TRACE_LINE), std::sregex_iterator());
    EXPECT_EQ(lines, s.lines) << "after " << s.what << ": \"" << text << "\"";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), s.lines) << "nothing else is written";
  }
  std::fclose(out);
}

TEST(StartupTraceRun, TheEnvironmentVariableAddsOneLineOnStderr) {
  struct Case {
    const char* value; // null: not set
    int lines;
  };
  const Case cases[] = {{"1", 1}, {nullptr, 0}, {"0", 0}};
  const char* before = std::getenv("VANTOR_TRACE_STARTUP");
  std::string saved = before ? before : "";
  for (const Case& c : cases) {
    if (c.value) setenv("VANTOR_TRACE_STARTUP", c.value, 1);
    else unsetenv("VANTOR_TRACE_STARTUP");
    e2e::TempDrive drive;
    e2e::writeFile(drive.root + "/script.txt", "wait 2s\nquit\n");
    std::vector<std::string> words = drive.baseWords();
    words.insert(words.end(), {"--script", drive.root + "/script.txt"});
    e2e::RunResult run = e2e::runVantor(words);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto lines = std::distance(std::sregex_iterator(run.err.begin(), run.err.end(), TRACE_LINE), std::sregex_iterator());
    EXPECT_EQ(lines, c.lines) << (c.value ? c.value : "unset") << ": " << run.err;
  }
  if (before) setenv("VANTOR_TRACE_STARTUP", saved.c_str(), 1);
  else unsetenv("VANTOR_TRACE_STARTUP");
}

} // namespace
