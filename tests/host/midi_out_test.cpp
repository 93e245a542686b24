// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "host/midi_out.h"
#include "pc/midi_cable.h"
#include "test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MidiOutPort, ChoosesByNumberOrPartOfItsName) {
  const std::vector<std::string> names = {"Midi Through:Midi Through Port-0 14:0", "FLUID Synth (1234):Synth input port (1234:0) 128:0",
                                          "USB MIDI Interface:USB MIDI Interface MIDI 1 20:0"};
  struct Case {
    std::string port;
    int chosen;
  };
  const Case cases[] = {
      {"", 1},    {"0", 0},   {"2", 2},     {"3", -1},     {"usb", 2}, {"fluid", 1},
      {"20:0", 2}, {"14:0", 0}, {"Through", 0}, {"nothing", -1}, {"99999999999", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(host::chooseMidiOutPort(names, c.port), c.chosen) << c.port;
  EXPECT_EQ(host::chooseMidiOutPort({names[0]}, ""), 0);
  EXPECT_EQ(host::chooseMidiOutPort({}, ""), -1);
}

struct Recorded {
  Bytes bytes;
};
void recordByte(void* data, pc::MidiPort, uint8_t byte, pc::TimeNs) { static_cast<Recorded*>(data)->bytes.push_back(byte); }

// Whether or not this machine has an ALSA sequencer, a port that is not there is one line of
// reason, nothing from ALSA or RtMidi on stderr, and the cable goes on working.
TEST(MidiOutPort, PortThatCannotBeOpenedLeavesTheCableWorking) {
  pc::buildMachine(testing_pc::virtualConfig());
  Recorded recorded;
  pc::midiCableAddSink(recordByte, &recorded);
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host::startMidiOut("no port is called this", error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(error.find("no ALSA sequencer") == 0 || error.find("no MIDI output port 'no port is called this'") == 0)
      << error;
  EXPECT_FALSE(host::midiOutRunning());
  for (uint8_t b : {0x90, 60, 100}) pc::midiCableSend(pc::MidiPort::Mpu, b, pc::machineTime());
  EXPECT_EQ(recorded.bytes, (Bytes{0x90, 60, 100}));
  pc::shutdownMachine();
}

// Against the real ALSA sequencer: a client of the test's own with an input port takes what
// leaves the emulated ports, whole messages with running status written out.
TEST(MidiOutPort, MessagesReachAnAlsaSequencerClient) {
  std::unique_ptr<RtMidiIn> input;
  {
    std::streambuf* saved = std::cerr.rdbuf(nullptr);
    try {
      input = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "Vantor test");
      input->openVirtualPort("vantor test input");
    } catch (const RtMidiError& e) {
      input.reset();
    }
    std::cerr.rdbuf(saved);
    std::cerr.clear();
  }
  if (!input)
    GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq; modprobe snd-seq): see README, MIDI out, for the manual check";
  input->ignoreTypes(false, false, false);
  pc::buildMachine(testing_pc::virtualConfig());
  std::string error;
  ASSERT_TRUE(host::startMidiOut("vantor test input", error)) << error;
  const Bytes sent = {0xC0, 5, 0x90, 60, 100, 64, 100, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x80, 60, 0};
  for (uint8_t b : sent) pc::midiCableSend(b == 0xC0 ? pc::MidiPort::Sb : pc::MidiPort::Mpu, b, pc::machineTime());
  const std::vector<Bytes> expected = {{0xC0, 5}, {0x90, 60, 100}, {0x90, 64, 100}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x80, 60, 0}};
  std::vector<Bytes> received;
  // The sequencer delivers on its own thread; the wait ends as soon as everything is in.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.size() < expected.size() && std::chrono::steady_clock::now() < giveUp) {
    std::vector<unsigned char> message;
    input->getMessage(&message);
    if (message.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      received.emplace_back(message.begin(), message.end());
    }
  }
  EXPECT_EQ(received, expected);

  // The client goes away: the next message after the once-a-second look at the ports says so
  // once, and nothing goes anywhere from then on.
  input.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i)
    for (uint8_t b : {0x90, 60, 100}) pc::midiCableSend(pc::MidiPort::Mpu, b, pc::machineTime());
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("has gone away"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_FALSE(host::midiOutRunning());
  host::stopMidiOut();
  pc::shutdownMachine();
}

} // namespace
