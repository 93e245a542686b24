// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/drives/drives.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "pc/dos/dos_names.h"
#include "pc/host_work.h"

namespace pc {

namespace {

// A path longer than this has no terminator DOS would look for; it is refused, not read on.
constexpr size_t PATH_SCAN_LIMIT = 128;

struct Drive {
  DriveState state = DriveState::Absent;
  std::string root;     // the host directory as configured
  int rootFd = -1;
  std::vector<std::string> directory;
};

struct Drives {
  std::array<Drive, DRIVE_LETTERS> drive;
  uint8_t current = 2;
};

Drives g_drives;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Where openat2 is missing (ENOSYS) or refused by a seccomp profile (EPERM): the path is walked
// one name at a time from the drive's root, each opened with O_NOFOLLOW, and a symbolic link met
// on the way is read and followed here, its names walked in turn. No link is ever followed by the
// kernel, so a link swapped in while the walk runs is met as a link and kept inside the drive.
constexpr int LINK_LIMIT = 40; // as the kernel's own

// Splits a relative path into its names, in order.
void pushNames(std::vector<std::string>& pending, const std::string& path) {
  std::vector<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  // `pending` is taken from the back: the first name goes last.
  pending.insert(pending.end(), names.rbegin(), names.rend());
}

// The target of the link `name` in `dirFd`; false (errno EINVAL) when it is no link.
bool readLink(int dirFd, const std::string& name, std::string& target) {
  char buffer[PATH_MAX];
  ssize_t n = readlinkat(dirFd, name.c_str(), buffer, sizeof buffer);
  if (n < 0) return false;
  if (static_cast<size_t>(n) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer, static_cast<size_t>(n));
  return true;
}

int walkContained(const Drive& d, const std::string& relative, int flags) {
  std::vector<int> chain; // the directories walked so far, the drive's root first
  auto fail = [&chain](int error) {
    for (int fd : chain) close(fd);
    errno = error;
    return -1;
  };
  int root = openat(d.rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return -1;
  chain.push_back(root);
  std::vector<std::string> pending;
  pushNames(pending, relative);
  int links = 0;
  // An empty path is the root itself, opened with the caller's flags.
  if (pending.empty()) pending.push_back(".");
  while (!pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (name == "." && !last) continue;
    if (name == "..") {
      if (chain.size() == 1) return fail(EXDEV); // as RESOLVE_BENEATH: no way above the root
      close(chain.back());
      chain.pop_back();
      if (last) pending.push_back(".");
      continue;
    }
    const int stepFlags = last ? (flags | O_NOFOLLOW | O_CLOEXEC) : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int fd = openat(chain.back(), name.c_str(), stepFlags);
    if (fd >= 0) {
      struct stat st;
      // O_PATH with O_NOFOLLOW opens a link itself; it is followed here like any other.
      bool isLink = (stepFlags & O_PATH) && fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
      if (!isLink) {
        if (last) {
          for (int c : chain) close(c);
          return fd;
        }
        chain.push_back(fd);
        continue;
      }
      close(fd);
    } else if (errno != ELOOP && errno != ENOTDIR) {
      return fail(errno);
    }
    const int openError = fd >= 0 ? 0 : errno;
    std::string target;
    if (!readLink(chain.back(), name, target)) return fail(errno == EINVAL && openError ? openError : errno);
    if (++links > LINK_LIMIT) return fail(ELOOP);
    if (!target.empty() && target[0] == '/') return fail(EXDEV); // as RESOLVE_BENEATH: absolute links leave
    pushNames(pending, target);
  }
  return fail(ENOENT);
}

bool isReadOnly(int dirFd, const std::string& name, const struct stat& st) {
  // The owner's write bit decides even for root, who could write anyway.
  if ((st.st_mode & S_IWUSR) == 0) return true;
  return faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0;
}

void setEntryFromStat(DirectoryEntry& e, const struct stat& st) {
  e.size_bytes = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX));
  e.modified_s = st.st_mtim.tv_sec;
}

// Fills `e` for the host entry `name` of the directory `relative`; false when DOS does not see it:
// no 8.3 name, neither file nor directory, or a symbolic link leading out of the drive.
bool describeEntry(uint8_t drive, int dirFd, const std::string& relative, const std::string& name,
                   DirectoryEntry& e) {
  if (!dosNameForHost(name, e.dosName)) return false;
  e.hostName = name;
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  e.symlink = S_ISLNK(st.st_mode);
  if (e.symlink) {
    int fd = openBeneath(drive, joinHostPath(relative, name), O_PATH);
    if (fd < 0) return false;
    bool ok = fstat(fd, &st) == 0;
    close(fd);
    if (!ok) return false;
  }
  if (S_ISDIR(st.st_mode)) {
    e.attributes = ATTRIBUTE_DIRECTORY;
    e.size_bytes = 0;
    e.modified_s = st.st_mtim.tv_sec;
    return true;
  }
  if (!S_ISREG(st.st_mode)) return false; // a pipe or device would hang or harm a reader
  e.attributes = ATTRIBUTE_ARCHIVE;
  if (isReadOnly(dirFd, name, st)) e.attributes |= ATTRIBUTE_READ_ONLY;
  setEntryFromStat(e, st);
  return true;
}

// The host names of a directory with their DOS names, in host name order.
struct NamedEntry {
  std::string dosName, hostName;
};
bool readNamesNow(uint8_t drive, const std::string& relative, int& dirFd, std::vector<NamedEntry>& names) {
  dirFd = openBeneath(drive, relative, O_RDONLY | O_DIRECTORY);
  if (dirFd < 0) return false;
  int scanFd = dup(dirFd);
  DIR* dir = scanFd < 0 ? nullptr : fdopendir(scanFd);
  if (!dir) {
    if (scanFd >= 0) close(scanFd);
    close(dirFd);
    return false;
  }
  while (const dirent* d = readdir(dir)) {
    NamedEntry n;
    n.hostName = d->d_name;
    if (n.hostName == "." || n.hostName == "..") continue;
    if (dosNameForHost(n.hostName, n.dosName)) names.push_back(std::move(n));
  }
  closedir(dir);
  std::sort(names.begin(), names.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.hostName < b.hostName; });
  return true;
}

