// SPDX-License-Identifier: GPL-2.0-or-later
// A host command line from outside: the input's words (cut at NUL bytes) after argv[0]. Whatever
// they are, the parser answers, and a refused line gets a message.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "host/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = fuzzing::splitInput(data, size, '\0');
  std::vector<char*> argv;
  std::string program = "vantor";
  argv.push_back(program.data());
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  host::Options options;
  std::string error;
  if (!host::parseOptions(static_cast<int>(argv.size()) - 1, argv.data(), options, error)) {
    // The message quotes the word it refuses as given, a line break and all.
    const bool wordHasBreak = std::memchr(data, '\n', size) != nullptr;
    if (error.empty() || (!wordHasBreak && error.find('\n') != std::string::npos)) std::abort();
    return 0;
  }
  return 0;
}
