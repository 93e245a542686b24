// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "port_log.h"
#include "sound/fm_driver.h"
#include "sound/midi_record.h"
#include "sound/note_interface.h"
#include "test_machine.h"

namespace {

using testing_sound::FmLog;
using testing_sound::FmRegisterWrite;
using testing_sound::PortLog;

using testing_sound::g_midi;
using testing_sound::MidiByte;
using testing_sound::recordMidi;

struct WaveCall {
  char kind; // 'n' note-on, 'f' note-off, 'p' program change
  uint8_t channel, a, b;
  bool operator==(const WaveCall&) const = default;
};
std::vector<WaveCall> g_wave;

// The MIDI ports and the wave-table synthesizer answer through recorders; the speaker and the FM
// chip are watched at their ports.
class NoteInterfaceTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_midi.clear();
    g_wave.clear();
    noteDefaults = NoteDefaults{DEVICE_SPEAKER, 0, 100};
    for (int d = 0; d < DEVICE_COUNT; ++d) deviceAvailable[d] = 1;
    noteDrivers = NoteDrivers{};
    noteDrivers.midiPortWrite[DEVICE_MPU401] = recordMidi<DEVICE_MPU401>;
    noteDrivers.midiPortWrite[DEVICE_SB_MIDI] = recordMidi<DEVICE_SB_MIDI>;
    noteDrivers.midiPortWrite[DEVICE_GUS_MIDI] = recordMidi<DEVICE_GUS_MIDI>;
    noteDrivers.waveNoteOn = [](uint8_t c, uint8_t n, uint8_t v) { g_wave.push_back({'n', c, n, v}); };
    noteDrivers.waveNoteOff = [](uint8_t c, uint8_t n) { g_wave.push_back({'f', c, n, 0}); };
    noteDrivers.waveProgramChange = [](uint8_t c, uint8_t p) { g_wave.push_back({'p', c, p, 0}); };
    fm.claim();
    speaker.claim({0x42, 0x43, 0x61});
    registerFmInstruments(slots, 2);
    fm.take();
  }
  void TearDown() override {
    noteDrivers = NoteDrivers{};
    MachineTest::TearDown();
  }
  FmInstrument slots[2] = {};
  FmLog fm;
  PortLog speaker;
};

std::vector<MidiByte> on(OutputDevice device, std::initializer_list<uint8_t> bytes) {
  std::vector<MidiByte> out;
  for (uint8_t b : bytes) out.push_back({device, b});
  return out;
}

struct MessageCase {
  const char* what;
  std::function<void()> call;
  std::vector<MidiByte> expected;
};

// Names each case in test listings by what it shows.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

class MidiMessageTest : public NoteInterfaceTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MidiMessageTest, SendsExactlyTheseBytes) {
  noteDefaults = NoteDefaults{DEVICE_MPU401, 2, 100};
  GetParam().call();
  EXPECT_EQ(g_midi, GetParam().expected) << GetParam().what;
  EXPECT_TRUE(g_wave.empty()) << GetParam().what;
  EXPECT_TRUE(fm.take().empty()) << GetParam().what;
  EXPECT_TRUE(speaker.accesses.empty()) << GetParam().what;
}

const uint8_t SYSEX[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF0, 0x00};
const std::vector<uint8_t> UNTERMINATED_SYSEX(300, 0x05);

INSTANTIATE_TEST_SUITE_P(
    Messages, MidiMessageTest,
    ::testing::Values(
        MessageCase{"channel and data bytes masked", [] { noteOn(1, 18, 60, 200); }, on(1, {0x92, 60, 72})},
        MessageCase{"note-off on the defaults, velocity FFh kept and masked",
                    [] { noteOff(USE_DEFAULT, USE_DEFAULT, 60, USE_DEFAULT); }, on(1, {0x82, 60, 127})},
        MessageCase{"note-off masks the note", [] { noteOff(3, 0, 200, 0); }, on(3, {0x80, 72, 0})},
        MessageCase{"bank select MSB 0, bank as LSB", [] { selectBank(1, 0, 5); },
                    on(1, {0xB0, 0, 0, 0xB0, 32, 5})},
        MessageCase{"program change masked", [] { programChange(2, 3, 200); }, on(2, {0xC3, 72})},
        MessageCase{"control change", [] { controlChange(1, 16, 7, 228); }, on(1, {0xB0, 7, 100})},
        MessageCase{"channel pressure", [] { channelPressure(3, 17, 200); }, on(3, {0xD1, 72})},
        MessageCase{"pitch bend centre", [] { pitchBend(1, 0, 0); }, on(1, {0xE0, 0, 64})},
        MessageCase{"pitch bend lowest", [] { pitchBend(1, 0, -8192); }, on(1, {0xE0, 0, 0})},
        MessageCase{"pitch bend highest", [] { pitchBend(1, 0, 8191); }, on(1, {0xE0, 127, 127})},
        MessageCase{"pitch bend past the top stays at the top", [] { pitchBend(1, 0, 8192); },
                    on(1, {0xE0, 127, 127})},
        MessageCase{"pitch bend past the bottom stays at the bottom", [] { pitchBend(2, 5, -32768); },
                    on(2, {0xE5, 0, 0})},
        MessageCase{"system exclusive up to the first F7h", [] { sendSysEx(1, SYSEX, sizeof SYSEX); },
                    on(1, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})},
        MessageCase{"system exclusive within the given length", [] { sendSysEx(1, SYSEX, 3); },
                    on(1, {0xF0, 0x7E, 0x7F})},
        MessageCase{"channel messages only for MIDI ports",
                    [] {
                      for (OutputDevice d : {0, 4, 5, 6, 0xFF}) {
                        controlChange(d, 0, 7, 100);
                        selectBank(d, 0, 5);
                        pitchBend(d, 0, 100);
                        channelPressure(d, 0, 1);
                        sendSysEx(d, SYSEX, sizeof SYSEX);
                      }
                      for (OutputDevice d : {0, 6, 0xFF}) programChange(d, 0, 1);
                    },
                    {}}));

