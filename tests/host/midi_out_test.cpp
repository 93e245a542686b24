// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>
#include <rtmidi/RtMidi.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "host/jack_server.h"
#include "host/midi/midi_out.h"
#include "host/wait_for.h"
#include "pc/sound/midi_cable.h"
#include "test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using host_test::JackServer;
using host_test::withoutSigpipe;

constexpr const char* TEST_CLIENT = "Vantor test";
constexpr const char* TEST_PORT = "vantor test input";

TEST(MidiOutPort, ChoosesByNumberOrPartOfItsName) {
  // ALSA's ports first, then JACK's; the last is a JACK name that is part of an ALSA one.
  const std::vector<std::string> names = {"Midi Through:Midi Through Port-0 14:0", "FLUID Synth (1234):Synth input port (1234:0) 128:0",
                                          "USB MIDI Interface:USB MIDI Interface MIDI 1 20:0", "fluidsynth:midi_00",
                                          "USB MIDI Interface:USB MIDI Interface MIDI 1"};
  struct Case {
    std::string port;
    int chosen;
  };
  const Case cases[] = {
      {"", 1},       {"0", 0},         {"2", 2},          {"4", 4},          {"5", -1},
      {"usb", 2},    {"fluid", 1},     {"midi_00", 3},    {"20:0", 2},       {"14:0", 0},
      {"Through", 0}, {"nothing", -1}, {"99999999999", -1}, {"usb midi interface:usb midi interface midi 1", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(host::chooseMidiOutPort(names, c.port), c.chosen) << c.port;
  EXPECT_EQ(host::chooseMidiOutPort({names[0]}, ""), 0);
  EXPECT_EQ(host::chooseMidiOutPort({}, ""), -1);
}

struct Recorded {
  Bytes bytes;
};
void recordByte(void* data, pc::MidiPort, uint8_t byte, pc::TimeNs) { static_cast<Recorded*>(data)->bytes.push_back(byte); }

void sendNote() {
  for (uint8_t b : {0x90, 60, 100}) pc::midiCableSend(pc::MidiPort::Mpu, b, pc::machineTime());
}

// A port that is not there, or one JACK will not connect to (its client never starts), is one
// line of reason, nothing from ALSA, JACK or RtMidi on stderr, and the cable goes on working.
TEST(MidiOutPort, PortThatCannotBeOpenedLeavesTheCableWorking) {
  JackServer jack;
  jack_client_t* idle = nullptr;
  if (jack.running()) {
    idle = jack_client_open(TEST_CLIENT, JackNoStartServer, nullptr);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(jack_port_register(idle, TEST_PORT, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0), nullptr);
  }
  struct Case {
    std::string port;
    std::vector<std::string> reasons; // the error starts with one of them
    bool needsJack;
  };
  const Case cases[] = {
      {"no port is called this", {"no ALSA sequencer", "no MIDI output port 'no port is called this'"}, false},
      {TEST_PORT, {"cannot open MIDI output port Vantor test:vantor test input (JACK did not connect it)"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    if (c.needsJack && !jack.running()) continue;
    pc::buildMachine(testing_pc::virtualConfig());
    Recorded recorded;
    pc::midiCableAddSink(recordByte, &recorded);
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host::startMidiOut(c.port, error));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(), [&](const std::string& r) { return error.rfind(r, 0) == 0; }))
        << error;
    EXPECT_FALSE(host::midiOutRunning());
    sendNote();
    EXPECT_EQ(recorded.bytes, (Bytes{0x90, 60, 100}));
    pc::shutdownMachine();
  }
  if (idle) jack_client_close(idle);
  if (!jack.running()) std::cout << "JACK case not run: " << jack.why << "\n";
}

// A client of the test's own with an input port, on `api`; nullptr where that API has no server.
std::unique_ptr<RtMidiIn> openInput(RtMidi::Api api) {
  std::unique_ptr<RtMidiIn> input;
  std::streambuf* saved = std::cerr.rdbuf(nullptr);
  withoutSigpipe([&] {
    try {
      input = std::make_unique<RtMidiIn>(api, TEST_CLIENT);
      input->openVirtualPort(TEST_PORT);
    } catch (const RtMidiError&) {
      input.reset();
    }
  });
  std::cerr.rdbuf(saved);
  std::cerr.clear();
  if (input) input->ignoreTypes(false, false, false);
  return input;
}

// What `input` has taken, until `count` messages are in; the host API delivers on its own
// thread, and the wait ends as soon as everything is there.
std::vector<Bytes> receive(RtMidiIn& input, size_t count) {
  std::vector<Bytes> received;
  testing_host::waitFor(
      [&] {
        std::vector<unsigned char> message;
        while (received.size() < count && (input.getMessage(&message), !message.empty()))
          received.emplace_back(message.begin(), message.end());
        return received.size() >= count;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(1));
  return received;
}

// Against a real ALSA sequencer or JACK server: a client of the test's own, chosen by its number
// as --list-midi shows it, takes what leaves the emulated ports, whole messages with running
// status written out; when the client goes away, that is said once and MIDI goes nowhere.
class MidiOutApi : public testing::TestWithParam<RtMidi::Api> {};

TEST_P(MidiOutApi, MessagesReachAClientThatGoesAwayAndThatIsSaidOnce) {
  std::unique_ptr<JackServer> jack;
  if (GetParam() == RtMidi::UNIX_JACK) {
    jack = std::make_unique<JackServer>();
    if (!jack->running()) GTEST_SKIP() << jack->why;
  }
  std::unique_ptr<RtMidiIn> input = openInput(GetParam());
  if (!input)
    GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq; modprobe snd-seq): see README, MIDI out, for the manual check";
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(host::listMidiOutPorts(names, error)) << error;
  auto ours = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.find(TEST_PORT) != std::string::npos; });
  ASSERT_NE(ours, names.end());
  const std::string number = std::to_string(ours - names.begin());

  pc::buildMachine(testing_pc::virtualConfig());
  ASSERT_TRUE(host::startMidiOut(number, error)) << error;
  EXPECT_EQ(host::midiOutPortName(), *ours);
  // A message of the Sound Blaster's port between two bytes of one of the MPU-401's.
  const std::pair<pc::MidiPort, Bytes> sent[] = {{pc::MidiPort::Mpu, {0x90, 60}},
                                                 {pc::MidiPort::Sb, {0xC0, 5}},
                                                 {pc::MidiPort::Mpu, {100, 64, 100, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x80, 60, 0}}};
  for (const auto& [port, bytes] : sent)
    for (uint8_t b : bytes) pc::midiCableSend(port, b, pc::machineTime());
  const std::vector<Bytes> expected = {{0xC0, 5}, {0x90, 60, 100}, {0x90, 64, 100}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x80, 60, 0}};
  EXPECT_EQ(receive(*input, expected.size()), expected);

  // The first message after the once-a-second look at the ports says so; messages go on until it
  // has looked, however late a loaded machine lets it.
  withoutSigpipe([&] { input.reset(); });
  testing::internal::CaptureStderr();
  testing_host::waitFor(
      [] {
        if (!host::midiOutRunning()) return true;
        sendNote();
        return false;
      },
      std::chrono::minutes(1));
  for (int i = 0; i < 3; ++i) sendNote();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("vantor: MIDI out " + *ours + " has gone away; MIDI goes nowhere from now on"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_FALSE(host::midiOutRunning());
  host::stopMidiOut();
  pc::shutdownMachine();
}

