// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound's program half on the emulated card: the built samples uploaded as start-up does,
// the wave-table synthesizer judged by what it sounds like, the MIDI port by what leaves its cable,
// the upload by what lies in card memory, and shutdown by what it gives back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <initializer_list>
#include <unistd.h>
#include <utility>

#include "pc/sound/gus.h"

#include "../pc/dos_test_drive.h"
#include "audio_measure.h"
#include "machine/timer.h"
#include "pc/sound/midi_cable.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/detect_gus.h"
#include "sound/gus_card.h"
#include "sound/gus_midi_driver.h"
#include "sound/gus_samples.h"
#include "sound/note_interface.h"
#include "sound/wave_synth.h"

namespace {

using namespace testing_sound;
namespace fs = std::filesystem;

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Level in dB of the volume a note of `velocity` reaches: its ramp ends at the top eight bits of
// the 12-bit volume, and 256 steps of the card's logarithmic scale are a factor of two.
double velocityDb(int velocity) {
  int rampEnd = (VELOCITY_VOLUMES[velocity] * 3800 / 32768) >> 4;
  return 20 * std::log10(2.0) * (rampEnd << 4) / 256.0;
}

class GusSoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string data = VANTOR_BUILD_DATA_DIR;
    for (const char* name : {"PIANO.SND", "STRINGS.SND"}) fs::copy_file(data + "/" + name, drive / name);
    pc::buildMachine(testing_dos::configWithDriveC(drive.path()));
    savedPort = gusPort;
    savedSettings = ultrasnd;
    ultrasnd = UltrasndSettings{1, 1, 5, 11};
    previousWave = vectorOf(0x0D);
    previousMidi = vectorOf(0x73);
    installTimerService();
    ASSERT_TRUE(detectGus());
    ASSERT_TRUE(gusInit(16));
    waveVolumeScale = 3800;
    registerGusDrivers();
    std::memset(waveProgram, 0, sizeof waveProgram);
    waveNextVoice = 0;
    std::memset(deviceAvailable, 0, sizeof deviceAvailable);
    deviceAvailable[DEVICE_SPEAKER] = deviceAvailable[DEVICE_GUS_MIDI] = deviceAvailable[DEVICE_GUS_WAVE] = 1;
    pc::mixerCapture(true);
    pc::mixerTakeCaptured();
  }
  void TearDown() override {
    gusShutdown();
    registerSamples(nullptr, 0);
    deviceAvailable[DEVICE_GUS_MIDI] = deviceAvailable[DEVICE_GUS_WAVE] = 0;
    noteDrivers = NoteDrivers{};
    gusPort = savedPort;
    ultrasnd = savedSettings;
    pc::shutdownMachine();
  }
  uint8_t loadBoth() {
    uint8_t count = loadGusSamples(records, "c:\\piano.snd", "c:\\strings.snd", gusMemoryBytes());
    registerSamples(records, count);
    return count;
  }
  static Vector vectorOf(uint8_t number) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x3500 | number);
    callInterrupt(0x21, r);
    return r.vector;
  }
  std::vector<double> listen(double seconds) {
    delayMilliseconds(static_cast<uint32_t>(seconds * 1000));
    return toMono(pc::mixerTakeCaptured());
  }
  double rate() const { return pc::mixerRate_hz(); }
  uint8_t voiceControl(uint8_t voice) {
    gusSelectVoice(voice);
    return gusRead8(GUS_VOICE_CONTROL | GUS_READ);
  }

  testing_dos::TemporaryDirectory drive;
  SampleBuffer records[2] = {};
  uint16_t savedPort = 0;
  UltrasndSettings savedSettings{};
  Vector previousWave, previousMidi;
};

