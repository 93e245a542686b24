// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_test_drive.h"
#include "scratch_mount.h"
#include "pc/dos/dos_files.h"
#include "pc/drives/drives.h"
#include "pc/machine.h"

namespace {

using namespace testing_dos;

class DosFilesTest : public DosTest {};

TEST_F(DosFilesTest, AWrittenFileReplacesTheOldOneOnlyWhenClosed) {
  driveC.write("SONG.CRD", "old contents");
  int h = createHandle("C:\\SONG.CRD");
  ASSERT_GE(h, 5);
  EXPECT_EQ(writeHandle(h, "new").ax, 3);
  // Until the close the old file is what the disk holds, and the temporary name is no DOS name.
  EXPECT_EQ(driveC.read("SONG.CRD"), "old contents");
  EXPECT_EQ(driveC.names().size(), 2u);
  EXPECT_TRUE(openHandle("C:\\SONG.CRD", 0) > 0);
  EXPECT_FALSE(closeHandle(h).carry);
  EXPECT_EQ(driveC.read("SONG.CRD"), "new");
  EXPECT_EQ(driveC.names(), std::vector<std::string>{"SONG.CRD"});
}

TEST_F(DosFilesTest, OpenForWritingStartsFromTheOldContents) {
  driveC.write("A.BIN", "abcdef");
  int h = openHandle("C:\\A.BIN", 2);
  ASSERT_GE(h, 5);
  EXPECT_EQ(readHandle(h, 2), "ab");
  writeHandle(h, "XY");
  Registers end = dos(0x4202, nullptr, static_cast<uint16_t>(h));
  EXPECT_EQ(end.ax, 6);
  // A write of no bytes cuts the file at the position.
  dos(0x4200, nullptr, static_cast<uint16_t>(h), 0, 5);
  writeHandle(h, "");
  closeHandle(h);
  EXPECT_EQ(driveC.read("A.BIN"), "abXYe");
}

TEST_F(DosFilesTest, SeekOriginsAndTheReadBeyondTheEnd) {
  driveC.write("S.BIN", "0123456789");
  int h = openHandle("C:\\S.BIN", 0);
  struct Case {
    uint8_t origin;
    int32_t offset;
    uint32_t position;
    std::string next;
  };
  const Case cases[] = {
      {0, 4, 4, "45"}, {1, 2, 8, "89"}, {2, -3, 7, "78"}, {2, 5, 15, ""}, {1, -13, 2, "23"},
  };
  for (const Case& c : cases) {
    uint32_t raw = static_cast<uint32_t>(c.offset);
    Registers r = dos(static_cast<uint16_t>(0x4200 | c.origin), nullptr, static_cast<uint16_t>(h),
                      static_cast<uint16_t>(raw >> 16), static_cast<uint16_t>(raw));
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(static_cast<uint32_t>(r.dx) << 16 | r.ax, c.position) << int(c.origin) << " " << c.offset;
    EXPECT_EQ(readHandle(h, 2), c.next);
  }
  closeHandle(h);
}

TEST_F(DosFilesTest, ErrorNumbersOfOpenAndCreate) {
  driveC.write("MUSIC/SONG.CRD", "x");
  struct Case {
    const char* path;
    uint8_t function; // 3Ch create or 3Dh open
    uint8_t access;
    uint16_t error;
  };
  const Case cases[] = {
      {"C:\\MUSIC\\NONE.CRD", 0x3D, 0, 2},     {"C:\\NOWHERE\\SONG.CRD", 0x3D, 0, 3},
      {"C:\\NOWHERE\\SONG.CRD", 0x3C, 0, 3},   {"C:\\MUSIC", 0x3D, 0, 5},
      {"C:\\MUSIC", 0x3C, 0, 5},               {"C:\\MUSIC\\SONG.CRD", 0x3D, 3, 0x0C},
      {"Q:\\SONG.CRD", 0x3D, 0, 3},            {"C:\\MUSIC\\TOO.LONG.CRD", 0x3C, 0, 3},
      {"C:\\MUSIC\\*.CRD", 0x3D, 0, 3},        {"C:\\MUSIC\\A B.CRD", 0x3C, 0, 3},
      {"C:\\", 0x3C, 0, 3},
  };
  for (const Case& c : cases) {
    Registers r = dosPath(static_cast<uint16_t>(c.function << 8 | c.access), c.path);
    EXPECT_TRUE(r.carry) << c.path;
    EXPECT_EQ(r.ax, c.error) << c.path << " function " << std::hex << int(c.function);
  }
  EXPECT_EQ(driveC.names(), std::vector<std::string>{"MUSIC"});
}

TEST_F(DosFilesTest, HandlesRunOutAndBadHandlesAreRefused) {
  driveC.write("F.TXT", "f");
  std::vector<int> handles;
  for (int i = 0; i < 15; ++i) handles.push_back(openHandle("C:\\F.TXT", 0));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(openHandle("C:\\F.TXT", 0), -4);
  EXPECT_EQ(createHandle("C:\\G.TXT"), -4);
  for (int h : handles) EXPECT_FALSE(closeHandle(h).carry);
  for (uint16_t bad : {5, 20, 0xFFFF}) {
    EXPECT_EQ(closeHandle(bad).ax, 6) << bad;
    EXPECT_EQ(dos(0x3F00, nullptr, bad, 0).ax, 6) << bad;
  }
  int h = openHandle("C:\\F.TXT", 0);
  EXPECT_EQ(writeHandle(h, "no").ax, 5); // opened for reading
  closeHandle(h);
}

// Root may write any file; the mode bits are what DOS reads the attribute from all the same.
TEST_F(DosFilesTest, AHostFileWithoutWritePermissionIsReadOnly) {
  driveC.write("LOCKED.CFG", "keep me");
  chmod((driveC / "LOCKED.CFG").c_str(), 0444);
  EXPECT_EQ(openHandle("C:\\LOCKED.CFG", 1), -5);
  EXPECT_EQ(openHandle("C:\\LOCKED.CFG", 2), -5);
  EXPECT_EQ(createHandle("C:\\LOCKED.CFG"), -5);
  int h = openHandle("C:\\LOCKED.CFG", 0);
  EXPECT_EQ(readHandle(h, 20), "keep me");
  closeHandle(h);
  EXPECT_EQ(driveC.read("LOCKED.CFG"), "keep me");
}

TEST_F(DosFilesTest, ReplacingAFileKeepsItsPermissionsAndTheReadOnlyAttributeSticks) {
  driveC.write("MODE.TXT", "1");
  chmod((driveC / "MODE.TXT").c_str(), 0640);
  closeHandle(createHandle("C:\\MODE.TXT"));
  struct stat st;
  stat((driveC / "MODE.TXT").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  int h = createHandle("C:\\RO.TXT", 0x01);
  EXPECT_EQ(writeHandle(h, "still writable through its handle").carry, false);
  closeHandle(h);
  EXPECT_EQ(createHandle("C:\\RO.TXT"), -5);
}

// A save that cannot happen leaves the old file and says so on stderr, whatever the program shows:
// a directory that takes no files, and a disk that fills while the file is written (a file-size
// limit stands in for the full disk).
TEST_F(DosFilesTest, ASaveThatCannotHappenKeepsTheOldFileAndSaysSoOnStderr) {
  driveC.write("RO/VANTOR.CFG", "old settings");
  driveC.write("FULL/SONG.CRD", "old song");
  chmod((driveC / "RO").c_str(), 0555);
  ::testing::internal::CaptureStderr();
  EXPECT_LT(createHandle("C:\\RO\\VANTOR.CFG"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vantor: C:\\RO\\VANTOR.CFG not saved: the directory is read-only\n");
  EXPECT_EQ(driveC.read("RO/VANTOR.CFG"), "old settings");

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int h = createHandle("C:\\FULL\\SONG.CRD");
  ASSERT_GE(h, 5);
  const uint16_t stored = writeHandle(h, "a new song").ax;
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  ::testing::internal::CaptureStderr();
  const bool refused = closeHandle(h).carry;
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stored, 4);
  EXPECT_TRUE(refused);
  EXPECT_EQ(said, "vantor: C:\\FULL\\SONG.CRD not saved: file too large\n");
  EXPECT_EQ(driveC.read("FULL/SONG.CRD"), "old song");
  EXPECT_EQ(driveC.names("FULL"), std::vector<std::string>{"SONG.CRD"}) << "no temporary file left";
}

// Every kind of save the host refuses is said with its reason, the program getting the DOS error
// it always got; the old file stays as it was. A read-only mount and a full disk where the test
// may mount; the rest everywhere.
TEST_F(DosFilesTest, EveryRefusedSaveSaysTheHostsReason) {
  driveC.write("LOCKED.CFG", "old");
  chmod((driveC / "LOCKED.CFG").c_str(), 0444);
  driveC.makeDirectory("VANTOR.CFG");
  ASSERT_EQ(mkfifo((driveC / "PIPE.CFG").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (driveC / "ZERO.CFG").c_str()), 0);
  driveC.write("REAL.CFG", "real");
  ASSERT_EQ(symlink("REAL.CFG", (driveC / "LINK.CFG").c_str()), 0);
  driveC.write("SOURCE/KEPT.CFG", "kept");
  driveC.makeDirectory("RO");
  driveC.makeDirectory("FULL");
  testing_mount::ScratchMount readOnly, full;
  readOnly.readOnlyView((driveC / "SOURCE").string(), (driveC / "RO").string());
  full.smallDisk((driveC / "FULL").string(), 4096);
  if (full.mounted) driveC.write("FULL/FILLER", std::string(4096, 'x'));
  struct Case {
    const char* path;
    uint8_t function; // 3Ch create, 3Dh open for writing
    uint16_t error; // as the program gets it, at the create or open, or at the close
    const char* reason;
    bool needsMount;
  };
  const Case cases[] = {
      {"C:\\LOCKED.CFG", 0x3C, 5, "the file is read-only", false},
      {"C:\\LOCKED.CFG", 0x3D, 5, "the file is read-only", false},
      {"C:\\VANTOR.CFG", 0x3C, 5, "is a directory", false},
      {"C:\\VANTOR.CFG", 0x3D, 5, "is a directory", false},
      {"C:\\PIPE.CFG", 0x3C, 5, "it is a pipe", false},
      {"C:\\ZERO.CFG", 0x3C, 5, "it is a link leading out of the drive", false},
      {"C:\\LINK.CFG", 0x3C, 5, "it is a symbolic link", false},
      {"C:\\V QR 17.CRD", 0x3C, 3, "not a valid DOS name", false},
      {"C:\\MY DIR\\SONG.CRD", 0x3C, 3, "not a valid DOS name", false},
      {"C:\\NODIR\\SONG.CRD", 0x3C, 3, "path not found", false},
      {"C:\\RO\\KEPT.CFG", 0x3C, 5, "read-only file system", true},
      {"C:\\RO\\NEW.CFG", 0x3C, 5, "read-only file system", true},
      {"C:\\FULL\\NEW.CFG", 0x3C, 0x1D, "no space left on device", true},
  };
  for (const Case& c : cases) {
    if (c.needsMount && !(readOnly.mounted && full.mounted)) {
      std::printf("[  SKIPPED ] %s: %s %s\n", c.path, readOnly.why.c_str(), full.why.c_str());
      continue;
    }
    ::testing::internal::CaptureStderr();
    Registers r = c.function == 0x3C ? dosPath(0x3C00, c.path) : dosPath(0x3D01, c.path);
    if (!r.carry) {
      // A disk that has room for the name but not the bytes refuses at the close.
      dos(0x4000, const_cast<char*>("new settings"), r.ax, 12);
      r = closeHandle(r.ax);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.carry) << c.path;
    EXPECT_EQ(r.ax, c.error) << c.path;
    EXPECT_EQ(said, std::string("vantor: ") + c.path + " not saved: " + c.reason + "\n") << c.path;
  }
  EXPECT_EQ(driveC.read("LOCKED.CFG"), "old");
  EXPECT_EQ(driveC.read("REAL.CFG"), "real");
  EXPECT_EQ(driveC.read("SOURCE/KEPT.CFG"), "kept");
  EXPECT_TRUE(fs::is_directory(driveC / "VANTOR.CFG"));
  EXPECT_EQ(driveC.names(), (std::vector<std::string>{"FULL", "LINK.CFG", "LOCKED.CFG", "PIPE.CFG", "REAL.CFG", "RO",
                                                     "SOURCE", "VANTOR.CFG", "ZERO.CFG"}))
      << "no temporary file left";
}

TEST_F(DosFilesTest, NamesAreTheHostsEightThreeNamesWithoutRegardToCase) {
  driveC.write("lower.txt", "l");
  driveC.write("MiXed.Crd", "m");
  driveC.write("Long file name.txt", "no");
  driveC.write("a.b.c", "no");
  driveC.write(".hidden", "no");
  driveC.write("toolongname.txt", "no");
  EXPECT_EQ(readHandle(openHandle("c:\\LOWER.TXT", 0), 9), "l");
  EXPECT_EQ(readHandle(openHandle("C:/mixed.crd", 0), 9), "m");
  EXPECT_EQ(openHandle("C:\\TOOLONGN.TXT", 0), -2);
  // Writing a name that exists in another case replaces that host file, not a second one.
  int h = createHandle("C:\\Lower.Txt");
  writeHandle(h, "L2");
  closeHandle(h);
  EXPECT_EQ(driveC.read("lower.txt"), "L2");
  // A new file gets the upper-case name DOS gives it.
  closeHandle(createHandle("C:\\new.crd"));
  EXPECT_TRUE(fs::exists(driveC / "NEW.CRD"));
}

// DOS cuts every part of a path it is given to 8.3; a long host name still stays out of sight.
TEST_F(DosFilesTest, LongerNamesAreCutToEightAndThreeCharacters) {
  driveC.write("LONGDIRE/STANDARD.CRD", "standard");
  driveC.write("toolongname.txt", "hidden");
  int h = createHandle("C:\\mylongname.crdx");
  ASSERT_GE(h, 0);
  writeHandle(h, "new");
  closeHandle(h);
  EXPECT_EQ(driveC.read("MYLONGNA.CRD"), "new");
  EXPECT_EQ(readHandle(openHandle("C:\\LONGDIRECTORY\\STANDARDISED.CRDX", 0), 20), "standard");
  EXPECT_FALSE(dosPath(0x3B00, "C:\\longdirectory").carry);
  EXPECT_EQ(readHandle(openHandle("STANDARD.CRD", 0), 20), "standard");
  EXPECT_EQ(openHandle("C:\\TOOLONGNAME.TXT", 0), -2);
}

// Each of these tries to reach the file outside the drive; none of them may read or write it.
void expectNoDosPathLeavesItsDrive() {
  TemporaryDirectory base;
  base.write("outside/SECRET.TXT", "secret");
  base.makeDirectory("drive/INSIDE");
  base.write("drive/INSIDE/OWN.TXT", "own");
  fs::create_directory_symlink(base / "outside", base / "drive/LINKOUT");
  fs::create_symlink(base / "outside/SECRET.TXT", base / "drive/SECRET.TXT");
  fs::create_directory_symlink("INSIDE", base / "drive/LINKIN");
  pc::buildMachine(configWithDriveC((base / "drive").string()));

  std::string outsideAsDosPath = "C:" + (base / "outside/SECRET.TXT").string();
  const std::string escapes[] = {
      "C:\\..\\outside\\SECRET.TXT",    "C:\\..\\..\\..\\..\\..\\..\\..\\outside\\SECRET.TXT",
      "..\\..\\outside\\SECRET.TXT",    "C:\\INSIDE\\..\\..\\outside\\SECRET.TXT",
      outsideAsDosPath,                 "C:\\LINKOUT\\SECRET.TXT",
      "C:\\SECRET.TXT",
  };
  for (const std::string& path : escapes) {
    EXPECT_LT(openHandle(path, 0), 0) << path;
    EXPECT_LT(openHandle(path, 2), 0) << path;
    int h = createHandle(path);
    if (h > 0) {
      writeHandle(h, "overwritten");
      closeHandle(h);
    }
  }
  EXPECT_EQ(base.read("outside/SECRET.TXT"), "secret");
  EXPECT_TRUE(fs::is_symlink(base / "drive/SECRET.TXT")); // not replaced behind DOS's back
  EXPECT_EQ(base.names(), (std::vector<std::string>{"drive", "outside"}));
  // A file created under a dropped escape lands inside the drive, if anywhere.
  EXPECT_FALSE(fs::exists(base / "outside" / "NEW.TXT"));
  EXPECT_LT(createHandle("C:\\LINKOUT\\NEW.TXT"), 0);
  EXPECT_FALSE(fs::exists(base / "outside" / "NEW.TXT"));

  // ".." at the root stays at the root; a link that stays inside the drive works.
  EXPECT_EQ(readHandle(openHandle("C:\\..\\..\\INSIDE\\OWN.TXT", 0), 9), "own");
  EXPECT_EQ(readHandle(openHandle("C:\\LINKIN\\OWN.TXT", 0), 9), "own");
  pc::shutdownMachine();
}

TEST(DosContainmentTest, NoDosPathLeavesItsDrive) { expectNoDosPathLeavesItsDrive(); }

// A container whose seccomp profile answers openat2 with EPERM, as some do: a filter of its own
// in a child process. False where the host lets no process filter its system calls.
bool refuseOpenat2() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool seccompAvailable() {
  pid_t child = fork();
  if (child == 0) _exit(refuseOpenat2() && syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0) < 0 && errno == EPERM ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Without openat2 every file still opens, and still only inside its drive.
void openWithoutOpenat2() {
  if (!refuseOpenat2()) _exit(2);
  TemporaryDirectory drive;
  drive.write("VANTOR/VANTOR.CFG", "settings");
  pc::buildMachine(configWithDriveC(drive.path()));
  bool ok = readHandle(openHandle("C:\\VANTOR\\VANTOR.CFG", 0), 20) == "settings";
  int h = createHandle("C:\\VANTOR\\NEW.TXT");
  ok = ok && h > 0 && !writeHandle(h, "new").carry && !closeHandle(h).carry;
  ok = ok && drive.read("VANTOR/NEW.TXT") == "new";
  pc::shutdownMachine();
  expectNoDosPathLeavesItsDrive();
  _exit(ok && !::testing::Test::HasFailure() ? 0 : 1);
}

TEST(DosContainmentTest, WhereOpenat2IsRefusedFilesOpenAndStayInsideTheDrive) {
  if (!seccompAvailable()) GTEST_SKIP() << "this host lets no process filter its system calls";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(openWithoutOpenat2(), ::testing::ExitedWithCode(0), "");
}

// A directory on the path swapped for a link to outside the drive, again and again, while the
// path is opened: the walk meets the link as a link, never the file beyond it. (A check of the
// resolved path followed by an open of it lets the swap in between.)
void openWhileALinkIsSwappedIn() {
  if (!refuseOpenat2()) _exit(2);
  TemporaryDirectory base;
  base.write("outside/SECRET.TXT", "outside");
  base.write("drive/SWAP/SECRET.TXT", "inside");
  fs::create_directory_symlink(base / "outside", base / "drive/PARKED");
  pc::buildMachine(configWithDriveC((base / "drive").string()));
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    const std::string a = (base / "drive/SWAP").string(), b = (base / "drive/PARKED").string();
    while (!stop) {
      if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  long inside = 0, outside = 0;
  for (int i = 0; i < 20000 || swaps < 1000; ++i) {
    int fd = pc::openBeneath(2, "SWAP/SECRET.TXT", O_RDONLY);
    if (fd < 0) continue;
    char text[16] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n > 0) ++(std::string(text) == "outside" ? outside : inside);
  }
  stop = true;
  swapper.join();
  pc::shutdownMachine();
  fprintf(stderr, "%ld swaps, %ld opened inside, %ld outside\n", swaps.load(), inside, outside);
  _exit(outside == 0 && inside > 0 ? 0 : 1);
}

TEST(DosContainmentTest, ALinkSwappedInWhileOpeningStaysInsideTheDrive) {
  if (!seccompAvailable()) GTEST_SKIP() << "this host lets no process filter its system calls";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(openWhileALinkIsSwappedIn(), ::testing::ExitedWithCode(0), "");
}

// A file opened for writing and written only at its end: the program reads back what it wrote,
// the disk holds the old file until the close, and then the same file (no copy) with the new
// bytes. A write elsewhere makes it a replacement of the whole; a host stop drops the new bytes.
TEST_F(DosFilesTest, AFileWrittenOnlyAtItsEndTakesItsNewBytesWhenClosed) {
  struct Case {
    const char* what;
    bool writeAtStart, hostStop;
    const char* after;
    bool sameFile;
  };
  const Case cases[] = {
      {"appended", false, false, "old\r\nnew\r\n", true},
      {"appended, then written at its start", true, false, "OLD\r\nnew\r\n", false},
      {"appended, then the host stops", false, true, "old\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driveC.write("LOG.TXT", "old\r\n");
    struct stat before;
    ASSERT_EQ(stat((driveC / "LOG.TXT").c_str(), &before), 0);
    int h = openHandle("C:\\LOG.TXT", 2);
    ASSERT_GE(h, 5);
    EXPECT_EQ(dos(0x4202, nullptr, static_cast<uint16_t>(h)).ax, 5);
    EXPECT_EQ(writeHandle(h, "new\r\n").ax, 5);
    EXPECT_EQ(dos(0x4202, nullptr, static_cast<uint16_t>(h)).ax, 10) << "the end moved with the write";
    dos(0x4200, nullptr, static_cast<uint16_t>(h));
    EXPECT_EQ(readHandle(h, 20), "old\r\nnew\r\n") << "the program reads what it wrote";
    EXPECT_EQ(driveC.read("LOG.TXT"), "old\r\n") << "nothing on the disk before the close";
    if (c.writeAtStart) {
      dos(0x4200, nullptr, static_cast<uint16_t>(h));
      EXPECT_EQ(writeHandle(h, "OLD").ax, 3);
    }
    if (c.hostStop) pc::closeAllFiles(false);
    else EXPECT_FALSE(closeHandle(h).carry);
    EXPECT_EQ(driveC.read("LOG.TXT"), c.after);
    struct stat after;
    ASSERT_EQ(stat((driveC / "LOG.TXT").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
    EXPECT_EQ(driveC.names(), std::vector<std::string>{"LOG.TXT"});
  }
}

TEST_F(DosFilesTest, ProgramExitKeepsOpenFilesAndAHostStopDropsThem) {
  driveC.write("EXIT.TXT", "old");
  driveC.write("STOP.TXT", "old");
  writeHandle(createHandle("C:\\EXIT.TXT"), "kept");
  try {
    dos(0x4C07);
    FAIL() << "function 4Ch came back";
  } catch (const pc::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 7);
  }
  EXPECT_EQ(driveC.read("EXIT.TXT"), "kept");

  writeHandle(createHandle("C:\\STOP.TXT"), "half");
  pc::shutdownMachine();
  EXPECT_EQ(driveC.read("STOP.TXT"), "old");
  EXPECT_EQ(driveC.names(), (std::vector<std::string>{"EXIT.TXT", "STOP.TXT"}));
  pc::buildMachine(configWithDriveC(driveC.path()));
}

} // namespace
