// SPDX-License-Identifier: GPL-2.0-or-later
// The editor's Play button: the selected chord on the C of octave 5, through the note interface
// with its remembered device, channel and velocity.
#include <cstdint>

#include "chords/chord_editor.h"
#include "chords/chord_library.h"
#include "pc/pc.h"

namespace {

constexpr uint8_t PREVIEW_ROOT = 60;
constexpr uint32_t SPEAKER_NOTE_MS = 300;

// The notes a held chord started: Stop releases these, whatever is selected by then.
struct HeldChord {
  uint8_t notes[CHORD_NOTE_SLOTS];
  uint8_t count;
};
HeldChord held;

const Chord& selectedChord() { return chordLibrary.chords[chordEditor.selectedChord % MAX_CHORDS]; }

uint8_t previewNote(uint8_t offset) { return static_cast<uint8_t>(PREVIEW_ROOT + offset); }

} // namespace

void stopChordPreview() {
  for (uint8_t i = 0; i < held.count; ++i) noteOff(USE_DEFAULT, USE_DEFAULT, held.notes[i], USE_DEFAULT);
  held.count = 0;
  chordEditor.chordSounding = 0;
}

void playChordPreview() {
  const Chord& chord = selectedChord();
  const uint8_t count = chord.noteCount > CHORD_NOTE_SLOTS ? CHORD_NOTE_SLOTS : chord.noteCount;
  if (chordEditor.previewDevice == DEVICE_SPEAKER && chordEditor.chordSounding == 0) {
    // The speaker plays one tone at a time, so a chord can only be heard broken.
    for (uint8_t i = 0; i < count; ++i) {
      noteOn(USE_DEFAULT, USE_DEFAULT, previewNote(chord.notes[i]), USE_DEFAULT);
      delayMilliseconds(SPEAKER_NOTE_MS);
      noteOff(USE_DEFAULT, USE_DEFAULT, previewNote(chord.notes[i]), USE_DEFAULT);
    }
    return;
  }
  if (chordEditor.chordSounding) {
    stopChordPreview();
    return;
  }
  held.count = 0;
  for (uint8_t i = 0; i < count; ++i) {
    held.notes[held.count++] = previewNote(chord.notes[i]);
    noteOn(USE_DEFAULT, USE_DEFAULT, previewNote(chord.notes[i]), USE_DEFAULT);
  }
  chordEditor.chordSounding = 1;
}
