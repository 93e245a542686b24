// SPDX-License-Identifier: GPL-2.0-or-later
// The folders' rules on what they may include: the program sees the PC only through pc/pc.h and
// pc/registers.h and never the host; the PC includes neither the program nor the host, and each of
// its subsystems only the ones below it that its README names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> PROGRAM = {"shell", "sound", "training", "chords", "ui", "graphics", "machine", "files"};
const std::vector<std::string> PC_TOP = {"pc/pc.h", "pc/registers.h", "pc/host_link.h", "pc/host_work.h", "pc/machine.h"};

bool startsWithAny(const std::string& s, const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes)
    if (s.rfind(p, 0) == 0) return true;
  return false;
}

// What a file in `folder` (relative to src/) may include of src/.
bool allowed(const std::string& folder, const std::string& include) {
  if (startsWithAny(folder, {"host"})) return true;
  for (const std::string& p : PROGRAM)
    if (folder == p || folder.rfind(p + "/", 0) == 0) {
      std::vector<std::string> program;
      for (const std::string& q : PROGRAM) program.push_back(q + "/");
      return startsWithAny(include, program) || include == "pc/pc.h" || include == "pc/registers.h";
    }
  static const std::map<std::string, std::vector<std::string>> PC = {
      {"pc", {"pc/"}},
      {"pc/cpu", {"pc/cpu/", "pc/pc.h", "pc/registers.h", "pc/host_link.h"}},
      {"pc/bios", {"pc/bios/", "pc/cpu/", "pc/vga/"}},
      {"pc/dos", {"pc/dos/", "pc/drives/", "pc/bios/", "pc/cpu/"}},
      {"pc/drives", {"pc/drives/", "pc/dos/"}},
      {"pc/vga", {"pc/vga/", "pc/bios/", "pc/cpu/"}},
      {"pc/sound", {"pc/sound/", "pc/cpu/"}},
  };
  auto rule = PC.find(folder);
  if (rule == PC.end()) return false;
  std::vector<std::string> may = rule->second;
  if (folder != "pc/cpu" && folder != "pc/sound") may.insert(may.end(), PC_TOP.begin(), PC_TOP.end());
  return startsWithAny(include, may);
}

TEST(IncludeRules, EveryFolderIncludesOnlyWhatItsReadmeAllows) {
  const fs::path src = fs::path(VANTOR_TEST_DIR) / ".." / "src";
  const std::regex quoted("^\\s*#\\s*include\\s+\"([^\"]+)\"");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    ++files;
    const std::string folder = fs::relative(entry.path().parent_path(), src).generic_string();
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, quoted)) continue;
      const std::string include = m[1];
      // A header beside the file, named without its folder.
      if (include.find('/') == std::string::npos) continue;
      EXPECT_TRUE(allowed(folder, include)) << fs::relative(entry.path(), src).generic_string() << " includes " << include;
    }
  }
  EXPECT_GT(files, 100) << "the sources were not found at " << src;
}

} // namespace
