// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker driver on the emulated 8254 and speaker, judged by what it sounds like.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio_measure.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "sound/note_interface.h"
#include "test_machine.h"

namespace {

using namespace testing_sound;

class SpeakerSoundTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    noteDefaults = NoteDefaults{DEVICE_SPEAKER, 0, 100};
    pc::mixerCapture(true);
    pc::mixerTakeCaptured();
  }
  std::vector<double> listen(double seconds) {
    delayMilliseconds(static_cast<uint32_t>(seconds * 1000));
    return toMono(pc::mixerTakeCaptured());
  }
};

TEST_F(SpeakerSoundTest, NotesSoundAtTheirPitch) {
  const struct {
    uint8_t note;
    double hz;
  } notes[] = {{60, 261.626}, {69, 440.0}};
  for (const auto& n : notes) {
    noteOn(DEVICE_SPEAKER, 0, n.note, 100);
    auto sound = listen(1.0);
    Tone tone = strongestNear(sound, pc::mixerRate_hz(), n.hz);
    EXPECT_NEAR(tone.frequency / n.hz, 1.0, 0.003) << "note " << int(n.note);
    EXPECT_GT(tone.amplitude, 0.5 * rms(sound)) << "note " << int(n.note); // a square wave's fundamental
  }
}

TEST_F(SpeakerSoundTest, NoteOffSilencesAndSilenceIsSilent) {
  EXPECT_EQ(peak(listen(0.2)), 0.0);
  noteOn(DEVICE_SPEAKER, 0, 72, 100);
  EXPECT_GT(rms(listen(0.2)), 0.01);
  noteOff(DEVICE_SPEAKER, 0, 40, 0); // any note-off silences the speaker
  auto after = listen(0.3);
  EXPECT_EQ(peak(slice(after, pc::mixerRate_hz(), 0.05, 0.3)), 0.0);
}

} // namespace
