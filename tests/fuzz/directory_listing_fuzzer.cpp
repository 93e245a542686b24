// SPDX-License-Identifier: GPL-2.0-or-later
// The Load dialog's listing of a hostile host directory: the input's lines are the entries made
// in it, each led by one byte that says what it is (a file, a directory, a link out of the drive,
// a link to itself, a dangling link), then the directory listed as the dialog lists it.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/directory_listing.h"
#include "files/paths.h"
#include "fuzz/fuzz_machine.h"

namespace {

void makeEntry(const std::string& directory, const std::string& line) {
  if (line.size() < 2) return;
  std::string name = line.substr(1);
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
      name == "..")
    return;
  const std::string path = directory + "/" + name;
  switch (line[0] % 5) {
  case 0: std::ofstream(path) << "x"; break;
  case 1: mkdir(path.c_str(), 0755); break;
  case 2: (void)symlink("/", path.c_str()); break;
  case 3: (void)symlink(path.c_str(), path.c_str()); break;
  default: (void)symlink("/nonexistent/vantor", path.c_str()); break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::startMachine();
  const std::string directory = fuzzing::driveDirectory() + "/hostile";
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  std::filesystem::create_directory(directory);
  for (const std::string& line : fuzzing::splitInput(data, size, '\n')) makeEntry(directory, line);

  static DirectoryListing listing;
  for (const bool filterOn : {true, false}) {
    char path[PATH_BUFFER] = "C:\\HOSTILE";
    if (!buildDirectoryListing(listing, path, "CRD", filterOn, size % 3)) std::abort();
    if (listing.entryCount != listing.directoryCount + listing.fileCount + listing.driveCount ||
        listing.entryCount > LISTING_ENTRIES || listing.directoryCount + listing.fileCount > LISTING_ENTRY_LIMIT)
      std::abort();
    for (int i = 0; i < listing.entryCount; ++i)
      if (std::memchr(listing.entries[i].name, 0, ENTRY_NAME_SIZE) == nullptr) std::abort();
    if (std::memchr(path, 0, PATH_BUFFER) == nullptr) std::abort();
  }
  return 0;
}
