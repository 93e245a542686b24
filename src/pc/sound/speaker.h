// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: the square wave of 8254 channel 2 as port 61h bits 0 and 1 let it through,
// rendered band-limited into the mixer, with short fades so that switching it never clicks.
#pragma once

namespace pc {

// Peak level of the speaker's square wave in the mix (the mixer's full scale is 1.0): a square
// wave is loud for its peak, and at this level it sounds as loud as the cards' notes (about
// -31.5 dB(A), bench/measure_levels.py).
constexpr float SPEAKER_LEVEL = 0.041f;
// How long the tone takes to come up when the speaker opens and to die away when it closes.
constexpr double SPEAKER_ATTACK_MS = 2.0;
constexpr double SPEAKER_RELEASE_MS = 5.0;

// Called from buildMachine after the mixer and the 8254 are in place.
void speakerInit();

} // namespace pc
