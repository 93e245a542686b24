// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <cstdlib>

#include "host/run.h"
#include "host/sdl/lost_display.h"

int main(int argc, char** argv) {
  int code = host::runHost(argc, argv);
  // After the display's connection broke, Xlib's lock may still be held by the window's thread
  // that met the break (left through the handler), and the GL library's cleanup at exit would
  // wait for it forever. Everything of the program's own has ended by now.
  if (host::displayLost()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
