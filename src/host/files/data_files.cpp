// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/files/data_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "host/files/file_sync.h"
#include "pc/sound/gus_voice.h"
#include "pc/cpu/memory.h"
#include "shell/data_file.h"
#include "sound/fm_driver.h"
#include "sound/gus_samples.h"

namespace fs = std::filesystem;

namespace host {

namespace {

constexpr const char* SETTINGS_NAME = "VANTOR.CFG";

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

// A file of the drive, opened without following it into a pipe that would block: -1 when it is
// no regular file or cannot be opened.
int openRegular(const fs::path& path, struct stat& st) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Up to `length` bytes of the file from `offset`; false on a read error.
bool readAt(int fd, uint8_t* to, size_t length, uint64_t offset, size_t& got) {
  got = 0;
  while (got < length) {
    ssize_t n = pread(fd, to + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Whether two open files of `length` bytes hold the same bytes, read a block at a time.
bool sameBytes(int a, int b, uint64_t length) {
  std::vector<uint8_t> x(65536), y(65536);
  for (uint64_t at = 0; at < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(x.size(), length - at)), gotX = 0, gotY = 0;
    if (!readAt(a, x.data(), want, at, gotX) || !readAt(b, y.data(), want, at, gotY) || gotX != want || gotY != want ||
        std::memcmp(x.data(), y.data(), want) != 0)
      return false;
    at += want;
  }
  return true;
}

// The bytes of a CRD past its library are never read; a file far larger is no library.
constexpr uint64_t CRD_LIMIT_BYTES = 65535;

// Whether the program can use the data file at `path` (`built` its built copy). Each kind is checked on its size
// first and then on the fewest bytes that tell: the font, cursors and icon and the samples are the
// built files' very bytes (the program's parameters belong to those samples); an SBI instrument
// has its signature; a chord library its header as the program's reader wants it. A kind without
// a check here is taken as usable.
bool programCanUse(const fs::path& path, const fs::path& built) {
  struct stat st;
  int fd = openRegular(path, st);
  if (fd < 0) return false;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const std::string ext = upper(path.extension().string());
  bool ok = true;
  if (ext == ".DAT" || ext == ".SND") {
    struct stat builtStat;
    int builtFd = openRegular(built, builtStat);
    ok = builtFd >= 0 && static_cast<uint64_t>(builtStat.st_size) == size && size > 0 &&
         (ext == ".DAT" ? size == DATA_BLOCK_SIZE : size <= sndRoomBytes(upper(path.filename().string()))) &&
         sameBytes(fd, builtFd, size);
    if (builtFd >= 0) close(builtFd);
  } else if (ext == ".SBI") {
    uint8_t signature[4];
    size_t got = 0;
    ok = size == SBI_SIZE && readAt(fd, signature, sizeof signature, 0, got) && got == sizeof signature &&
         std::memcmp(signature, "SBI\x1a", 4) == 0;
  } else if (ext == ".CRD") {
    uint8_t header[CRD_HEADER_SIZE];
    size_t got = 0;
    ok = size <= CRD_LIMIT_BYTES && readAt(fd, header, sizeof header, 0, got) && libraryFileAccepted(header, got);
  }
  close(fd);
  return ok;
}

// The settings are saved over VANTOR.CFG at every end; DOS writes only over a plain file.
bool settingsCannotBeSaved(const fs::path& vantorDir) {
  fs::path cfg = findFile(vantorDir, SETTINGS_NAME);
  struct stat st;
  return !cfg.empty() && (lstat(cfg.c_str(), &st) != 0 || !S_ISREG(st.st_mode));
}

// Moves a file the program cannot use out of DOS's sight (no 8.3 name) to NAME.bad, over an
// older NAME.bad file. False with the reason.
bool setAside(const fs::path& file, std::string& error) {
  fs::path bad = file;
  bad += ".bad";
  struct stat st;
  if (lstat(bad.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot keep " + file.string() + " as " + bad.string() + ": " + bad.string() + " is a directory";
    return false;
  }
  if (std::rename(file.c_str(), bad.c_str()) != 0) {
    error = "cannot keep " + file.string() + " as " + bad.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Copies `from` to `to` through a temporary name, on the disk before it takes the name, so an
// interrupted copy or a power loss never leaves half a file.
bool copyInto(const fs::path& from, const fs::path& to, std::string& error) {
  fs::path partial = to;
  partial += ".part";
  std::error_code ec;
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
  std::string why;
  if (!ec && !syncFile(partial.string(), why)) ec = std::make_error_code(std::errc::io_error);
  if (!ec) fs::rename(partial, to, ec);
  if (ec) {
    error = "cannot copy " + from.string() + " to " + to.string() + ": " + (why.empty() ? ec.message() : why);
    fs::remove(partial, ec);
    return false;
  }
  syncDirectoryOf(to.string());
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
  fs::path source = findDataDirectory();
  for (const std::string& name : builtNames(source)) {
    fs::path there = findFile(target, name);
    if (there.empty()) check.missing.push_back(name);
    else if (!programCanUse(there, source / name)) check.damaged.push_back(name);
  }
  check.settingsUnusable = settingsCannotBeSaved(target);
  return check;
}

bool installDataFiles(const std::string& driveC, bool repair, std::vector<std::string>& setAsideNames,
                      std::string& error) {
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
    if (!there.empty() && (!repair || programCanUse(there, source / name))) continue;
    if (!there.empty()) {
      if (!setAside(there, error)) return false;
      setAsideNames.push_back(there.filename().string());
    }
    if (!copyInto(source / name, there.empty() ? target / name : there, error)) return false;
  }
  // The program writes new settings at its end in place of ones it could not save over.
  if (repair && settingsCannotBeSaved(target)) {
    fs::path cfg = findFile(target, SETTINGS_NAME);
    if (!setAside(cfg, error)) return false;
    setAsideNames.push_back(cfg.filename().string());
  }
  return true;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

} // namespace host
