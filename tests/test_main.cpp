// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' entry point: every test process gets a home and XDG folders of its own, removed when it
// ends, so nothing a test starts (the program, Chromium, a window manager) reads or writes the
// user's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string makeTemporaryHome() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vantor-home-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("vantor_tests: mkdtemp");
    std::exit(1);
  }
  return pattern;
}

} // namespace

int main(int argc, char** argv) {
  const std::string home = makeTemporaryHome();
  setenv("HOME", home.c_str(), 1);
  const std::pair<const char*, const char*> folders[] = {
      {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CONFIG_HOME", "/.config"},
      {"XDG_CACHE_HOME", "/.cache"},      {"XDG_STATE_HOME", "/.local/state"}};
  for (const auto& [name, below] : folders) setenv(name, (home + below).c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