TEST_F(GusSoundTest, BothSamplesLoadAndEveryNoteSoundsAtItsPitchOnPianoAndStrings) {
  ASSERT_EQ(loadBoth(), 2);
  for (uint8_t program : {0, 1, 2, 3}) {
    programChange(DEVICE_GUS_WAVE, 0, program);
    for (int note : {48, 60, 67, 72}) {
      noteOn(DEVICE_GUS_WAVE, 0, static_cast<uint8_t>(note), 100);
      auto sound = listen(0.6);
      noteOff(DEVICE_GUS_WAVE, 0, static_cast<uint8_t>(note), 0);
      listen(1.0);
      Tone tone = fundamentalNear(slice(sound, rate(), 0.05, 0.6), rate(), noteHz(note));
      // The frequency control truncates to 1/1024 of a sample a frame: 0.34 % at note 48.
      EXPECT_NEAR(tone.frequency / noteHz(note), 1.0, 0.005) << "program " << int(program) << " note " << note;
      EXPECT_GT(rms(sound), 0.01) << "program " << int(program) << " note " << note;
    }
  }
}

TEST_F(GusSoundTest, PianoDecaysWhileTheStringsHoldAcrossTheirLoop) {
  ASSERT_EQ(loadBoth(), 2);
  auto levels = [&](uint8_t program, double seconds) {
    programChange(DEVICE_GUS_WAVE, 1, program);
    noteOn(DEVICE_GUS_WAVE, 1, 60, 127);
    auto sound = listen(seconds);
    noteOff(DEVICE_GUS_WAVE, 1, 60, 0);
    listen(1.5);
    return envelope(sound, rate(), 0.5);
  };
  auto piano = levels(0, 4.0);
  EXPECT_LT(piano[6], 0.3 * piano[1]);
  // The strings loop every 4.56 s after 1.97 s: 12 s hold the note through two loops.
  auto strings = levels(1, 12.0);
  for (size_t i = 2; i < strings.size(); ++i) EXPECT_GT(strings[i], 0.5 * strings[2]) << "at " << i * 0.5 << " s";
}

TEST_F(GusSoundTest, VelocityChangesLoudnessAlongTheCurve) {
  ASSERT_EQ(loadBoth(), 2);
  programChange(DEVICE_GUS_WAVE, 0, 1);
  auto levelAt = [&](uint8_t velocity) {
    noteOn(DEVICE_GUS_WAVE, 0, 60, velocity);
    auto sound = listen(1.2);
    noteOff(DEVICE_GUS_WAVE, 0, 60, 0);
    listen(1.5);
    return 20 * std::log10(rms(slice(sound, rate(), 0.8, 1.2)));
  };
  const double loudest = levelAt(127);
  for (uint8_t velocity : {100, 64, 20})
    EXPECT_NEAR(levelAt(velocity) - loudest, velocityDb(velocity) - velocityDb(127), 1.0) << "velocity " << int(velocity);
}

TEST_F(GusSoundTest, TheFifteenthOverlappingNoteTakesVoiceZeroAndCutsItsNote) {
  ASSERT_EQ(loadBoth(), 2);
  programChange(DEVICE_GUS_WAVE, 0, 1);
  for (int i = 0; i < 14; ++i) noteOn(DEVICE_GUS_WAVE, 0, static_cast<uint8_t>(48 + 2 * i), 60);
  auto before = listen(0.6);
  // A note no harmonic of the fourteen lands on.
  noteOn(DEVICE_GUS_WAVE, 0, 107, 60);
  auto after = listen(0.6);
  EXPECT_EQ(waveVoiceOf[0][107], 0);
  auto strength = [&](const std::vector<double>& x, int note) {
    return strongestNear(slice(x, rate(), 0.2, 0.6), rate(), noteHz(note), 0.01).amplitude;
  };
  EXPECT_LT(strength(after, 48), 0.2 * strength(before, 48)) << "voice 0's first note is gone";
  EXPECT_GT(strength(after, 107), 10 * strength(before, 107)) << "and the new one plays on it";
  EXPECT_GT(strength(after, 50), 0.5 * strength(before, 50)) << "voice 1 plays on";
  allNotesOff();
}