TEST_F(NoteInterfaceTest, SystemExclusiveWithoutItsEndStopsAtTheLongestMessage) {
  sendSysEx(2, UNTERMINATED_SYSEX.data(), UNTERMINATED_SYSEX.size());
  EXPECT_EQ(g_midi.size(), MAX_SYSEX_BYTES);
}

TEST_F(NoteInterfaceTest, BytesForAPortThatIsNotAvailableAreDropped) {
  deviceAvailable[DEVICE_SB_MIDI] = 0;
  noteOn(DEVICE_SB_MIDI, 0, 60, 100);
  programChange(DEVICE_SB_MIDI, 0, 1);
  midiOutByte(DEVICE_SB_MIDI, 0xFE);
  midiOutByte(DEVICE_FM, 0xFE);
  midiOutByte(DEVICE_SPEAKER, 0xFE);
  EXPECT_TRUE(g_midi.empty());
  // A port whose driver is not in the program yet takes the byte and nothing happens.
  noteDrivers.midiPortWrite[DEVICE_MPU401] = nullptr;
  midiOutByte(DEVICE_MPU401, 0x90);
  EXPECT_TRUE(g_midi.empty());
}

TEST_F(NoteInterfaceTest, DefaultsStandInAndAreRemembered) {
  setNoteDefaults(DEVICE_GUS_WAVE, 2, 90);
  noteOn(USE_DEFAULT, USE_DEFAULT, 60, USE_DEFAULT);
  EXPECT_EQ(g_wave, (std::vector<WaveCall>{{'n', 2, 60, 90}}));

  // The FM chip plays on the defaults too.
  setNoteDefaults(DEVICE_FM, 2, 90);
  noteOn(USE_DEFAULT, USE_DEFAULT, 60, USE_DEFAULT);
  auto writes = fm.take();
  ASSERT_EQ(writes.size(), 13u);
  EXPECT_EQ(writes.back().reg, 0xB0);
  EXPECT_EQ(writes.back().value & 0x20, 0x20);
  EXPECT_EQ(fmVoiceOf[2][60], 0);
  EXPECT_EQ(fmNextVoice, 1);

  // An explicit note-on rewrites all three; a note-off only device and channel.
  noteOn(DEVICE_MPU401, 9, 64, 33);
  EXPECT_EQ(noteDefaults.defaultDevice, DEVICE_MPU401);
  EXPECT_EQ(noteDefaults.defaultChannel, 9);
  EXPECT_EQ(noteDefaults.defaultVelocity, 33);
  noteOff(DEVICE_SB_MIDI, 4, 64, 0);
  EXPECT_EQ(noteDefaults.defaultDevice, DEVICE_SB_MIDI);
  EXPECT_EQ(noteDefaults.defaultChannel, 4);
  EXPECT_EQ(noteDefaults.defaultVelocity, 33);
}

TEST_F(NoteInterfaceTest, NoteAbove127IsIgnoredAltogether) {
  setNoteDefaults(DEVICE_MPU401, 3, 80);
  noteOn(DEVICE_SB_MIDI, 7, 128, 10);
  noteOn(DEVICE_FM, 7, 255, 10);
  noteOn(DEVICE_SPEAKER, 7, 128, 10);
  EXPECT_TRUE(g_midi.empty());
  EXPECT_TRUE(fm.take().empty());
  EXPECT_TRUE(speaker.accesses.empty());
  EXPECT_EQ(noteDefaults.defaultDevice, DEVICE_MPU401);
  EXPECT_EQ(noteDefaults.defaultChannel, 3);
  EXPECT_EQ(noteDefaults.defaultVelocity, 80);
}

