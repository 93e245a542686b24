// SPDX-License-Identifier: GPL-2.0-or-later
// The host options and the script's commands live in one table each: --help prints them, and the
// README's tables name exactly their entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "e2e/run_vantor.h"
#include "host/options.h"
#include "host/script.h"

namespace {

// What the first column of the README's table under `heading` names: each backquoted item's
// first word that matches `name`.
std::set<std::string> readmeTableNames(const std::string& heading, const std::string& name) {
  const std::string readme = e2e::readFile(std::string(VANTOR_TEST_DIR) + "/../README.md");
  std::set<std::string> names;
  const size_t table = readme.find("\n" + heading + "\n");
  if (table == std::string::npos) return names;
  std::istringstream lines(readme.substr(table + 1));
  std::string line;
  std::getline(lines, line); // the heading
  bool inTable = false;
  const std::regex option("`(" + name + ")");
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
  EXPECT_EQ(readmeTableNames("## Host options", "--[a-z-]+"), table);
  const std::string usage = host::usageText();
  for (const std::string& name : names) EXPECT_NE(usage.find("  " + name + " "), std::string::npos) << name;
}

TEST(OptionsTable, ReadmeAndHelpNameEveryScriptCommandAndNothingElse) {
  const std::vector<std::string> names = host::scriptCommandNames();
  const std::set<std::string> table(names.begin(), names.end());
  EXPECT_EQ(readmeTableNames("### Script files", "[a-z][a-z-]*"), table);
  const std::string usage = host::usageText();
  for (const std::string& name : names) EXPECT_NE(usage.find("\n  " + name), std::string::npos) << name;
}

} // namespace