// The most the card is asked for: fourteen voices struck together at velocity 100 and a fifteenth
// taking voice 0, on either instrument; minor thirds from note 36 are the loudest such stack found.
TEST_F(GusSoundTest, FifteenOverlappingNotesPeakBelowOneDbUnderFullScale) {
  ASSERT_EQ(loadBoth(), 2);
  for (uint8_t program : {0, 1}) {
    programChange(DEVICE_GUS_WAVE, 0, program);
    for (int i = 0; i < 15; ++i) noteOn(DEVICE_GUS_WAVE, 0, static_cast<uint8_t>(36 + 3 * i), 100);
    delayMilliseconds(1500);
    const std::vector<int16_t> stereo = pc::mixerTakeCaptured();
    const double loudest = std::max(peak(channel(stereo, 0)), peak(channel(stereo, 1)));
    EXPECT_GT(loudest, 0.1) << "program " << int(program);
    EXPECT_LT(loudest, std::pow(10.0, -1.0 / 20)) << "program " << int(program);
    allNotesOff();
    listen(1.0);
  }
}

TEST_F(GusSoundTest, ANoteOffRampsDownAndTheRampInterruptStopsTheVoice) {
  ASSERT_EQ(loadBoth(), 2);
  programChange(DEVICE_GUS_WAVE, 3, 1);
  noteOn(DEVICE_GUS_WAVE, 3, 64, 100);
  auto held = listen(1.0);
  uint8_t voice = waveVoiceOf[3][64];
  EXPECT_EQ(voiceControl(voice) & 1, 0) << "playing";
  noteOff(DEVICE_GUS_WAVE, 3, 64, 0);
  auto released = listen(1.0);
  EXPECT_GT(rms(slice(released, rate(), 0.0, 0.02)), 0.1 * rms(slice(held, rate(), 0.5, 1.0))) << "a ramp, no cut";
  EXPECT_LT(peak(slice(released, rate(), 0.7, 1.0)), 0.001);
  EXPECT_EQ(voiceControl(voice) & 1, 1) << "stopped, not left running at the floor volume";
}

// An AT wires the bus's IRQ2 pin to the slave's line 9, and its BIOS passes line 9 on to vector
// 0Ah: a card set to IRQ 2 gets its DMA ends (the samples upload) and its ramp ends (the voice stops).
TEST_F(GusSoundTest, OnIrqTwoTheSamplesUploadAndANoteSoundsAndStops) {
  gusShutdown();
  ultrasnd.waveIrq = 2;
  ASSERT_TRUE(gusInit(16));
  registerGusDrivers();
  ASSERT_EQ(loadBoth(), 2);
  EXPECT_EQ(vectorOf(0x0A), Vector{gusInterrupt});
  programChange(DEVICE_GUS_WAVE, 0, 1);
  noteOn(DEVICE_GUS_WAVE, 0, 69, 100);
  auto held = listen(1.0);
  uint8_t voice = waveVoiceOf[0][69];
  noteOff(DEVICE_GUS_WAVE, 0, 69, 0);
  listen(1.0);
  EXPECT_NEAR(fundamentalNear(slice(held, rate(), 0.1, 1.0), rate(), 440.0).frequency, 440.0, 2.0);
  EXPECT_EQ(voiceControl(voice) & 1, 1) << "the ramp's interrupt stopped the voice";
}

TEST_F(GusSoundTest, WithoutThePianoTheStringsPlayOnEveryProgram) {
  fs::remove(drive / "PIANO.SND");
  ASSERT_EQ(loadBoth(), 1);
  for (uint8_t program : {0, 1}) {
    programChange(DEVICE_GUS_WAVE, 0, program);
    noteOn(DEVICE_GUS_WAVE, 0, 60, 100);
    auto sound = listen(2.5);
    noteOff(DEVICE_GUS_WAVE, 0, 60, 0);
    listen(1.0);
    // Sustained, as the strings are.
    EXPECT_GT(rms(slice(sound, rate(), 2.0, 2.5)), 0.5 * rms(slice(sound, rate(), 0.5, 1.0)))
        << "program " << int(program);
  }
}

