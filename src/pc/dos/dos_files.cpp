// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos/dos_files.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "pc/dos/dos_console.h"
#include "pc/dos/dos_critical_error.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_names.h"
#include "pc/drives/drives.h"
#include "pc/host_work.h"

namespace pc {

namespace {

// DOS gives a program 20 handles, the first five taken by its standard devices.
constexpr int HANDLE_COUNT = 20;
constexpr int FIRST_FILE_HANDLE = 5;
constexpr uint16_t HANDLE_STDIN = 0, HANDLE_STDOUT = 1, HANDLE_STDERR = 2;

enum Access : uint8_t { ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2 };

struct OpenFile {
  bool inUse = false;
  uint8_t access = ACCESS_READ;
  int fd = -1; // the file itself when reading or appending, else its replacement under the temporary name
  uint32_t position = 0;
  // Opened for writing, and written only at its end so far: the new bytes wait here and go onto
  // the end of the file in one write when it is closed, so the cost is theirs alone. A write
  // anywhere else turns the handle into a replacement of the whole file.
  bool appending = false;
  uint32_t originalSize = 0;
  std::string appended;
  uint8_t drive = 0;
  std::string parent;
  // Writing only:
  bool replacing = false;
  int directoryFd = -1;
  std::string hostName, temporaryName;
  bool replacesOld = false;
  bool keepMode = false; // the replaced file's permissions carry over
  mode_t mode = 0;
  bool makeReadOnly = false; // created with the read-only attribute
  bool failed = false;       // the host could not store a write: the old file stays
  int failure = 0;           // the host's errno of that write
  std::string dosPath;       // as the program named it, for the word on stderr when it is not saved
};

struct Files {
  std::array<OpenFile, HANDLE_COUNT> handles;
  uint32_t temporaryCounter = 0;
};

Files g_files;

// What a DOS path names in the host directory tree.
struct Located {
  uint8_t drive = 0;
  std::string parent; // host path of the directory, relative to the drive root
  std::string name;   // canonical DOS name
  bool exists = false;
  DirectoryEntry entry;
};

uint16_t locate(const void* pointer, bool write, Located& out) {
  DosPath path;
  if (uint16_t e = parseReadyPath(static_cast<const char*>(pointer), false, write, path)) return e;
  if (path.components.empty()) return DOS_PATH_NOT_FOUND;
  if (resolveDirectory(path.drive, path.components, path.components.size() - 1, out.parent))
    return DOS_PATH_NOT_FOUND;
  out.drive = path.drive;
  out.name = path.components.back();
  out.exists = findEntry(out.drive, out.parent, out.name, out.entry);
  return 0;
}

int freeHandle() {
  for (int h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; ++h)
    if (!g_files.handles[h].inUse) return h;
  return -1;
}

OpenFile* fileFor(uint16_t handle) {
  if (handle < FIRST_FILE_HANDLE || handle >= HANDLE_COUNT) return nullptr;
  OpenFile& f = g_files.handles[handle];
  return f.inUse ? &f : nullptr;
}

bool copyContents(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

void dropReplacement(OpenFile& f) {
  if (f.fd >= 0) close(f.fd);
  unlinkat(f.directoryFd, f.temporaryName.c_str(), 0);
  close(f.directoryFd);
}

std::string temporaryPrefix(const std::string& hostName) { return ".~" + hostName + "."; }

// The process that wrote a replacement ".~NAME.PID.N", or 0 when `name` is none.
long replacementWriter(const std::string& name) {
  if (name.compare(0, 2, ".~") != 0) return 0;
  const size_t counterDot = name.rfind('.');
  if (counterDot == std::string::npos || counterDot < 3) return 0;
  const size_t pidDot = name.rfind('.', counterDot - 1);
  if (pidDot == std::string::npos || pidDot < 2) return 0;
  char* end = nullptr;
  const long pid = std::strtol(name.c_str() + pidDot + 1, &end, 10);
  return end == name.c_str() + counterDot ? pid : 0;
}

// Replacements left behind by a process killed while writing (their writer gone); the whole
// directory when `hostName` is empty, else those of that one file.
void removeStaleIn(int dirFd, const std::string& hostName) {
  int scanFd = dup(dirFd);
  DIR* dir = scanFd < 0 ? nullptr : fdopendir(scanFd);
  if (!dir) {
    if (scanFd >= 0) close(scanFd);
    return;
  }
  std::string prefix = hostName.empty() ? std::string(".~") : temporaryPrefix(hostName);
  std::vector<std::string> stale;
  while (const dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = replacementWriter(name);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : stale) unlinkat(dirFd, name.c_str(), 0);
}

// The host's reason for a failure, as the rest of a sentence: "read-only file system".
std::string hostReason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// What a host entry is that DOS does not show under its name.
std::string hiddenEntryReason(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "it is a link leading out of the drive";
  if (S_ISFIFO(st.st_mode)) return "it is a pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  return "it is not a regular file";
}

// Why an existing entry that DOS shows as read-only takes no write.
std::string readOnlyReason(const Located& l) {
  int dirFd = openBeneath(l.drive, l.parent, O_RDONLY | O_DIRECTORY);
  struct statvfs vfs;
  bool readOnlyMount = dirFd >= 0 && fstatvfs(dirFd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  if (dirFd >= 0) close(dirFd);
  return readOnlyMount ? hostReason(EROFS) : "the file is read-only";
}

// Why an existing entry cannot be written over, or "" when it can.
std::string whyNotWritable(const Located& l) {
  if (l.entry.attributes & ATTRIBUTE_DIRECTORY) return hostReason(EISDIR);
  if (l.entry.attributes & ATTRIBUTE_READ_ONLY) return readOnlyReason(l);
  if (l.entry.symlink) return "it is a symbolic link";
  return "";
}

// Why a path DOS could not follow failed: a name that is none in DOS, or a directory that is not
// there.
std::string pathNotFoundReason(const char* path) {
  std::string_view p(path);
  if (p.size() >= 2 && p[1] == ':') p.remove_prefix(2);
  for (size_t at = 0; at <= p.size();) {
    size_t end = p.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = p.size();
    std::string_view name = p.substr(at, end - at);
    std::string canonical;
    if (!name.empty() && name != "." && name != ".." && !canonicalDosName(name, canonical)) return "not a valid DOS name";
    at = end + 1;
  }
  return "path not found";
}

// The directory of `l`, opened for a write into it: 0 and `dirFd`, or the DOS error and the host's
// reason in `why`.
uint16_t openWritableDirectory(const Located& l, int& dirFd, std::string& why) {
  dirFd = openBeneath(l.drive, l.parent, O_RDONLY | O_DIRECTORY);
  if (dirFd < 0) {
    why = hostReason(errno);
    return DOS_PATH_NOT_FOUND;
  }
  struct stat dirStat;
  // A directory without its owner's write bit takes no new files or writes, even from root.
  if (fstat(dirFd, &dirStat) != 0 || (dirStat.st_mode & S_IWUSR) == 0) {
    why = "the directory is read-only";
    close(dirFd);
    return DOS_ACCESS_DENIED;
  }
  return 0;
}

// Opens the replacement of `l` under a temporary name no DOS name can reach (it starts with ".").
// A failure leaves the host's reason in `why`.
uint16_t startReplacement(const Located& l, const std::string& hostName, bool copyOld, OpenFile& f, std::string& why) {
  int dirFd;
  if (uint16_t e = openWritableDirectory(l, dirFd, why)) return e;
  struct stat hidden;
  // A host entry DOS does not see (a link leading out, a pipe) is not replaced behind its back.
  if (!l.exists && fstatat(dirFd, hostName.c_str(), &hidden, AT_SYMLINK_NOFOLLOW) == 0) {
    why = hiddenEntryReason(hidden);
    close(dirFd);
    return DOS_ACCESS_DENIED;
  }
  f.directoryFd = dirFd;
  f.hostName = hostName;
  f.replacesOld = l.exists;
  removeStaleIn(dirFd, hostName);
  f.temporaryName = temporaryPrefix(hostName) + std::to_string(getpid()) + "." + std::to_string(++g_files.temporaryCounter);
  f.fd = openat(dirFd, f.temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (f.fd < 0) {
    why = hostReason(errno);
    close(dirFd);
    return DOS_ACCESS_DENIED;
  }
  f.replacing = true;
  if (l.exists) {
    int old = openat(dirFd, hostName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    bool ok = old >= 0 && fstat(old, &st) == 0;
    if (ok) {
      f.keepMode = true;
      f.mode = st.st_mode & 07777;
      if (copyOld) ok = copyContents(old, f.fd);
    }
    if (!ok) why = hostReason(errno);
    if (old >= 0) close(old);
    if (!ok) {
      dropReplacement(f);
      return DOS_ACCESS_DENIED;
    }
  }
  return 0;
}

uint16_t commitReplacementNow(OpenFile& f) {
  bool ok = !f.failed && fsync(f.fd) == 0;
  if (!ok && !f.failed) f.failure = errno;
  if (ok && (f.keepMode || f.makeReadOnly)) {
    struct stat st;
    mode_t mode = f.keepMode ? f.mode : (fstat(f.fd, &st) == 0 ? st.st_mode & 07777 : 0644);
    if (f.makeReadOnly) mode &= ~static_cast<mode_t>(0222);
    ok = fchmod(f.fd, mode) == 0;
    if (!ok) f.failure = errno;
  }
  close(f.fd);
  f.fd = -1;
  // A new file must not land on something that appeared under its name since it was created.
  if (ok)
    ok = renameat2(f.directoryFd, f.temporaryName.c_str(), f.directoryFd, f.hostName.c_str(),
                   f.replacesOld ? 0 : RENAME_NOREPLACE) == 0;
  if (!ok && !f.failure) f.failure = errno;
  if (ok) {
    fsync(f.directoryFd);
    close(f.directoryFd);
    return 0;
  }
  dropReplacement(f);
  return DOS_WRITE_FAULT;
}

// The replacement takes the old file's place: its bytes on the disk first, then the rename,
// then the directory that holds the new name. A slow disk waits on a helper thread.
uint16_t commitReplacement(OpenFile& f) {
  uint16_t error = 0;
  runHostWork([&] { error = commitReplacementNow(f); });
  return error;
}

// Beyond this many bytes an append is kept in a replacement on the disk rather than in memory.
constexpr size_t APPEND_LIMIT = 64 * 1024;

uint32_t appendEnd(const OpenFile& f) { return f.originalSize + static_cast<uint32_t>(f.appended.size()); }

// Another process appending to the same file (a second instance's journal) holds it from its
// open to its close, so what one reads of the file's end is never a write of the other's under
// way (the kernel shows a file's new size before all of a write's bytes); waits a while for it,
// then goes on without.
constexpr auto APPEND_LOCK_WAIT = std::chrono::seconds(2);

void holdForAppend(int fd) {
  // The usual case, no other appender, costs one call here; only a wait goes to the host's worker.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
  const auto until = std::chrono::steady_clock::now() + APPEND_LOCK_WAIT;
  runHostWork([&] {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

// Opens `l`, an existing file, for appending: the file itself, read as it is, and its directory.
// A failure leaves the host's reason in `why`.
uint16_t startAppend(const Located& l, OpenFile& f, std::string& why) {
  int dirFd;
  if (uint16_t e = openWritableDirectory(l, dirFd, why)) return e;
  int fd = openat(dirFd, l.entry.hostName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = fd < 0 ? hostReason(errno) : hiddenEntryReason(st);
    if (fd >= 0) close(fd);
    close(dirFd);
    return DOS_ACCESS_DENIED;
  }
  holdForAppend(fd);
  // The size once the other's append, if any, is whole.
  if (fstat(fd, &st) != 0) st.st_size = 0;
  f.fd = fd;
  f.directoryFd = dirFd;
  f.hostName = l.entry.hostName;
  f.drive = l.drive;
  f.parent = l.parent;
  f.appending = true;
  f.originalSize = static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX));
  return 0;
}

// The file is written elsewhere than at its end: from here on it is a replacement of the whole,
// holding the old file and what was appended so far. A failure leaves the host's reason in `why`.
uint16_t appendToReplacement(OpenFile& f, std::string& why) {
  Located l;
  l.drive = f.drive;
  l.parent = f.parent;
  l.exists = true;
  std::string appended = std::move(f.appended);
  close(f.fd);
  close(f.directoryFd);
  f.fd = f.directoryFd = -1;
  f.appending = false;
  if (uint16_t e = startReplacement(l, f.hostName, true, f, why)) {
    // Nothing of the file is held any more: later writes fail, and the close has nothing to do.
    f.fd = f.directoryFd = -1;
    f.replacing = false;
    return e;
  }
  for (size_t done = 0; done < appended.size();) {
    ssize_t n = pwrite(f.fd, appended.data() + done, appended.size() - done,
                       static_cast<off_t>(f.originalSize) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f.failed = true;
      f.failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The appended bytes onto the end of the file in one write, then onto the disk. Another process
// appending too adds its own at the end as well, and neither is lost. A write the disk cannot
// hold whole is taken back, so the file stays as it was.
uint16_t commitAppendNow(OpenFile& f) {
  int fd = openat(f.directoryFd, f.hostName.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A file that takes no writes of its own (its mode) may still be replaced, as before.
    f.failure = errno;
    std::string why;
    uint16_t error = appendToReplacement(f, why) != 0 ? DOS_WRITE_FAULT : commitReplacementNow(f);
    f.fd = f.directoryFd = -1; // both closed by now
    f.replacing = false;
    return error;
  }
  struct stat before;
  bool ok = fstat(fd, &before) == 0;
  size_t done = 0;
  while (ok && done < f.appended.size()) {
    ssize_t n = write(fd, f.appended.data() + done, f.appended.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f.failure = n < 0 ? errno : ENOSPC;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) {
    f.failure = errno;
    ok = false;
  }
  struct stat after;
  // Taking the part back is all that can be done; the failure is said either way.
  if (!ok && done > 0 && fstat(fd, &after) == 0 && after.st_size == before.st_size + static_cast<off_t>(done) &&
      ftruncate(fd, before.st_size) != 0)
    f.failure = f.failure ? f.failure : errno;
  close(fd);
  return ok ? 0 : DOS_WRITE_FAULT;
}

// A save that does not happen is said on the host's stderr too: the program may show it only in a
// message box, or, for its settings at exit, not at all.
void sayNotSaved(const std::string& dosPath, const std::string& why) {
  std::fprintf(stderr, "vantor: %s not saved: %s\n", dosPath.c_str(), why.c_str());
}

// A path DOS could not take to a file: the reason from its error.
void sayNotSaved(const char* dosPath, uint16_t dosError) {
  const std::string why = dosError == DOS_ACCESS_DENIED    ? "access denied"
                          : dosError == DOS_PATH_NOT_FOUND ? pathNotFoundReason(dosPath)
                          : dosError == DOS_DRIVE_NOT_READY ? "drive not ready"
                                                            : "the drive refused it";
  sayNotSaved(dosPath, why);
}

uint16_t closeFile(OpenFile& f, bool keep) {
  uint16_t error = 0;
  if (f.appending) {
    if (keep && !f.appended.empty()) {
      runHostWork([&] { error = commitAppendNow(f); });
      if (error) sayNotSaved(f.dosPath, f.failure ? hostReason(f.failure) : "the drive refused it");
    }
    if (f.fd >= 0) close(f.fd);
    if (f.directoryFd >= 0) close(f.directoryFd);
  } else if (f.replacing) {
    if (keep) {
      error = commitReplacement(f);
      if (error) sayNotSaved(f.dosPath, f.failure ? hostReason(f.failure) : "the file cannot replace the old one");
    } else {
      dropReplacement(f);
    }
  } else if (f.fd >= 0) {
    close(f.fd);
  }
  f = OpenFile{};
  return error;
}

uint16_t accessError(int error) {
  return error == EACCES || error == EPERM ? DOS_ACCESS_DENIED : DOS_FILE_NOT_FOUND;
}

} // namespace

void removeStaleReplacements(uint8_t drive, const std::string& hostRelative) {
  int dirFd = openBeneath(drive, hostRelative, O_RDONLY | O_DIRECTORY);
  if (dirFd < 0) return;
  removeStaleIn(dirFd, "");
  close(dirFd);
}

void filesInit() {
  closeAllFiles(false);
  g_files = Files{};
}

void closeAllFiles(bool keep) {
  for (int h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; ++h)
    if (g_files.handles[h].inUse) closeFile(g_files.handles[h], keep);
}

namespace {

// The opened file under its handle, which goes back to the program in AX.
void giveHandle(Registers& r, int handle, OpenFile& f) {
  f.inUse = true;
  g_files.handles[handle] = std::move(f);
  r.ax = static_cast<uint16_t>(handle);
}

} // namespace

void dosCreateFile(Registers& r) {
  if (r.cx & (ATTRIBUTE_VOLUME | ATTRIBUTE_DIRECTORY)) return dosFail(r, DOS_ACCESS_DENIED);
  int handle = freeHandle();
  if (handle < 0) return dosFail(r, DOS_TOO_MANY_OPEN_FILES);
  Located l;
  if (uint16_t e = locate(r.pointer, true, l)) {
    sayNotSaved(static_cast<const char*>(r.pointer), e);
    return dosFail(r, e);
  }
  if (l.exists) {
    if (std::string why = whyNotWritable(l); !why.empty()) {
      sayNotSaved(static_cast<const char*>(r.pointer), why);
      return dosFail(r, DOS_ACCESS_DENIED);
    }
  }
  OpenFile f;
  f.access = ACCESS_READ_WRITE;
  f.makeReadOnly = (r.cx & ATTRIBUTE_READ_ONLY) != 0;
  std::string why;
  if (uint16_t e = startReplacement(l, l.exists ? l.entry.hostName : hostNameForDos(l.name), false, f, why)) {
    sayNotSaved(static_cast<const char*>(r.pointer), why);
    return dosFail(r, e);
  }
  f.dosPath = static_cast<const char*>(r.pointer);
  giveHandle(r, handle, f);
}

void dosOpenFile(Registers& r) {
  uint8_t access = r.al() & 0x07;
  if (access > ACCESS_READ_WRITE) return dosFail(r, DOS_INVALID_ACCESS_CODE);
  int handle = freeHandle();
  if (handle < 0) return dosFail(r, DOS_TOO_MANY_OPEN_FILES);
  Located l;
  const bool writing = access != ACCESS_READ;
  if (uint16_t e = locate(r.pointer, writing, l)) {
    if (writing) sayNotSaved(static_cast<const char*>(r.pointer), e);
    return dosFail(r, e);
  }
  if (!l.exists) return dosFail(r, DOS_FILE_NOT_FOUND);
  if (l.entry.attributes & ATTRIBUTE_DIRECTORY) {
    if (writing) sayNotSaved(static_cast<const char*>(r.pointer), hostReason(EISDIR));
    return dosFail(r, DOS_ACCESS_DENIED);
  }
  OpenFile f;
  f.access = access;
  if (access == ACCESS_READ) {
    f.fd = openBeneath(l.drive, joinHostPath(l.parent, l.entry.hostName), O_RDONLY);
    if (f.fd < 0) return dosFail(r, accessError(errno));
  } else {
    if (std::string why = whyNotWritable(l); !why.empty()) {
      sayNotSaved(static_cast<const char*>(r.pointer), why);
      return dosFail(r, DOS_ACCESS_DENIED);
    }
    std::string why;
    if (uint16_t e = startAppend(l, f, why)) {
      sayNotSaved(static_cast<const char*>(r.pointer), why);
      return dosFail(r, e);
    }
    f.dosPath = static_cast<const char*>(r.pointer);
  }
  giveHandle(r, handle, f);
}

void dosCloseFile(Registers& r) {
  if (r.bx < FIRST_FILE_HANDLE) return; // the standard devices stay open
  OpenFile* f = fileFor(r.bx);
  if (!f) return dosFail(r, DOS_INVALID_HANDLE);
  if (uint16_t e = closeFile(*f, true)) dosFail(r, e);
}

void dosReadFile(Registers& r) {
  if (r.bx < FIRST_FILE_HANDLE) {
    r.ax = 0; // no console input through handles: the end of the file at once
    return;
  }
  OpenFile* f = fileFor(r.bx);
  if (!f) return dosFail(r, DOS_INVALID_HANDLE);
  if (f->access == ACCESS_WRITE || (!r.pointer && r.cx)) return dosFail(r, DOS_ACCESS_DENIED);
  auto* to = static_cast<uint8_t*>(r.pointer);
  size_t done = 0;
  while (done < r.cx) {
    const uint64_t at = uint64_t{f->position} + done;
    if (f->appending && at >= f->originalSize) {
      // What was appended and not yet written out, as the program wrote it.
      const uint64_t from = at - f->originalSize;
      if (from >= f->appended.size()) break;
      const size_t n = std::min<size_t>(r.cx - done, f->appended.size() - static_cast<size_t>(from));
      std::memcpy(to + done, f->appended.data() + from, n);
      done += n;
      continue;
    }
    size_t want = r.cx - done;
    if (f->appending) want = std::min<size_t>(want, f->originalSize - at);
    ssize_t n = pread(f->fd, to + done, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && done == 0) return dosFail(r, DOS_READ_FAULT);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  f->position += static_cast<uint32_t>(done);
  r.ax = static_cast<uint16_t>(done);
}

void dosWriteFile(Registers& r) {
  if (r.bx < FIRST_FILE_HANDLE) {
    if (r.cx && !r.pointer) return dosFail(r, DOS_ACCESS_DENIED);
    if (r.bx == HANDLE_STDIN || r.bx == HANDLE_STDOUT || r.bx == HANDLE_STDERR)
      consoleWrite(static_cast<const uint8_t*>(r.pointer), r.cx, r.bx == HANDLE_STDERR);
    r.ax = r.cx; // AUX and PRN take everything and show nothing
    return;
  }
  OpenFile* f = fileFor(r.bx);
  if (!f) return dosFail(r, DOS_INVALID_HANDLE);
  if (f->access == ACCESS_READ || (!r.pointer && r.cx)) return dosFail(r, DOS_ACCESS_DENIED);
  if (f->appending) {
    const bool atEnd = f->position == appendEnd(*f);
    if (atEnd && r.cx == 0) {
      r.ax = 0; // the end set where it is
      return;
    }
    if (atEnd && f->appended.size() + r.cx <= APPEND_LIMIT) {
      f->appended.append(static_cast<const char*>(r.pointer), r.cx);
      f->position += r.cx;
      r.ax = r.cx;
      return;
    }
    std::string why;
    if (uint16_t e = appendToReplacement(*f, why)) {
      sayNotSaved(f->dosPath, why);
      return dosFail(r, e);
    }
  }
  if (r.cx == 0) {
    // A write of no bytes sets the file's end at the current position.
    if (ftruncate(f->fd, static_cast<off_t>(f->position)) != 0) f->failed = true;
    r.ax = 0;
    return;
  }
  const auto* from = static_cast<const uint8_t*>(r.pointer);
  size_t done = 0;
  while (done < r.cx) {
    ssize_t n = pwrite(f->fd, from + done, r.cx - done, static_cast<off_t>(f->position) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk: DOS reports the bytes it stored, and this file will not replace the old one.
      f->failed = true;
      f->failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  f->position += static_cast<uint32_t>(done);
  r.ax = static_cast<uint16_t>(done);
}

void dosSeekFile(Registers& r) {
  uint8_t origin = r.al();
  if (origin > 2) return dosFail(r, DOS_INVALID_FUNCTION);
  if (r.bx < FIRST_FILE_HANDLE) {
    r.ax = r.dx = 0;
    return;
  }
  OpenFile* f = fileFor(r.bx);
  if (!f) return dosFail(r, DOS_INVALID_HANDLE);
  uint32_t raw = static_cast<uint32_t>(r.cx) << 16 | r.dx;
  int64_t base = 0;
  if (origin == 1) base = f->position;
  if (origin == 2 && f->appending) {
    base = appendEnd(*f);
  } else if (origin == 2) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return dosFail(r, DOS_INVALID_HANDLE);
    base = st.st_size;
  }
  int64_t offset = origin == 0 ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw));
  // The position is a 32-bit number; one moved before the start wraps, as in DOS.
  f->position = static_cast<uint32_t>(base + offset);
  r.dx = static_cast<uint16_t>(f->position >> 16);
  r.ax = static_cast<uint16_t>(f->position);
}

} // namespace pc