// A large directory is read on a helper thread, so the sound goes on meanwhile.
bool readNames(uint8_t drive, const std::string& relative, int& dirFd, std::vector<NamedEntry>& names) {
  bool ok = false;
  runHostWork([&] { ok = readNamesNow(drive, relative, dirFd, names); });
  return ok;
}

} // namespace

void drivesShutdown() {
  for (Drive& d : g_drives.drive)
    if (d.rootFd >= 0) close(d.rootFd);
  g_drives = Drives{};
}

void drivesInit(const MachineConfig& config) {
  drivesShutdown();
  if (config.floppy) g_drives.drive[0].state = DriveState::NoMedium;
  for (const auto& [letter, directory] : config.drives) {
    uint8_t c = dosUpper(static_cast<uint8_t>(letter));
    if (c < 'A' || c > 'Z') continue;
    Drive& d = g_drives.drive[c - 'A'];
    d.root = directory;
    d.rootFd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d.rootFd >= 0) {
      d.state = DriveState::Ready;
    } else {
      // A mapped directory that is not there behaves as a drive without its disk.
      if (d.rootFd >= 0) close(d.rootFd);
      d.rootFd = -1;
      d.state = DriveState::NoMedium;
    }
  }
  g_drives.current = 0;
  if (g_drives.drive[2].state != DriveState::Absent) {
    g_drives.current = 2;
  } else {
    for (uint8_t i = 0; i < DRIVE_LETTERS; ++i) {
      if (g_drives.drive[i].state == DriveState::Ready) {
        g_drives.current = i;
        break;
      }
    }
  }
  // The program lives in C:\VANTOR, and DOS starts it there.
  std::string vantor;
  if (g_drives.current == 2 && driveState(2) == DriveState::Ready &&
      resolveDirectory(2, {"VANTOR"}, 1, vantor) == 0) {
    g_drives.drive[2].directory = {"VANTOR"};
  }
}

DriveState driveState(uint8_t drive) {
  return drive < DRIVE_LETTERS ? g_drives.drive[drive].state : DriveState::Absent;
}

uint8_t currentDrive() { return g_drives.current; }

void selectDrive(uint8_t drive) {
  if (driveState(drive) != DriveState::Absent) g_drives.current = drive;
}

uint8_t lastDrive() {
  uint8_t last = 5;
  for (uint8_t i = 0; i < DRIVE_LETTERS; ++i)
    if (g_drives.drive[i].state != DriveState::Absent) last = std::max<uint8_t>(last, i + 1);
  return last;
}

const std::vector<std::string>& currentDirectory(uint8_t drive) {
  static const std::vector<std::string> NONE;
  return drive < DRIVE_LETTERS ? g_drives.drive[drive].directory : NONE;
}