INSTANTIATE_TEST_SUITE_P(Host, MidiOutApi, testing::Values(RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK),
                         [](const testing::TestParamInfo<RtMidi::Api>& info) {
                           return info.param == RtMidi::LINUX_ALSA ? std::string("Alsa") : std::string("Jack");
                         });

// A JACK server killed while Vantor plays: said once as soon as JACK tells, Vantor neither dies
// of the broken pipes nor waits for room in a buffer that nothing drains any more.
TEST(MidiOutJack, ServerThatStopsIsSaidOnceAndNothingWaits) {
  JackServer jack;
  if (!jack.running()) GTEST_SKIP() << jack.why;
  std::unique_ptr<RtMidiIn> input = openInput(RtMidi::UNIX_JACK);
  ASSERT_NE(input, nullptr);
  pc::buildMachine(testing_pc::virtualConfig());
  std::string error;
  ASSERT_TRUE(host::startMidiOut(TEST_PORT, error)) << error;
  sendNote();
  EXPECT_EQ(receive(*input, 1), (std::vector<Bytes>{{0x90, 60, 100}}));

  jack.kill();
  testing::internal::CaptureStderr();
  // Vantor plays on while JACK's threads, whose waits for the server end after a second, write
  // into its broken pipes: at least that long, and until the loss is taken, however late.
  const auto playedOn = Clock::now() + std::chrono::milliseconds(1500);
  testing_host::waitFor(
      [&] {
        if (Clock::now() >= playedOn && !host::midiOutRunning()) return true;
        sendNote();
        return false;
      },
      std::chrono::minutes(1), std::chrono::milliseconds(1));
  // Many times what RtMidi's buffer holds: a send that waited for room would never return.
  for (int i = 0; i < 10000; ++i) sendNote();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "vantor: MIDI out Vantor test:vantor test input has gone away with the JACK server; MIDI goes nowhere from now on\n");
  EXPECT_FALSE(host::midiOutRunning());
  host::stopMidiOut();
  withoutSigpipe([&] { input.reset(); });
  pc::shutdownMachine();
}

} // namespace
