// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the UltraSound, bringing it into its working state and giving back what that took.
#pragma once
#include <cstdint>

// The card answers at the current gusPort: a byte written to card memory reads back.
bool probeGus();
// Tries 210h to 260h in turn; gusPort is left at the first that answers.
bool detectGus();
// The card's start-up: found again, reset, `voices` active, latches set, both interrupt lines
// hooked, MIDI interrupts on, line output on. A card that answers at no listed port is tried at the
// port ULTRASND named; false, with nothing installed, when it answers there neither.
bool gusInit(uint8_t voices);
// Every voice stopped, line output off, both interrupt vectors given back.
void gusShutdown();
// Whether `port` is one of the set-up card's MIDI and register ports (gusPort + 100h..107h), where
// another card's probe would only find the UltraSound: an MPU-401 probed at 340h reaches the
// MIDI port of a card at 240h and takes it for an MPU-401.
bool gusOwnsPort(uint16_t port);
// Fills the note interface's entries for the card's MIDI port and its wave-table synthesizer.
void registerGusDrivers();
