// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/chord_type_ahead.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "machine/keyboard.h"
#include "machine/timer.h"
#include "ui/text_edit.h"

namespace {

// A pause of a second starts a new prefix.
constexpr uint16_t TYPE_AHEAD_TICKS = 18;
volatile bool g_expired;

void expire(uint16_t) { g_expired = true; }

bool startsWith(const char* symbol, const char* typed, bool anyCase) {
  for (size_t i = 0; typed[i]; ++i) {
    if (i >= CHORD_SYMBOL_SIZE - 1 || !symbol[i]) return false;
    char a = symbol[i], b = typed[i];
    if (anyCase ? std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)) : a != b)
      return false;
  }
  return true;
}

} // namespace

int typeAheadMatch(const ChordLibrary& library, uint8_t count, const char* typed) {
  if (!typed[0]) return -1;
  for (bool anyCase : {false, true})
    for (uint8_t i = 0; i < count; ++i)
      if (startsWith(library.chords[i].symbol, typed, anyCase)) return i;
  return -1;
}

void startTypeAhead(ChordTypeAhead& ahead) {
  ahead.typed[0] = 0;
  g_expired = false;
}

bool typeAheadKey(ChordTypeAhead& ahead, ListBox& list, const ChordLibrary& library, uint8_t count) {
  if (lastKeyExtended) return false;
  uint8_t c = lastKeyChar;
  if (g_expired) {
    ahead.typed[0] = 0;
    g_expired = false;
  }
  size_t length = std::strlen(ahead.typed);
  char tried[CHORD_SYMBOL_SIZE];
  std::memcpy(tried, ahead.typed, sizeof tried);
  if (c == KEY_BACKSPACE) {
    if (length == 0) return true;
    tried[length - 1] = 0;
  } else if (c > ' ' && c < 0x7F && length + 1 < CHORD_SYMBOL_SIZE) {
    tried[length] = static_cast<char>(c);
    tried[length + 1] = 0;
  } else {
    return false;
  }
  removeTimer(expire);
  addTimer(expire, 0, TYPE_AHEAD_TICKS, 1);
  int entry = typeAheadMatch(library, count, tried);
  // A character that leads nowhere is dropped; what was typed before still stands.
  if (entry < 0 && tried[0]) return true;
  std::memcpy(ahead.typed, tried, sizeof tried);
  if (entry >= 0 && entry != list.selected) setListSelection(list, static_cast<uint16_t>(entry));
  return true;
}

void endTypeAhead() { removeTimer(expire); }
