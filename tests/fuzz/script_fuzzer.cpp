// SPDX-License-Identifier: GPL-2.0-or-later
// A script file from outside: parsed, and every command it accepts is one the runner can carry out.
#include <cstdlib>
#include <string>

#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  host::Script script;
  std::string error;
  if (!host::parseScript(text, "fuzz.txt", script, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  for (const host::ScriptCommand& command : script.commands) {
    if (command.wait_ns < 0) std::abort();
    if (command.button < 0 || command.button > 2) std::abort();
  }
  return 0;
}
