// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/keyboard.h"

#include <array>

#include "pc/pc.h"

uint8_t lastKeyChar;
uint8_t lastKeyScan;
uint8_t lastKeyExtended;

namespace {

constexpr std::array<uint8_t, 256> buildLowerCaseTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<uint8_t>(c + 0x20);
  // The accented capitals of code page 437 to their small forms.
  constexpr uint8_t PAIRS[][2] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
                                  {0x92, 0x91}, {0x99, 0x94}, {0x9A, 0x81}, {0x9D, 0x9B},
                                  {0xA5, 0xA4}, {0xD5, 0xD8}, {0xED, 0x9B}};
  for (const auto& p : PAIRS) t[p[0]] = p[1];
  return t;
}

constexpr std::array<uint8_t, 256> TABLE = buildLowerCaseTable();

} // namespace

const uint8_t LOWER_CASE_TABLE[256] = {
#define ROW(i) TABLE[i], TABLE[i + 1], TABLE[i + 2], TABLE[i + 3], TABLE[i + 4], TABLE[i + 5], TABLE[i + 6], TABLE[i + 7]
#define ROW64(i) ROW(i), ROW(i + 8), ROW(i + 16), ROW(i + 24), ROW(i + 32), ROW(i + 40), ROW(i + 48), ROW(i + 56)
    ROW64(0), ROW64(64), ROW64(128), ROW64(192)
#undef ROW64
#undef ROW
};

uint8_t keyAvailable() {
  Registers r;
  r.ax = 0x0100;
  callInterrupt(0x16, r);
  return r.zero ? 0 : 1;
}

void readKey() {
  Registers r;
  r.ax = 0x0000;
  callInterrupt(0x16, r);
  lastKeyChar = r.al();
  lastKeyScan = r.ah();
  lastKeyExtended = r.al() == 0 ? 1 : 0;
}

void flushKeyboard() {
  Registers r;
  r.ax = 0x0C06;
  r.dx = 0x00FF;
  callInterrupt(0x21, r);
  lastKeyChar = 0;
  lastKeyScan = 0;
  lastKeyExtended = 0;
}

uint8_t toLower(uint8_t c) { return LOWER_CASE_TABLE[c]; }

void toLowerString(char* s) {
  for (; *s; ++s) *s = static_cast<char>(LOWER_CASE_TABLE[static_cast<uint8_t>(*s)]);
}
