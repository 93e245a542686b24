// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/pc.h"

namespace {

void writeHandle(uint16_t handle, const char* format, va_list args) {
  char text[256];
  int length = std::vsnprintf(text, sizeof text, format, args);
  if (length <= 0) return;
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<uint16_t>(std::strlen(text));
  r.pointer = text;
  callInterrupt(0x21, r);
}

} // namespace

void consolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeHandle(1, format, args); // standard output
  va_end(args);
}

void consoleError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeHandle(2, format, args); // standard error
  va_end(args);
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
