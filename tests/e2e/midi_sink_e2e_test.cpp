// SPDX-License-Identifier: GPL-2.0-or-later
// Where MIDI goes, as the user chooses it on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/run_vantor.h"
#include "host/midi/midi_synth.h"

namespace {

using e2e::runVantor;
using e2e::TempDrive;

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A sink that cannot start is one line on stderr; the program starts, runs and ends as always.
TEST(MidiSink, SinkThatCannotStartIsOneLineAndTheProgramRunsOn) {
  struct Case {
    std::vector<std::string> words;
    const char* said; // nullptr: nothing
  };
  std::vector<Case> cases = {
      {{"--midi", "synth=/nonexistent/piano.sf2"}, "vantor: no built-in synthesizer: no soundfont /nonexistent/piano.sf2"},
      {{"--midi", "out=no port is called this"}, "vantor: no MIDI out: "},
      {{"--midi", "none"}, nullptr},
      {{"--midi", "none", "--midi", "in=no port is called this"}, "vantor: no MIDI in: "},
  };
  if (std::filesystem::exists(host::defaultSoundfontPath())) cases.push_back({{}, nullptr});
  for (const Case& c : cases) {
    TempDrive drive;
    std::string script = drive.root + "/quit.txt";
    e2e::writeFile(script, "wait 2s\nquit\n");
    auto words = drive.baseWords();
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.insert(words.end(), {"--script", script});
    auto r = runVantor(words);
    std::string what = c.words.empty() ? "default" : c.words.back();
    EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
    EXPECT_NE(r.out.find("VGA card detected."), std::string::npos) << what << "\n" << r.out;
    if (c.said) {
      EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << what << "\n" << r.err;
      EXPECT_EQ(lines(r.err), 1u) << what << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err, "") << what;
    }
  }
}

TEST(MidiSink, ListMidiListsThePortsAndEnds) {
  auto r = runVantor({"--list-midi"});
  EXPECT_EQ(r.exitCode, 0);
  if (r.out.empty()) {
    // No sequencer, or one without ports: said in one line.
    EXPECT_EQ(lines(r.err), 1u) << r.err;
  } else {
    EXPECT_EQ(r.out.rfind("0: ", 0), 0u) << r.out;
  }
  EXPECT_EQ(runVantor({"--list-midi=1"}).exitCode, 2);
}

} // namespace
