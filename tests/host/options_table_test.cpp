// SPDX-License-Identifier: GPL-2.0-or-later
// The host options live in one table: --help prints it, and the README's table of host options
// names exactly its entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "e2e/run_vantor.h"
#include "host/options.h"

namespace {

// The options named in the first column of the README's "Host options" table.
std::set<std::string> readmeHostOptions() {
  const std::string readme = e2e::readFile(std::string(VANTOR_TEST_DIR) + "/../README.md");
  std::set<std::string> names;
  const size_t table = readme.find("\n## Host options");
  if (table == std::string::npos) return names;
  std::istringstream lines(readme.substr(table + 1));
  std::string line;
  std::getline(lines, line); // the heading
  bool inTable = false;
  const std::regex option("`(--[a-z-]+)");
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    const std::string cell = line.substr(0, line.find(" | ", 2));
    for (std::sregex_iterator m(cell.begin(), cell.end(), option), end; m != end; ++m) names.insert((*m)[1]);
  }
  return names;
}

TEST(OptionsTable, ReadmeAndHelpNameEveryHostOptionAndNothingElse) {
  const std::vector<std::string> names = host::hostOptionNames();
  const std::set<std::string> table(names.begin(), names.end());
  EXPECT_EQ(readmeHostOptions(), table);
  const std::string usage = host::usageText();
  for (const std::string& name : names) EXPECT_NE(usage.find("  " + name + " "), std::string::npos) << name;
}

} // namespace
