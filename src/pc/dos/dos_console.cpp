// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos/dos_console.h"

#include <cstdio>
#include <string>

#include "pc/bios/bios_keyboard.h"
#include "pc/bios/codepage437.h"
#include "pc/pc.h"

namespace pc {

namespace {

// Function 09h stops at "$"; a string without one is not followed further than this.
constexpr size_t STRING_SCAN_LIMIT = 65535;

// Kept per stream, so a CR written to standard output is not completed by an LF on standard error.
struct ConsoleStream {
  bool pendingCr = false; // a CR held back to see whether LF follows
};

struct Console {
  ConsoleStream out, err;
  uint8_t pendingScan = 0; // the second byte of an extended key for functions 06h-08h
  bool hasPendingScan = false;
};

Console g_console;

// Appends one character as UTF-8. Bytes below 0x80 skip the table, so control codes keep their
// effect; 0xB0, U+2591, becomes E2 96 91.
void appendCharacter(std::string& text, uint8_t c) {
  uint32_t cp = c < 0x80 ? c : cp437ToUnicode(c);
  if (cp < 0x80) {
    text += static_cast<char>(cp);
  } else if (cp < 0x800) {
    text += static_cast<char>(0xC0 | (cp >> 6));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Peeks through INT 16h function 01h, which leaves the key in the buffer. It knows nothing of a
// held scan code, so callers test hasPendingScan first.
bool keyWaiting() {
  Registers k;
  k.ax = 0x0100;
  callInterrupt(0x16, k);
  return !k.zero;
}

// One character as the console functions return it: an extended key comes as 0, then its scan code.
uint8_t takeCharacter() {
  if (g_console.hasPendingScan) {
    g_console.hasPendingScan = false;
    return g_console.pendingScan;
  }
  // Function 00h waits for a key and removes it. F1 arrives as AX=3B00h: this call returns 0 and
  // the next returns 3Bh.
  Registers k;
  k.ax = 0x0000;
  callInterrupt(0x16, k);
  if (k.al() == 0) {
    g_console.pendingScan = k.ah();
    g_console.hasPendingScan = true;
  }
  return k.al();
}

void echo(uint8_t c) { consoleWrite(&c, 1, false); }

} // namespace

void consoleInit() { g_console = Console{}; }

// The held CR survives between calls, so CR and LF written separately still become one LF. A CR
// followed by anything else is emitted before that character; one at the very end stays held until
// the stream's next write.
void consoleWrite(const uint8_t* bytes, size_t count, bool toError) {
  ConsoleStream& stream = toError ? g_console.err : g_console.out;
  std::string text;
  text.reserve(count + 1);
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = bytes[i];
    if (stream.pendingCr) {
      stream.pendingCr = false;
      if (c != '\n') text += '\r';
    }
    if (c == '\r') {
      stream.pendingCr = true;
      continue;
    }
    appendCharacter(text, c);
  }
  FILE* to = toError ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), to);
  // Flushed on each call so that a prompt without a line end shows before the program waits for a
  // key.
  std::fflush(to);
}

void dosReadWithEcho(Registers& r) {
  uint8_t c = takeCharacter();
  if (c) echo(c);
  r.setAl(c);
}

void dosDisplayCharacter(Registers& r) {
  uint8_t c = r.dl();
  consoleWrite(&c, 1, false);
  r.setAl(c);
}

void dosDirectConsole(Registers& r) {
  if (r.dl() != 0xFF) {
    dosDisplayCharacter(r);
    return;
  }
  // Checked before takeCharacter, which would otherwise block; this function must return at once,
  // with the zero flag set when there is no key.
  if (!g_console.hasPendingScan && !keyWaiting()) {
    r.zero = true;
    r.setAl(0);
    return;
  }
  r.zero = false;
  r.setAl(takeCharacter());
}

void dosReadWithoutEcho(Registers& r) { r.setAl(takeCharacter()); }

void dosDisplayString(Registers& r) {
  const auto* s = static_cast<const uint8_t*>(r.pointer);
  if (!s) return;
  size_t length = 0;
  while (length < STRING_SCAN_LIMIT && s[length] != '$') ++length;
  consoleWrite(s, length, false);
  r.setAl('$');
}

void dosInputStatus(Registers& r) {
  // A held scan code has already left the BIOS buffer, so it must be counted separately.
  r.setAl(g_console.hasPendingScan || keyWaiting() ? 0xFF : 0x00);
}

void dosFlushAndRead(Registers& r) {
  clearKeyBuffer();
  // Dropped with the buffer, or the read below would return the second half of a key typed before
  // the flush.
  g_console.hasPendingScan = false;
  switch (r.al()) {
  case 0x01: dosReadWithEcho(r); return;
  case 0x06: dosDirectConsole(r); return;
  case 0x07:
  case 0x08: dosReadWithoutEcho(r); return;
  default: r.setAl(0); return;
  }
}

} // namespace pc
