// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound at start-up as a user meets it: its detection line, the port it is used at, the
// devices it makes available, the bank and program start-up sends its MIDI port, and its wave-table
// synthesizer sounding on the interrupt lines ULTRASND names.
#include <gtest/gtest.h>

#include "e2e/midi_log_reader.h"
#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "sound/audio_measure.h"

namespace {

using e2e::runVantor;
using e2e::TempDrive;

TEST(GusStartupE2e, TheCardIsFoundWhereItAnswersAndServesDevicesThreeAndFive) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    const char* line; // "" for none
    bool available;
  };
  const Case cases[] = {
      {"default", {}, "Gravis UltraSound detected at I/O 240h.\n", true},
      {"card at 210h", {"--gus", "210"}, "Gravis UltraSound detected at I/O 210h.\n", true},
      {"ULTRASND naming another port", {"--env", "ULTRASND=220,1,1,5,11"}, "Gravis UltraSound detected at I/O 240h.\n",
       true},
      {"forced, settings of the card", {"gus"}, "", true},
      {"no card", {"--gus", "none"}, "", false},
      {"nogus", {"nogus"}, "", false},
      {"forced, at a port beyond those probed", {"--gus", "270", "gus"}, "", true},
      {"probed, at a port beyond those probed", {"--gus", "270"}, "", false},
      {"forced, no card answers anywhere", {"--gus", "none", "--env", "ULTRASND=240,1,1,5,11", "gus"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrive drive;
    e2e::writeFile(drive.root + "/script.txt", "wait 1s\nquit\n");
    auto words = drive.baseWords();
    words.insert(words.end(), {"--script", drive.root + "/script.txt", "--midi-log", drive.root + "/midi.log"});
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = runVantor(words);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The UltraSound is looked for first: its line comes straight after the VGA's.
    if (*c.line) EXPECT_NE(r.out.find(std::string("VGA card detected.\n") + c.line), std::string::npos) << r.out;
    else EXPECT_EQ(r.out.find("UltraSound"), std::string::npos) << r.out;
    std::string cfg = e2e::readFile(drive.vantorDir() + "/VANTOR.CFG");
    ASSERT_FALSE(cfg.empty());
    // The first run's device 3 stays when the card serves it; otherwise start-up moves off it.
    EXPECT_EQ(cfg[0] == 3, c.available) << "device " << int(cfg[0]);
    // Bank 0 as the LSB after an MSB of 0, then program 0: on the card's port when it serves device 3.
    const std::vector<int> startBytes = {0xB0, 0, 0, 0xB0, 32, 0, 0xC0, 0};
    EXPECT_EQ(e2e::bytesOf(e2e::readMidiLog(drive.root + "/midi.log"), "gus"),
              c.available ? startBytes : std::vector<int>{});
  }
}

// The chord editor's Play on device 5: the samples reach the card only when its DMA-end interrupt
// arrives, so a line whose interrupt is lost plays nothing. IRQ 2 is the AT's line 9, which the
// BIOS passes on to vector 0Ah.
TEST(GusStartupE2e, TheWaveSynthSoundsOnTheInterruptLineUltrasndNames) {
  double irq5Level = 0;
  for (const char* settings : {"ULTRASND=240,1,1,5,11", "ULTRASND=240,1,1,2,11"}) {
    SCOPED_TRACE(settings);
    e2e::Session s;
    s.run("wait 1s\nquit\n");
    std::string cfg = e2e::readFile(s.drive.vantorDir() + "/VANTOR.CFG");
    ASSERT_FALSE(cfg.empty());
    cfg[0] = 5; // the device in use
    e2e::writeFile(s.drive.vantorDir() + "/VANTOR.CFG", cfg);
    s.run("wait 1s\nkey e\nwait 500ms\nkey p\nwait 1500ms\nquit\n", {"--env", settings});
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    ASSERT_FALSE(e2e::soundingSegments(s.wav).empty()) << "silence";
    const double level = testing_sound::rms(s.wav.mono);
    if (irq5Level == 0) irq5Level = level;
    EXPECT_NEAR(level / irq5Level, 1.0, 0.01) << "the same chord as on IRQ 5";
  }
}

} // namespace

// The samples arrive whole whichever DMA channel ULTRASND names, 8-bit or 16-bit: a chord played
// on the piano and on the strings (past their loop) records sample for sample as on DMA 1.
TEST(GusStartupE2e, TheWaveSynthSoundsTheSameOnEveryDmaChannel) {
  for (uint8_t program : {0, 1}) {
    std::vector<int16_t> onDma1;
    for (const char* settings : {"ULTRASND=240,1,1,5,11", "ULTRASND=240,5,5,5,11", "ULTRASND=240,6,6,5,11",
                                 "ULTRASND=240,7,7,5,11", "ULTRASND=240,3,5,5,11"}) {
      SCOPED_TRACE(std::string(settings) + (program ? ", strings" : ", piano"));
      e2e::Session s;
      s.run("wait 1s\nquit\n");
      std::string cfg = e2e::readFile(s.drive.vantorDir() + "/VANTOR.CFG");
      ASSERT_GT(cfg.size(), 22u);
      cfg[0] = 5;
      cfg[22] = static_cast<char>(program);
      e2e::writeFile(s.drive.vantorDir() + "/VANTOR.CFG", cfg);
      s.run("wait 1s\nkey e\nwait 500ms\nkey p\nwait 3s\nquit\n", {"--env", settings});
      ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
      ASSERT_FALSE(e2e::soundingSegments(s.wav).empty()) << "silence";
      if (onDma1.empty()) {
        onDma1 = s.wav.stereo;
        continue;
      }
      ASSERT_EQ(s.wav.stereo.size(), onDma1.size());
      size_t differing = 0;
      for (size_t i = 0; i < onDma1.size(); ++i) differing += s.wav.stereo[i] != onDma1[i];
      EXPECT_EQ(differing, 0u) << "of " << onDma1.size() << " samples";
    }
  }
}
