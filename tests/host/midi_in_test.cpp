// SPDX-License-Identifier: GPL-2.0-or-later
// MIDI in from a real port: a client of the test's own on a JACK server of the test's own sends
// notes, which come out of the emulated MPU-401's data port; when the client goes away, that is
// said once and nothing more comes in.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "e2e/run_vantor.h"
#include "host/jack_server.h"
#include "host/running_vantor.h"
#include "host/midi/midi_in.h"
#include "host/wait_for.h"
#include "pc/sound/mpu401.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using host_test::JackServer;
using host_test::withoutSigpipe;

constexpr uint16_t DATA = 0x330, STATUS = 0x331;
constexpr const char* TEST_CLIENT = "Vantor test";
constexpr const char* TEST_PORT = "vantor test output";

std::unique_ptr<RtMidiOut> openOutput() {
  std::unique_ptr<RtMidiOut> output;
  std::streambuf* saved = std::cerr.rdbuf(nullptr);
  withoutSigpipe([&] {
    try {
      output = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, TEST_CLIENT);
      output->openVirtualPort(TEST_PORT);
    } catch (const RtMidiError&) {
      output.reset();
    }
  });
  std::cerr.rdbuf(saved);
  std::cerr.clear();
  return output;
}

// What the MPU-401's data port gives until `count` bytes are in or five seconds of host time pass;
// the port reads are the safe points at which the host hands over what came in.
Bytes readMpu(size_t count) {
  Bytes got;
  testing_host::waitFor(
      [&] {
        if (got.size() >= count) return true;
        for (int i = 0; i < 1000; ++i)
          if (!(inPort8(STATUS) & pc::MPU_STATUS_DSR)) got.push_back(inPort8(DATA));
        return false;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(1));
  return got;
}

void uartMode() {
  outPort8(STATUS, 0x3F);
  readMpu(1); // the acknowledge
}

TEST(MidiInJack, NotesReachTheMpu401AndAClientThatGoesAwayIsSaidOnce) {
  JackServer jack;
  if (!jack.running()) GTEST_SKIP() << jack.why;
  std::unique_ptr<RtMidiOut> output = openOutput();
  ASSERT_NE(output, nullptr);
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(host::listMidiInPorts(names, error)) << error;
  const std::string name = std::string(TEST_CLIENT) + ":" + TEST_PORT;
  EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());

  pc::buildMachine(testing_pc::virtualConfig());
  uartMode();
  ASSERT_TRUE(host::startMidiIn("test output", error)) << error;
  EXPECT_EQ(host::midiInPortName(), name);
  const std::vector<Bytes> sent = {{0x90, 60, 100}, {0xF8}, {0x90, 64, 100}, {0x80, 60, 0}};
  for (const Bytes& m : sent) output->sendMessage(&m);
  EXPECT_EQ(readMpu(9), (Bytes{0x90, 60, 100, 0x90, 64, 100, 0x80, 60, 0})) << "timing clocks are passed over";

  testing::internal::CaptureStderr();
  withoutSigpipe([&] { output.reset(); });
  // The port reads are the safe points at which the loss is taken.
  testing_host::waitFor(
      [] {
        if (!host::midiInRunning()) return true;
        inPort8(STATUS);
        return false;
      },
      std::chrono::minutes(1), std::chrono::milliseconds(1));
  for (int i = 0; i < 100000; ++i) inPort8(STATUS);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "vantor: MIDI in " + name + " has gone away; nothing more comes in\n");
  EXPECT_FALSE(host::midiInRunning());
  host::stopMidiIn();
  pc::shutdownMachine();
}