TEST_F(GusSoundTest, ASampleThatDoesNotFitItsCardMemoryIsNotLoaded) {
  testing_dos::TemporaryDirectory& d = drive;
  d.write("PIANO.SND", std::string(129985, '\x11'));
  d.write("STRINGS.SND", std::string(1000, '\x22'));
  EXPECT_EQ(loadGusSamples(records, "c:\\piano.snd", "c:\\strings.snd", 131000), 1);
  EXPECT_EQ(loadGusSamples(records, "c:\\piano.snd", "c:\\strings.snd", 130999), 0);
  EXPECT_EQ(gusMemoryBytes(), 1024u * 1024u);
}

// The strings loop ends 143,884 bytes in; a shorter file must not send the card past its end.
TEST_F(GusSoundTest, AStringsFileShorterThanItsLoopPlaysOnceToItsEnd) {
  ASSERT_EQ(loadBoth(), 2);
  EXPECT_EQ(records[1].looping, 1);
  drive.write("STRINGS.SND", std::string(20000, '\x22'));
  ASSERT_EQ(loadBoth(), 2);
  EXPECT_EQ(records[1].looping, 0);
  EXPECT_EQ(records[1].byteLength, 20000u);
  programChange(DEVICE_GUS_WAVE, 0, 1);
  noteOn(DEVICE_GUS_WAVE, 0, 60, 100);
  listen(2.0);
  EXPECT_EQ(voiceControl(0) & 1, 1) << "the voice stopped at the sample's end";
}

