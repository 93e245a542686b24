// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/data_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "chords/crd_file.h"
#include "host/file_sync.h"
#include "pc/gus_voice.h"
#include "pc/memory.h"
#include "shell/data_file.h"
#include "sound/fm_driver.h"
#include "sound/gus_samples.h"

namespace fs = std::filesystem;

namespace host {

namespace {

std::string executableDirectory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

bool hasDataFiles(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "VANTOR.DAT", ec);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// DOS finds a file whatever the case of its host name; so does the check.
fs::path findFile(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return dir / name;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (upper(entry.path().filename().string()) == name) return entry.path();
  return {};
}

// The shipped files' names, as built.
std::vector<std::string> builtNames(const fs::path& source) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(source, ec))
    if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The most bytes start-up can take of an SND file: the sample's room in card memory (the piano's
// below the strings, the strings' above them on the emulated card), and the largest DOS block a
// PC of the most conventional memory has left beside VANTOR.DAT, which start-up reads first.
uint32_t sndRoomBytes(const std::string& name) {
  const uint32_t freeParagraphs = 640 * 64 - pc::FIRST_FREE_SEGMENT - (DATA_BLOCK_SIZE / 16 + 1);
  const uint32_t dosBlockBytes = freeParagraphs * 16 - 1; // dosAllocate takes size / 16 + 1 paragraphs
  const uint32_t cardRoom =
      name == "PIANO.SND" ? STRINGS_CARD_ADDRESS - PIANO_CARD_ADDRESS : pc::GUS_MEMORY_BYTES - STRINGS_CARD_ADDRESS;
  return std::min(cardRoom, dosBlockBytes);
}

// The rules the program's readers apply; a kind of file without a reader here is taken as usable.
bool programCanUse(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return false;
  std::string ext = upper(path.extension().string());
  if (ext == ".DAT") return bytes.size() == DATA_BLOCK_SIZE;
  if (ext == ".SBI") return bytes.size() == SBI_SIZE;
  // Raw samples with no header: start-up skips an empty one and one longer than its room.
  if (ext == ".SND") return !bytes.empty() && bytes.size() <= sndRoomBytes(upper(path.filename().string()));
  if (ext == ".CRD") return libraryFileAccepted(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

} // namespace

std::string findDataDirectory() {
  fs::path exe = executableDirectory();
  for (const fs::path& candidate :
       {exe / "data", exe / ".." / "share" / "vantor", fs::path(VANTOR_INSTALL_DATA_DIR), fs::path(VANTOR_BUILD_DATA_DIR)}) {
    if (hasDataFiles(candidate)) return candidate.lexically_normal().string();
  }
  return (exe / "data").string();
}

std::string defaultDriveC() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".local" / "share";
  }
  return (base / "vantor" / "drive_c").string();
}

DataFileCheck checkDataFiles(const std::string& driveC) {
  DataFileCheck check;
  fs::path target = fs::path(driveC) / "VANTOR";
  for (const std::string& name : builtNames(findDataDirectory())) {
    fs::path there = findFile(target, name);
    if (there.empty()) check.missing.push_back(name);
    else if (!programCanUse(there)) check.damaged.push_back(name);
  }
  return check;
}

bool installDataFiles(const std::string& driveC, bool repair, std::string& error) {
  std::error_code ec;
  fs::path target = fs::path(driveC) / "VANTOR";
  fs::create_directories(target, ec);
  if (ec) {
    error = "cannot create " + target.string() + ": " + ec.message();
    return false;
  }
  fs::path source = findDataDirectory();
  for (const std::string& name : builtNames(source)) {
    fs::path there = findFile(target, name);
    if (!there.empty() && (!repair || programCanUse(there))) continue;
    fs::path to = there.empty() ? target / name : there;
    // Through a temporary name, so an interrupted copy never leaves half a file.
    fs::path partial = to;
    partial += ".part";
    fs::copy_file(source / name, partial, fs::copy_options::overwrite_existing, ec);
    std::string why;
    if (!ec && !syncFile(partial.string(), why)) ec = std::make_error_code(std::errc::io_error);
    if (!ec) fs::rename(partial, to, ec);
    if (ec) {
      error = "cannot copy " + (source / name).string() + " to " + to.string() + ": " + (why.empty() ? ec.message() : why);
      fs::remove(partial, ec);
      return false;
    }
    syncDirectoryOf(to.string());
  }
  return true;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

} // namespace host
