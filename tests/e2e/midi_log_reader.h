// SPDX-License-Identifier: GPL-2.0-or-later
// The --midi-log file read back: one entry per line "MICROSECONDS PORT HEX".
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"

namespace e2e {

struct LoggedByte {
  int64_t time_us;
  std::string port;
  int byte;
  bool operator==(const LoggedByte&) const = default;
};

// Every line of the log; a line that is not of the form gives an entry with byte -1.
inline std::vector<LoggedByte> readMidiLog(const std::string& path) {
  std::vector<LoggedByte> out;
  std::istringstream lines(readFile(path));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    LoggedByte b{-1, "", -1};
    std::string hex, rest;
    if (words >> b.time_us >> b.port >> hex && !(words >> rest) && hex.size() == 2 &&
        hex.find_first_not_of("0123456789ABCDEF") == std::string::npos)
      b.byte = std::stoi(hex, nullptr, 16);
    out.push_back(b);
  }
  return out;
}

// The bytes of one port, in order.
inline std::vector<int> bytesOf(const std::vector<LoggedByte>& log, const std::string& port) {
  std::vector<int> out;
  for (const LoggedByte& b : log)
    if (b.port == port) out.push_back(b.byte);
  return out;
}

} // namespace e2e