// 100,000 bytes at physical address 2F000h go in three pieces that stop at the 64 KB pages of PC
// memory: 4,096 bytes to card address 16, 65,536 to 4112 and 30,368 to 69648.
TEST_F(GusSoundTest, AnUploadAcrossPagesOfPcMemoryArrivesWhole) {
  const FarPointer source{0x2F00, 0};
  uint8_t* bytes = farToHost(source);
  for (uint32_t i = 0; i < 100000; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  ASSERT_TRUE(gusUpload(source, 16, 100000, false, false));
  for (uint32_t i : {0u, 4095u, 4096u, 69631u, 69632u, 99999u}) {
    EXPECT_EQ(gusPeek(16 + i), bytes[i]) << "byte " << i;
  }
  int wrong = 0;
  for (uint32_t i = 0; i < 100000; i += 97) wrong += gusPeek(16 + i) != bytes[i];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(gusPeek(16 + 100000), 0) << "nothing beyond the block";
}

// Every channel the card can be set to, and 0, which its DMA latch cannot name; from every byte
// alignment of two paragraphs; to card addresses of both kinds a 16-bit channel tells apart; with
// a page edge of PC memory in the block, odd final pieces and 1-byte final pieces: every byte read
// back through the card's data port, with the top-bit flip the card makes, and the bytes either
// side left alone. Last, 100,000 bytes from 2F010h to card address 32, which once landed 16 bytes
// early from byte 4,064 on a 16-bit channel.
TEST_F(GusSoundTest, UploadsArriveWholeThroughEveryChannelFromEveryAlignment) {
  constexpr uint32_t EDGE = 0x40000; // a 64 KB (and 128 KB) page edge of PC memory
  struct Upload {
    uint32_t physical, card, length;
    bool sixteen, invert;
  };
  std::vector<Upload> uploads;
  for (uint32_t k = 0; k < 32; ++k) {
    const uint32_t physical = EDGE - 1000 + k, before = EDGE - physical;
    const uint32_t card = (k & 1) ? 0x8010 : 0x8020;
    for (uint32_t length : {before + 1, before + 1001, 3000u, 1u}) {
      uploads.push_back({physical, card, length, k % 3 == 2, k % 3 != 0});
    }
  }
  uploads.push_back({0x2F010, 32, 100000, false, false});
  uint32_t seed = 12345;
  for (uint8_t ch : {0, 1, 3, 5, 6, 7}) {
    ultrasnd.playbackDma = ultrasnd.recordDma = ch;
    gusSetLatches();
    for (const Upload& u : uploads) {
      const FarPointer source{static_cast<uint16_t>(u.physical >> 4), static_cast<uint16_t>(u.physical & 15)};
      uint8_t* bytes = farToHost(source);
      for (uint32_t i = 0; i < u.length; ++i) bytes[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
      gusPoke(u.card - 1, 0xA5);
      gusPoke(u.card + u.length, 0x5A);
      ASSERT_TRUE(gusUpload(source, u.card, u.length, u.sixteen, u.invert)) << "channel " << int(ch);
      uint32_t wrong = 0, first = 0;
      for (uint32_t i = 0; i < u.length; ++i) {
        const bool flipped = u.invert && (!u.sixteen || (i & 1));
        const uint8_t want = static_cast<uint8_t>(bytes[i] ^ (flipped ? 0x80 : 0));
        if (gusPeek(u.card + i) != want && wrong++ == 0) first = i;
      }
      EXPECT_EQ(wrong, 0u) << "channel " << int(ch) << " from " << std::hex << u.physical << " to " << u.card
                           << std::dec << ", " << u.length << " bytes: first wrong at " << first;
      EXPECT_EQ(gusPeek(u.card - 1), 0xA5) << "channel " << int(ch) << " from " << std::hex << u.physical;
      EXPECT_EQ(gusPeek(u.card + u.length), 0x5A) << "channel " << int(ch) << " from " << std::hex << u.physical
                                                  << std::dec << ", " << u.length << " bytes";
    }
  }
  EXPECT_EQ(dmaDone, 1);
}

// Every event the card can raise at once, the timers and wave interrupts the program never asks
// for among them: one dispatch answers them all and leaves the status at 0. (An unanswered bit
// would keep the handler going for ever; the alarm makes that a failure.)
TEST_F(GusSoundTest, TheDispatcherAnswersEveryEventTheCardRaises) {
  alarm(120);
  disableInterrupts();
  // Both timers at their shortest period, interrupts on, started.
  gusWrite8(0x46, 0xFF);
  gusWrite8(0x47, 0xFF);
  gusWrite8(GUS_TIMER_CONTROL, 0x0C);
  outPort8(gusPort + 0x008, 4);
  outPort8(gusPort + 0x009, 0x03);
  // Voices 2 and 3 play through 100 bytes once with the end interrupt; voice 4 ramps with its own.
  for (uint8_t voice : {2, 3}) {
    gusSelectVoice(voice);
    gusWriteAddress(GUS_LOOP_START, 0x1000);
    gusWriteAddress(GUS_LOOP_END, 0x1064);
    gusWriteAddressTwice(GUS_CURRENT_ADDRESS, 0x1000);
    gusWrite16(GUS_FREQUENCY, 1024);
    gusWriteTwice8(GUS_VOICE_CONTROL, 0x20);
  }
  gusSelectVoice(4);
  gusWrite8(GUS_RAMP_RATE, 0x3F);
  gusWrite8(GUS_RAMP_START, 0x10);
  gusWrite8(GUS_RAMP_END, 0x20);
  gusWrite16(GUS_CURRENT_VOLUME, 0x1000);
  gusWriteTwice8(GUS_RAMP_CONTROL, 0x20);
  // MIDI: the transmit interrupt on with nothing to send, and a byte received.
  outPort8(gusPort + GUS_MIDI_CONTROL, 0xA0);
  pc::gusMidiInput(0x90);
  // A 256-byte DMA transfer on channel 1 with its end interrupt.
  for (auto [port, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
           {0x0A, 5}, {0x0C, 0}, {0x02, 0x00}, {0x02, 0x00}, {0x83, 0x03}, {0x0B, 0x49}, {0x0C, 0}, {0x03, 0xFF},
           {0x03, 0x00}, {0x0A, 1}}) {
    outPort8(port, value);
  }
  gusWrite16(GUS_DMA_ADDRESS, 0x2000 >> 4);
  dmaDone = 0;
  gusWrite8(GUS_DMA_CONTROL, 0x21);
  pc::advanceTo(pc::machineTime() + 5 * pc::NS_PER_MS);
  EXPECT_EQ(inPort8(gusPort + GUS_IRQ_STATUS), 0xEF) << "every source pending";
  enableInterrupts();
  inPort8(gusPort + GUS_IRQ_STATUS);
  disableInterrupts();
  EXPECT_EQ(inPort8(gusPort + GUS_IRQ_STATUS) & ~0x0C, 0) << "only a timer that has fired again may be pending";
  EXPECT_EQ(dmaDone, 1);
  gusWrite8(GUS_TIMER_CONTROL, 0);
  EXPECT_EQ(inPort8(gusPort + GUS_IRQ_STATUS), 0);
  enableInterrupts();
  alarm(0);
}

struct CableLog {
  std::vector<uint8_t> bytes;
  std::vector<pc::TimeNs> times;
  static void sink(void* self, pc::MidiPort port, uint8_t byte, pc::TimeNs time_ns) {
    if (port != pc::MidiPort::Gus) return;
    static_cast<CableLog*>(self)->bytes.push_back(byte);
    static_cast<CableLog*>(self)->times.push_back(time_ns);
  }
};

TEST_F(GusSoundTest, MidiBytesLeaveTheCardsPortInOrderPacedByItsTransmitInterrupt) {
  CableLog cable;
  pc::midiCableAddSink(CableLog::sink, &cable);
  noteOn(DEVICE_GUS_MIDI, 2, 60, 100);
  programChange(DEVICE_GUS_MIDI, 2, 19);
  noteOff(DEVICE_GUS_MIDI, 2, 60, 0);
  EXPECT_EQ(cable.bytes, (std::vector<uint8_t>{0x92, 60, 100, 0xC2, 19, 0x82, 60, 0}));
  for (size_t i = 1; i < cable.times.size(); ++i) EXPECT_GE(cable.times[i] - cable.times[i - 1], pc::MIDI_BYTE_TIME_NS);

  // Panic: 2,048 note-offs on each of the card's two devices, three bytes each on the MIDI port.
  cable = CableLog{};
  deviceAvailable[DEVICE_GUS_WAVE] = 0;
  pc::TimeNs start = pc::machineTime();
  allNotesOff();
  pc::TimeNs took = pc::machineTime() - start;
  ASSERT_EQ(cable.bytes.size(), 6144u);
  for (size_t i = 0; i < 6144; i += 3) {
    EXPECT_EQ(cable.bytes[i], 0x80 | (i / 3 / 128)) << "byte " << i;
    EXPECT_EQ(cable.bytes[i + 1], (i / 3) % 128) << "byte " << i;
  }
  EXPECT_GT(took, 6143 * pc::MIDI_BYTE_TIME_NS);
  EXPECT_LT(took, 2.5 * pc::NS_PER_S);
  pc::midiCableRemoveSink(CableLog::sink, &cable);
}

TEST_F(GusSoundTest, ShutdownStopsEveryVoiceAndGivesBothVectorsBack) {
  ASSERT_EQ(loadBoth(), 2);
  programChange(DEVICE_GUS_WAVE, 0, 1);
  for (int i = 0; i < 14; ++i) noteOn(DEVICE_GUS_WAVE, 0, static_cast<uint8_t>(50 + i), 100);
  listen(0.3);
  EXPECT_EQ(vectorOf(0x0D), Vector{gusInterrupt});
  EXPECT_EQ(vectorOf(0x73), Vector{gusInterrupt});
  gusShutdown();
  auto after = listen(0.5);
  EXPECT_LT(peak(slice(after, rate(), 0.05, 0.5)), 0.001);
  for (uint8_t v = 0; v < 32; ++v) EXPECT_EQ(voiceControl(v) & 1, 1) << "voice " << int(v);
  EXPECT_EQ(vectorOf(0x0D), previousWave);
  EXPECT_EQ(vectorOf(0x73), previousMidi);
}

} // namespace
