// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard BIOS (INT 16h) and its type-ahead buffer, which the host fills.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

constexpr int KEY_BUFFER_KEYS = 15; // the BIOS ring of 16 words holds one less

struct KeyCode {
  uint8_t scan = 0;
  uint8_t character = 0; // 0 for extended keys (cursor, function keys)
};

void keyboardInit();

// A key stroke into the buffer, as the keyboard interrupt puts it there; false when full (the
// BIOS beeps and drops it).
bool pushKey(KeyCode key);
int keysBuffered();
void clearKeyBuffer();

// The codes of a US keyboard: a key name of the script language (`Enter`, `F1`, `Left` ...) or
// one character as typed, given as UTF-8 (`a`, `A`, `%`, `ä`). False for a name we do not know.
bool keyCodeForName(const std::string& name, KeyCode& key);
bool keyCodeForCharacter(uint32_t codepoint, KeyCode& key);

} // namespace pc