void setCurrentDirectory(uint8_t drive, std::vector<std::string> components) {
  if (drive < DRIVE_LETTERS) g_drives.drive[drive].directory = std::move(components);
}

std::string directoryText(const std::vector<std::string>& components) {
  std::string text;
  for (const std::string& c : components) {
    if (!text.empty()) text += '\\';
    text += c;
  }
  return text;
}

uint16_t parseDosPath(const char* path, bool lastIsPattern, DosPath& out) {
  if (!path) return 3;
  size_t length = 0;
  while (length < PATH_SCAN_LIMIT && path[length]) ++length;
  if (length == PATH_SCAN_LIMIT) return 3;
  std::string_view p(path, length);
  out = DosPath{};
  out.drive = currentDrive();
  if (p.size() >= 2 && p[1] == ':') {
    uint8_t letter = dosUpper(static_cast<uint8_t>(p[0]));
    if (letter < 'A' || letter > 'Z') return 3;
    out.drive = static_cast<uint8_t>(letter - 'A');
    p.remove_prefix(2);
  }
  if (p.empty() || !isSeparator(p[0])) out.components = currentDirectory(out.drive);

  std::vector<std::string_view> names;
  for (size_t at = 0; at <= p.size();) {
    size_t end = at;
    while (end < p.size() && !isSeparator(p[end])) ++end;
    if (end > at) names.push_back(p.substr(at, end - at));
    at = end + 1;
  }
  if (lastIsPattern && !p.empty() && isSeparator(p.back())) return 3;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string_view name = names[i];
    if (lastIsPattern && i + 1 == names.size()) {
      out.pattern = std::string(name);
      break;
    }
    if (name == ".") continue;
    if (name == "..") {
      if (!out.components.empty()) out.components.pop_back();
      continue;
    }
    std::string canonical;
    if (!canonicalDosName(name, canonical)) return 3;
    out.components.push_back(std::move(canonical));
  }
  return 0;
}

std::string joinHostPath(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

int openBeneath(uint8_t drive, const std::string& relative, int flags) {
  if (driveState(drive) != DriveState::Ready) {
    errno = ENOENT;
    return -1;
  }
  const Drive& d = g_drives.drive[drive];
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  long fd;
  do {
    fd = syscall(SYS_openat2, d.rootFd, path, &how, sizeof how);
  } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) return walkContained(d, relative, flags);
  return static_cast<int>(fd);
}

uint16_t resolveDirectory(uint8_t drive, const std::vector<std::string>& components, size_t count,
                          std::string& hostRelative) {
  hostRelative.clear();
  if (driveState(drive) != DriveState::Ready) return 3;
  for (size_t i = 0; i < count && i < components.size(); ++i) {
    DirectoryEntry e;
    if (!findEntry(drive, hostRelative, components[i], e) || !(e.attributes & ATTRIBUTE_DIRECTORY)) return 3;
    hostRelative = joinHostPath(hostRelative, e.hostName);
  }
  return 0;
}

bool listDirectory(uint8_t drive, const std::string& relative, std::vector<DirectoryEntry>& out) {
  out.clear();
  int dirFd;
  std::vector<NamedEntry> names;
  if (!readNames(drive, relative, dirFd, names)) return false;
  // Two host names with one DOS name: the first in host order is the one DOS sees.
  std::set<std::string> seen;
  for (const NamedEntry& n : names) {
    DirectoryEntry e;
    if (seen.count(n.dosName) || !describeEntry(drive, dirFd, relative, n.hostName, e)) continue;
    seen.insert(e.dosName);
    out.push_back(std::move(e));
  }
  close(dirFd);
  return true;
}

bool findEntry(uint8_t drive, const std::string& relative, const std::string& dosName, DirectoryEntry& out) {
  int dirFd;
  std::vector<NamedEntry> names;
  if (!readNames(drive, relative, dirFd, names)) return false;
  bool found = false;
  for (const NamedEntry& n : names) {
    if (n.dosName != dosName) continue;
    if ((found = describeEntry(drive, dirFd, relative, n.hostName, out))) break;
  }
  close(dirFd);
  return found;
}

bool driveSpace(uint8_t drive, uint64_t& total_bytes, uint64_t& free_bytes) {
  if (driveState(drive) != DriveState::Ready) return false;
  struct statvfs vfs;
  if (fstatvfs(g_drives.drive[drive].rootFd, &vfs) != 0) return false;
  total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

} // namespace pc
