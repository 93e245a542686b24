// SPDX-License-Identifier: GPL-2.0-or-later
// The journal on a test's drive C:, its exercise lines split at their tabs.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"

namespace e2e {

inline std::vector<std::vector<std::string>> journalLines(const TempDrive& drive) {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(readFile(drive.vantorDir() + "/JOURNAL.TXT"));
  std::string line;
  std::getline(lines, line); // the header
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    out.push_back(fields);
  }
  return out;
}

} // namespace e2e