TEST(MidiInPort, APortThatIsNotThereIsOneLineOfReason) {
  pc::buildMachine(testing_pc::virtualConfig());
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host::startMidiIn("no port is called this", error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(error.rfind("no ALSA sequencer", 0) == 0 || error == "no MIDI input port 'no port is called this' (see --list-midi)")
      << error;
  EXPECT_FALSE(host::midiInRunning());
  pc::shutdownMachine();
}

// The whole program in real time on a JACK port: a question of practice mode answered by two keys
// played on the test's client, and the client's going said once while the program runs on.
TEST(MidiInJack, ThePracticeModeOfTheProgramIsAnsweredFromAJackPort) {
  JackServer jack;
  if (!jack.running()) GTEST_SKIP() << jack.why;
  std::unique_ptr<RtMidiOut> output = openOutput();
  ASSERT_NE(output, nullptr);
  e2e::TempDrive drive;
  e2e::writeFile(drive.vantorDir() + "/PRACTICE.CFG", "intervals=7\r\n");
  e2e::writeFile(drive.root + "/script", "wait 2s\nkey i\nwait 300ms\nkey n\ntype 1\nkey Enter\nwait 300ms\nkey Enter\n"
                                         "wait 500ms\nkey Enter\nwait 120s\nquit\n");
  testing_host::RunningVantor vantor(drive, {"--headless", "--practice", "--journal", "--midi", "none", "--midi",
                                             "in=" + std::string(TEST_PORT), "--script", drive.root + "/script"});
  ASSERT_GT(vantor.pid, 0);
  // A fifth played again and again until the question, open once the exercise has played, takes it.
  const std::string journal = drive.vantorDir() + "/JOURNAL.TXT";
  testing_host::waitFor(
      [&] {
        if (e2e::readFile(journal).find("\tintervals\t") != std::string::npos) return true;
        // Played as a player would: each key's press and release 50 ms apart.
        for (Bytes m : {Bytes{0x90, 60, 90}, Bytes{0x80, 60, 0}, Bytes{0x90, 67, 90}, Bytes{0x80, 67, 0}}) {
          output->sendMessage(&m);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
      },
      std::chrono::minutes(1), std::chrono::milliseconds(0));
  const std::string line = e2e::readFile(journal);
  EXPECT_NE(line.find("\tmidi\t"), std::string::npos) << line;
  // A pair the opening window split answers from g5 to the next c5: a fifth down, right as well.
  EXPECT_TRUE(line.find("\t7\tR\t1\t0\t0") != std::string::npos || line.find("\t-7\tR\t1\t0\t0") != std::string::npos)
      << line;

  withoutSigpipe([&] { output.reset(); });
  const std::string gone = "vantor: MIDI in Vantor test:vantor test output has gone away; nothing more comes in\n";
  EXPECT_TRUE(vantor.said(gone)) << e2e::readFile(vantor.errPath);
  kill(vantor.pid, SIGTERM);
  EXPECT_EQ(vantor.exitStatus(), 0);
  EXPECT_EQ(e2e::readFile(vantor.errPath), gone);
}

// A JACK server killed while the port listens: said once as soon as JACK tells, and the machine
// runs on; --list-midi, while the server ran, listed the client's port among the inputs.
TEST(MidiInJack, AServerThatStopsIsSaidOnceAndTheInputsAreListed) {
  JackServer jack;
  if (!jack.running()) GTEST_SKIP() << jack.why;
  std::unique_ptr<RtMidiOut> output = openOutput();
  ASSERT_NE(output, nullptr);
  e2e::RunResult listed = e2e::runVantor({"--list-midi"});
  EXPECT_EQ(listed.exitCode, 0);
  // Among the inputs ("in NUMBER: NAME"): the client's port is a source of MIDI, no destination.
  const size_t at = ("\n" + listed.out).find("\nin ");
  ASSERT_NE(at, std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(": Vantor test:vantor test output\n", at), std::string::npos) << listed.out;

  pc::buildMachine(testing_pc::virtualConfig());
  uartMode();
  std::string error;
  ASSERT_TRUE(host::startMidiIn(TEST_PORT, error)) << error;
  testing::internal::CaptureStderr();
  jack.kill();
  // The port reads are the safe points at which the loss is taken.
  testing_host::waitFor(
      [] {
        if (!host::midiInRunning()) return true;
        inPort8(STATUS);
        return false;
      },
      std::chrono::minutes(1), std::chrono::milliseconds(1));
  for (int i = 0; i < 100000; ++i) inPort8(STATUS);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "vantor: MIDI in Vantor test:vantor test output has gone away with the JACK server; nothing more comes in\n");
  withoutSigpipe([&] {
    host::stopMidiIn();
    output.reset();
  });
  pc::shutdownMachine();
}

} // namespace
