// SPDX-License-Identifier: GPL-2.0-or-later
// INT 16h functions 00h / 10h (read), 01h / 11h (peek, ZF set when empty) and 02h (shift state).
#include "pc/bios/bios_keyboard.h"

#include <array>
#include <cstring>

#include "pc/bios/codepage437.h"
#include "pc/cpu/cpu.h"
#include "pc/pc.h"

namespace pc {

namespace {

// After this many empty polls in a row the program is idle: let the machine sleep or jump.
constexpr int IDLE_POLLS = 32;

struct Keyboard {
  std::array<KeyCode, KEY_BUFFER_KEYS> ring{};
  int head = 0;
  int count = 0;
  int emptyPolls = 0;
};

Keyboard g_keyboard;

// Scan codes of the US layout for the printable ASCII characters: unshifted and shifted rows.
struct CharKey {
  char plain, shifted;
  uint8_t scan;
};
const CharKey CHAR_KEYS[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};

struct NamedKey {
  const char* name;
  KeyCode code;
};
const NamedKey NAMED_KEYS[] = {
    {"Enter", {0x1C, 0x0D}},  {"Esc", {0x01, 0x1B}},    {"Tab", {0x0F, 0x09}},
    {"Backspace", {0x0E, 0x08}}, {"Space", {0x39, 0x20}}, {"Up", {0x48, 0}},
    {"Down", {0x50, 0}},      {"Left", {0x4B, 0}},      {"Right", {0x4D, 0}},
    {"Home", {0x47, 0}},      {"End", {0x4F, 0}},       {"PgUp", {0x49, 0}},
    {"PgDn", {0x51, 0}},      {"Insert", {0x52, 0}},    {"Delete", {0x53, 0}},
    {"F1", {0x3B, 0}},        {"F2", {0x3C, 0}},        {"F3", {0x3D, 0}},
    {"F4", {0x3E, 0}},        {"F5", {0x3F, 0}},        {"F6", {0x40, 0}},
    {"F7", {0x41, 0}},        {"F8", {0x42, 0}},        {"F9", {0x43, 0}},
    {"F10", {0x44, 0}},       {"F11", {0x85, 0}},       {"F12", {0x86, 0}},
};

KeyCode takeKey() {
  KeyCode k = g_keyboard.ring[g_keyboard.head];
  g_keyboard.head = (g_keyboard.head + 1) % KEY_BUFFER_KEYS;
  --g_keyboard.count;
  return k;
}

void keyboardService(Registers& r) {
  switch (r.ah()) {
  case 0x00:
  case 0x10: {
    // Waits with interrupts on, as the BIOS does, so the timer and the mouse go on.
    bool saved = interruptsEnabled();
    if (!saved) enableInterrupts();
    while (g_keyboard.count == 0) idleUntilNextEvent(), safePoint();
    if (!saved) disableInterrupts();
    KeyCode k = takeKey();
    r.ax = static_cast<uint16_t>(k.scan << 8 | k.character);
    g_keyboard.emptyPolls = 0;
    return;
  }
  case 0x01:
  case 0x11:
    if (g_keyboard.count == 0) {
      r.zero = true;
      if (++g_keyboard.emptyPolls >= IDLE_POLLS) {
        g_keyboard.emptyPolls = 0;
        idleUntilNextEvent();
      }
      return;
    }
    g_keyboard.emptyPolls = 0;
    r.zero = false;
    r.ax = static_cast<uint16_t>(g_keyboard.ring[g_keyboard.head].scan << 8 |
                                 g_keyboard.ring[g_keyboard.head].character);
    return;
  case 0x02: r.setAl(0); return;
  default: return;
  }
}

} // namespace

void keyboardInit() {
  g_keyboard = Keyboard{};
  registerBuiltin(BuiltinRoutine::BiosKeyboard, keyboardService);
  setVector(0x16, Vector{nullptr, BuiltinRoutine::BiosKeyboard});
}

bool pushKey(KeyCode key) {
  if (g_keyboard.count == KEY_BUFFER_KEYS) return false;
  g_keyboard.ring[(g_keyboard.head + g_keyboard.count) % KEY_BUFFER_KEYS] = key;
  ++g_keyboard.count;
  g_keyboard.emptyPolls = 0;
  requestAttention();
  return true;
}

int keysBuffered() { return g_keyboard.count; }
void clearKeyBuffer() {
  g_keyboard.head = 0;
  g_keyboard.count = 0;
}

bool keyCodeForCharacter(uint32_t cp, KeyCode& key) {
  for (const CharKey& k : CHAR_KEYS) {
    if (cp == static_cast<unsigned char>(k.plain) || cp == static_cast<unsigned char>(k.shifted)) {
      key = KeyCode{k.scan, static_cast<uint8_t>(cp)};
      return true;
    }
  }
  uint8_t c;
  if (cp >= 0x80 && unicodeToCp437(cp, c)) {
    // Not on the US layout: the character arrives with no scan code, as from Alt + keypad.
    key = KeyCode{0, c};
    return true;
  }
  return false;
}

bool keyCodeForName(const std::string& name, KeyCode& key) {
  for (const NamedKey& k : NAMED_KEYS) {
    if (name == k.name) {
      key = k.code;
      return true;
    }
  }
  size_t length;
  uint32_t cp = decodeUtf8(name, 0, length);
  if (length == 0 || length != name.size()) return false;
  return keyCodeForCharacter(cp, key);
}

} // namespace pc
