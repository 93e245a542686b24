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

#include "host/jack_server.h"
#include "host/midi_in.h"
#include "pc/mpu401.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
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
  auto giveUp = Clock::now() + std::chrono::seconds(5);
  while (got.size() < count && Clock::now() < giveUp) {
    for (int i = 0; i < 1000; ++i)
      if (!(inPort8(STATUS) & pc::MPU_STATUS_DSR)) got.push_back(inPort8(DATA));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
  auto giveUp = Clock::now() + std::chrono::seconds(5);
  while (host::midiInRunning() && Clock::now() < giveUp) readMpu(0), inPort8(STATUS);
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

} // namespace
