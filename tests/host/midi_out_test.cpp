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

#include "host/midi_out.h"
#include "pc/midi_cable.h"
#include "test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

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

// Runs `f` with SIGPIPE blocked, as Vantor calls JACK: the test's own JACK clients, and the
// threads they start, must not die of a server killed under them.
template <class F> void withoutSigpipe(F f) {
  sigset_t pipe, saved;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &saved);
  f();
  const timespec now = {0, 0};
  while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {}
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void quietJack(const char*) {}

// A JACK server of the test's own on the dummy driver, without real-time scheduling, found by
// this process's clients through JACK_DEFAULT_SERVER. JACK keeps room for eight servers on a
// machine and frees the room of a killed one only when a server of its name starts again, so the
// tests take turns on a few names, each held by a lock while in use.
class JackServer {
public:
  JackServer() {
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    for (int n = 0; n < NAMES && pid_ < 0; ++n) {
      lock_ = open(("/tmp/vantor-test-jack-" + std::to_string(n) + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) == 0) {
        start("vantor-test-" + std::to_string(n));
        if (pid_ > 0 || why.find("not installed") != std::string::npos) return;
      }
      if (lock_ >= 0) close(lock_);
      lock_ = -1;
    }
    if (why.empty()) why = "every test JACK server name is in use";
  }
  ~JackServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!exited(Clock::now() + std::chrono::seconds(5))) kill();
    }
    unsetenv("JACK_DEFAULT_SERVER");
    if (lock_ >= 0) close(lock_);
  }
  bool running() const { return pid_ > 0; }
  // As in a crash: the server has no chance to tell its clients.
  void kill() {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string why; // the server could not start

private:
  static constexpr int NAMES = 4;

  void start(const std::string& name) {
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL); // no server outlives a test that dies
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("jackd", "jackd", "-n", name.c_str(), "-r", "-d", "dummy", "-r", "48000", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid < 0) {
      why = "cannot start jackd";
      return;
    }
    pid_ = pid;
    // Up when a client gets in; a server that ends first had no room or no jackd.
    auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < giveUp) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "jackd is not installed (apt-get install jackd1)"
                                                               : "jackd did not start";
        return;
      }
      jack_client_t* client = jack_client_open("vantor test probe", JackNoStartServer, nullptr);
      if (client) {
        jack_client_close(client);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill();
    why = "jackd did not start within 10 s";
  }
  bool exited(Clock::time_point giveUp) {
    while (Clock::now() < giveUp) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  pid_t pid_ = -1;
  int lock_ = -1;
};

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
  auto giveUp = Clock::now() + std::chrono::seconds(5);
  while (received.size() < count && Clock::now() < giveUp) {
    std::vector<unsigned char> message;
    input.getMessage(&message);
    if (message.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      received.emplace_back(message.begin(), message.end());
    }
  }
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

  // The next message after the once-a-second look at the ports says so.
  withoutSigpipe([&] { input.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  testing::internal::CaptureStderr();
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
  // into its broken pipes.
  auto playedOn = Clock::now() + std::chrono::milliseconds(1500);
  while (Clock::now() < playedOn) {
    sendNote();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
