// SPDX-License-Identifier: GPL-2.0-or-later
// A real host directory as drive C: for one test case, on a fresh virtual-time PC, and the few
// DOS calls the tests make again and again.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace testing_dos {

namespace fs = std::filesystem;

// A directory of its own under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "vantor-dos-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TemporaryDirectory() {
    std::error_code ec;
    // Permissions a test took away must not stop the removal.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  fs::path operator/(const std::string& relative) const { return fs::path(path_) / relative; }

  void write(const std::string& relative, const std::string& bytes) const {
    fs::path p = *this / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    write(relative, std::string(bytes.begin(), bytes.end()));
  }
  // DOS matches names case-insensitively, so the host file a program wrote is looked up by its
  // name in lower case; a test failure when there is none.
  std::vector<uint8_t> readAnyCase(const std::string& lowerName) const {
    for (const auto& entry : fs::directory_iterator(path_)) {
      std::string found = entry.path().filename().string();
      for (char& c : found) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (found == lowerName) {
        std::ifstream in(entry.path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
      }
    }
    ADD_FAILURE() << lowerName << " was not written";
    return {};
  }
  void makeDirectory(const std::string& relative) const { fs::create_directories(*this / relative); }
  // The host names in the directory (the drive's root when none is given), sorted.
  std::vector<std::string> names(const std::string& relative = "") const {
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(*this / relative)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

private:
  std::string path_;
};

inline pc::MachineConfig configWithDriveC(const std::string& directory) {
  pc::MachineConfig config = testing_pc::virtualConfig();
  config.drives['C'] = directory;
  return config;
}

// Drive C: is the test's own directory, A: a floppy drive with no disk.
class DosTest : public ::testing::Test {
protected:
  void SetUp() override { pc::buildMachine(configWithDriveC(driveC.path())); }
  void TearDown() override { pc::shutdownMachine(); }

  TemporaryDirectory driveC;
};

inline Registers dos(uint16_t ax, void* pointer = nullptr, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.pointer = pointer;
  callInterrupt(0x21, r);
  return r;
}

inline Registers dosPath(uint16_t ax, const std::string& path, uint16_t cx = 0) {
  return dos(ax, const_cast<char*>(path.c_str()), 0, cx);
}

// The handle, or -(error) when DOS refused.
inline int openHandle(const std::string& path, uint8_t access) {
  Registers r = dosPath(static_cast<uint16_t>(0x3D00 | access), path);
  return r.carry ? -r.ax : r.ax;
}
inline int createHandle(const std::string& path, uint16_t attributes = 0) {
  Registers r = dosPath(0x3C00, path, attributes);
  return r.carry ? -r.ax : r.ax;
}
inline Registers writeHandle(int handle, const std::string& bytes) {
  return dos(0x4000, const_cast<char*>(bytes.data()), static_cast<uint16_t>(handle),
             static_cast<uint16_t>(bytes.size()));
}
inline std::string readHandle(int handle, uint16_t count) {
  std::string bytes(count, '\0');
  Registers r = dos(0x3F00, bytes.data(), static_cast<uint16_t>(handle), count);
  if (r.carry) return "<error>";
  bytes.resize(r.ax);
  return bytes;
}
inline Registers closeHandle(int handle) { return dos(0x3E00, nullptr, static_cast<uint16_t>(handle)); }

} // namespace testing_dos
