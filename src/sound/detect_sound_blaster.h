// SPDX-License-Identifier: GPL-2.0-or-later
// The Sound Blaster's probe: a DSP that answers its reset at one of the card's four ports.
#pragma once

// True at the first of 220h, 240h, 260h, 280h where dspReset succeeds; sbPort keeps that port.
bool detectSoundBlaster();
