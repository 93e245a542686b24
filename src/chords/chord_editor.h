// SPDX-License-Identifier: GPL-2.0-or-later
// The chord editor: a modal window over the main screen in which the user names the group, adds,
// deletes and renames chords, sets each chord's notes, listens to a chord, and loads and saves
// CRD files. It works on the program's one chord library; every change takes effect at once.
#pragma once
#include "sound/note_interface.h"

// Runs until Exit, Esc or a request to close the program; leaves no chord sounding. Play sends
// its notes to the note interface's remembered device, channel and velocity, which the caller
// sets just before; `device` only tells whether notes play one by one (the PC speaker) or are held.
void openChordEditor(OutputDevice device);

// Redraws the group name, the selected chord's symbol, its eight note fields and their check boxes.
void refreshChordDetails();

// The Play button: on the speaker the selected chord's notes one after another, 300 ms each;
// elsewhere the chord held until the next press, which releases exactly the notes it started.
void playChordPreview();
// Releases a held chord, if any.
void stopChordPreview();
