// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/pc.h"

void consolePrint(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  Registers r;
  r.ax = 0x4000;
  r.bx = 1; // standard output
  r.cx = static_cast<uint16_t>(std::strlen(text));
  r.pointer = text;
  callInterrupt(0x21, r);
}

void dosExit(unsigned char code) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  callInterrupt(0x21, r);
  // DOS does not come back from function 4Ch.
  __builtin_unreachable();
}

void fatalError(const char* message) {
  consolePrint("\n%s\n", message);
  dosExit(255);
}