TEST_F(NoteInterfaceTest, AnUnknownDeviceSendsNothingButBecomesTheDefault) {
  noteOn(7, 0, 60, 100);
  EXPECT_EQ(noteDefaults.defaultDevice, 7);
  noteOn(USE_DEFAULT, USE_DEFAULT, 62, USE_DEFAULT);
  noteOff(USE_DEFAULT, USE_DEFAULT, 62, 0);
  EXPECT_TRUE(g_midi.empty());
  EXPECT_TRUE(g_wave.empty());
  EXPECT_TRUE(fm.take().empty());
  EXPECT_TRUE(speaker.accesses.empty());
  EXPECT_EQ(noteDefaults.defaultDevice, 7);
}

TEST_F(NoteInterfaceTest, EachDeviceGetsItsOwnKindOfCall) {
  noteOn(DEVICE_GUS_WAVE, 17, 100, 200);
  noteOff(DEVICE_GUS_WAVE, 17, 200, 255);
  programChange(DEVICE_GUS_WAVE, 18, 130);
  // The synthesizers receive channel, note and velocity as passed and mask them themselves.
  EXPECT_EQ(g_wave, (std::vector<WaveCall>{{'n', 17, 100, 200}, {'f', 17, 200, 0}, {'p', 18, 130, 0}}));

  programChange(DEVICE_FM, 3, 5);
  EXPECT_EQ(fmProgram[3], 1);
  EXPECT_TRUE(g_midi.empty());

  noteOn(DEVICE_SPEAKER, 0, 60, 100);
  EXPECT_EQ(speaker.writesTo(0x43), 1u);
  EXPECT_EQ(speaker.writesTo(0x42), 2u);
  noteOff(DEVICE_SPEAKER, 5, 99, 0); // any note silences the speaker
  EXPECT_EQ(speaker.latch[0x61] & 0x03, 0);
}

TEST_F(NoteInterfaceTest, PanicWithOnlyTheSpeakerMakes2048SpeakerNoteOffs) {
  for (int d = 1; d < DEVICE_COUNT; ++d) deviceAvailable[d] = 0;
  allNotesOff();
  EXPECT_EQ(speaker.writesTo(0x61), 2048u);
  EXPECT_TRUE(g_midi.empty());
  EXPECT_TRUE(fm.take().empty());
  EXPECT_EQ(noteDefaults.defaultDevice, DEVICE_SPEAKER);
  EXPECT_EQ(noteDefaults.defaultChannel, 15);
}

TEST_F(NoteInterfaceTest, PanicServesEveryAvailableDeviceInOrder) {
  deviceAvailable[DEVICE_SB_MIDI] = 0;
  deviceAvailable[DEVICE_GUS_WAVE] = 0;
  setNoteDefaults(DEVICE_SPEAKER, 0, 77);
  allNotesOff();

  EXPECT_EQ(speaker.writesTo(0x61), 2048u);
  for (OutputDevice d : {DEVICE_MPU401, DEVICE_GUS_MIDI}) {
    std::vector<MidiByte> expected;
    for (uint8_t channel = 0; channel < 16; ++channel)
      for (uint8_t note = 0; note < 128; ++note)
        for (uint8_t b : {static_cast<uint8_t>(0x80 | channel), note, uint8_t{0}}) expected.push_back({d, b});
    std::vector<MidiByte> got;
    for (const MidiByte& m : g_midi)
      if (m.device == d) got.push_back(m);
    EXPECT_EQ(got, expected);
  }
  EXPECT_EQ(g_midi.size(), 2u * 6144u);
  EXPECT_EQ(g_midi.front().device, DEVICE_MPU401); // ascending device order
  EXPECT_EQ(g_midi.back().device, DEVICE_GUS_MIDI);

  // A note-off for every note of every channel, then every chip channel keyed off once more.
  auto writes = fm.take();
  EXPECT_EQ(writes.size(), 2048u + FM_VOICES);
  for (const FmRegisterWrite& w : writes) {
    EXPECT_EQ(w.reg & 0xF0, 0xB0);
    EXPECT_EQ(w.value & 0x20, 0);
  }
  EXPECT_TRUE(g_wave.empty());
  EXPECT_EQ(noteDefaults.defaultDevice, DEVICE_FM);
  EXPECT_EQ(noteDefaults.defaultChannel, 15);
  EXPECT_EQ(noteDefaults.defaultVelocity, 77);
}

} // namespace
