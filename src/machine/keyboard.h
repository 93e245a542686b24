// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard, read through the BIOS one key at a time by polling.
#pragma once
#include <cstdint>

// Scan codes of the extended keys the widgets answer, as lastKeyScan has them when
// lastKeyExtended is set.
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PAGE_UP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PAGE_DOWN = 0x51;
constexpr uint8_t SCAN_DELETE = 0x53;

extern uint8_t lastKeyChar;
extern uint8_t lastKeyScan;
extern uint8_t lastKeyExtended;

extern const uint8_t LOWER_CASE_TABLE[256];

uint8_t keyAvailable();
void readKey();
void flushKeyboard();
uint8_t toLower(uint8_t c);
void toLowerString(char* s);
