// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/file_io.h"
#include "pc/cpu/cpu.h"
#include "pc/dos_test_drive.h"
#include "pc/cpu/pic.h"

namespace {

using namespace testing_dos;

class FileIoTest : public DosTest {};

std::string pattern(size_t length, uint8_t seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes;
}

TEST_F(FileIoTest, ResultCodes) {
  driveC.write("VANTOR/EMPTY.CRD", "");
  driveC.write("VANTOR/LOCKED.CRD", "locked");
  chmod((driveC / "VANTOR/LOCKED.CRD").c_str(), 0444); // read-only even to root
  uint8_t buffer[64] = {};
  struct Case {
    const char* what;
    int result;
  };
  const Case cases[] = {
      {"write c:\\vantor\\new.crd", writeWholeFile("c:\\vantor\\new.crd", "chords", 6)},
      {"read c:\\vantor\\new.crd", readWholeFile("c:\\vantor\\new.crd", buffer, 6)},
      {"read an empty file", readWholeFile("c:\\vantor\\empty.crd", buffer, 64)},
      {"read a missing file", readWholeFile("c:\\vantor\\none.crd", buffer, 64)},
      {"read in a missing directory", readWholeFile("c:\\nowhere\\a.crd", buffer, 64)},
      {"write in a missing directory", writeWholeFile("c:\\nowhere\\a.crd", buffer, 6)},
      {"write a read-only file", writeWholeFile("c:\\vantor\\locked.crd", buffer, 6)},
      {"write without a drive letter", writeWholeFile("standard.crd", buffer, 6)},
      {"write an empty path", writeWholeFile("", buffer, 6)},
      {"write to A: without its disk", writeWholeFile("a:\\standard.crd", buffer, 6)},
      {"read from A: without its disk", readWholeFile("a:\\standard.crd", buffer, 6)},
  };
  const int expected[] = {0, 0, 1, 2, 3, 3, 5, 7, 7, 7, 0x15};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
  EXPECT_EQ(std::memcmp(buffer, "chords", 6), 0);
  EXPECT_EQ(driveC.read("VANTOR/LOCKED.CRD"), "locked");
  // Refused without touching the disk: nothing was created anywhere.
  EXPECT_EQ(driveC.names(), std::vector<std::string>{"VANTOR"});
}

TEST_F(FileIoTest, ExistenceLengthAndAShortFile) {
  driveC.write("VANTOR/VANTOR.CFG", std::string(103, 'c'));
  driveC.makeDirectory("VANTOR/CHORDS");
  EXPECT_TRUE(fileExists("c:\\vantor\\vantor.cfg"));
  EXPECT_FALSE(fileExists("c:\\vantor\\chords")); // normal files only
  EXPECT_FALSE(fileExists("c:\\vantor\\none.cfg"));
  EXPECT_EQ(fileLength("c:\\vantor\\vantor.cfg"), 103);
  EXPECT_EQ(fileLength("c:\\vantor\\none.cfg"), -1);

  // Fewer bytes than asked for in one piece: read, and the rest of the memory untouched.
  std::vector<uint8_t> memory(200, 0xEE);
  EXPECT_EQ(readWholeFile("c:\\vantor\\vantor.cfg", memory.data(), 200), FILE_RESULT_OK);
  EXPECT_EQ(memory[102], 'c');
  EXPECT_EQ(memory[103], 0xEE);
}

TEST_F(FileIoTest, FileExistsLeavesTheCallersDtaAlone) {
  driveC.write("A.TXT", "a");
  uint8_t dta[43] = {};
  dos(0x1A00, dta);
  ASSERT_FALSE(dosPath(0x4E00, "C:\\*.*", 0).carry);
  EXPECT_TRUE(fileExists("c:\\a.txt"));
  Registers r;
  r.ax = 0x2F00;
  callInterrupt(0x21, r);
  EXPECT_EQ(r.pointer, dta);
  EXPECT_STREQ(reinterpret_cast<char*>(dta + 0x1E), "A.TXT");
}

TEST_F(FileIoTest, FilesLargerThanOnePieceRoundTrip) {
  const std::string bytes = pattern(200000, 3); // four pieces of at most 65534 bytes
  EXPECT_EQ(writeWholeFile("c:\\big.snd", bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(driveC.read("BIG.SND"), bytes);
  EXPECT_EQ(fileLength("c:\\big.snd"), 200000);
  std::string back(bytes.size(), '\0');
  EXPECT_EQ(readWholeFile("c:\\big.snd", back.data(), static_cast<uint32_t>(back.size())), 0);
  EXPECT_EQ(back, bytes);
  // Asking for more than the file holds: the piece after its end reads nothing.
  std::string more(270000, '\0');
  EXPECT_EQ(readWholeFile("c:\\big.snd", more.data(), static_cast<uint32_t>(more.size())), FILE_RESULT_NOTHING_READ);
}

// Timer interrupts struck at every safe point of the reads and writes change none of their
// results.
int g_ticks;
void countingTick(Registers&) {
  ++g_ticks;
  outPort8(0x20, 0x20);
}
// The delivery of a tick is itself a safe point: a new tick waits until the last one ended.
void strikeTimer() {
  if ((pc::picInService(0) & 1) == 0) pc::raiseIrq(0);
}

TEST_F(FileIoTest, TimerStrikesAtEverySafePointChangeNothing) {
  const std::string bytes = pattern(140000, 9);
  struct Outcome {
    int written, read, length;
    bool exists;
    std::string file, back;
  };
  auto run = [&](const char* name) {
    Outcome o;
    std::string path = std::string("c:\\") + name;
    o.written = writeWholeFile(path.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    o.exists = fileExists(path.c_str());
    o.length = fileLength(path.c_str());
    o.back.assign(bytes.size(), '\0');
    o.read = readWholeFile(path.c_str(), o.back.data(), static_cast<uint32_t>(o.back.size()));
    o.file = driveC.read(name);
    return o;
  };
  Outcome quiet = run("QUIET.BIN");
  pc::setVector(0x08, Vector{countingTick});
  g_ticks = 0;
  pc::setStrikeHook(strikeTimer);
  Outcome struck = run("STRUCK.BIN");
  pc::setStrikeHook(nullptr);
  EXPECT_GT(g_ticks, 10);
  EXPECT_EQ(struck.written, quiet.written);
  EXPECT_EQ(struck.read, quiet.read);
  EXPECT_EQ(struck.length, quiet.length);
  EXPECT_EQ(struck.exists, quiet.exists);
  EXPECT_TRUE(struck.file == bytes && quiet.file == bytes);
  EXPECT_TRUE(struck.back == bytes && quiet.back == bytes);
}

// The drive's directory removed, or renamed, while the program runs: reads, writes and listings
// fail with DOS errors, a renamed directory goes on serving, and nothing reaches another place.
TEST_F(FileIoTest, ADriveDirectoryRemovedOrRenamedWhileInUse) {
  driveC.write("VANTOR/VANTOR.CFG", "settings");
  const std::string renamed = driveC.path() + "-renamed";
  fs::rename(driveC.path(), renamed);
  char buffer[16] = {};
  EXPECT_EQ(readWholeFile("c:\\vantor\\vantor.cfg", buffer, sizeof buffer), FILE_RESULT_OK) << "the drive follows its directory";
  EXPECT_EQ(writeWholeFile("c:\\vantor\\new.crd", "x", 1), FILE_RESULT_OK);
  EXPECT_TRUE(fs::exists(renamed + "/VANTOR/NEW.CRD"));
  fs::remove_all(renamed);
  EXPECT_FALSE(fileExists("c:\\vantor\\vantor.cfg"));
  EXPECT_EQ(fileLength("c:\\vantor\\vantor.cfg"), -1);
  EXPECT_NE(readWholeFile("c:\\vantor\\vantor.cfg", buffer, sizeof buffer), FILE_RESULT_OK);
  EXPECT_NE(writeWholeFile("c:\\vantor\\vantor.cfg", "new", 3), FILE_RESULT_OK);
  EXPECT_NE(writeWholeFile("c:\\new.crd", "new", 3), FILE_RESULT_OK);
  EXPECT_FALSE(fs::exists(renamed));
  fs::create_directories(driveC.path()); // for the fixture's own clean-up
}

// A file size limit makes the host store only part of a write, as a full disk would.
TEST(FileIoDiskFullTest, AShortWriteIsReportedAndTheOldFileStays) {
  TemporaryDirectory drive;
  drive.write("VANTOR.CFG", "the old settings");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    pc::buildMachine(configWithDriveC(drive.path()));
    std::string bytes = pattern(150000, 1);
    int result = writeWholeFile("c:\\vantor.cfg", bytes.data(), static_cast<uint32_t>(bytes.size()));
    _exit(result);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), FILE_RESULT_DISK_FULL);
  EXPECT_EQ(drive.read("VANTOR.CFG"), "the old settings");
  EXPECT_EQ(drive.names(), std::vector<std::string>{"VANTOR.CFG"}); // no temporary left
}

// The child writes the file again and again, each time with new contents, and is killed in
// the middle of one write: the file must be the whole of an earlier one.
constexpr size_t KILL_FILE_BYTES = 300000;
constexpr int KILLED_GENERATION = 5;
int g_generation;
int g_notify = -1;
std::string g_killDrive;

// Stops the child at the first safe point after part of the new contents reached the disk.
void pauseMidWrite() {
  if (g_generation != KILLED_GENERATION) return;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(g_killDrive, ec)) {
    if (e.path().filename() == "VANTOR.CFG" || fs::file_size(e.path(), ec) == 0) continue;
    char ready = 'k';
    if (write(g_notify, &ready, 1) != 1) _exit(3);
    for (;;) pause();
  }
}

TEST(FileIoKillTest, AKillInTheMiddleOfAWriteLeavesThePreviousFileWhole) {
  TemporaryDirectory drive;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    g_notify = pipeFds[1];
    g_killDrive = drive.path();
    pc::buildMachine(configWithDriveC(drive.path()));
    pc::setStrikeHook(pauseMidWrite);
    for (g_generation = 1;; ++g_generation) {
      std::string bytes(KILL_FILE_BYTES, static_cast<char>(g_generation));
      if (writeWholeFile("c:\\vantor.cfg", bytes.data(), KILL_FILE_BYTES) != 0) _exit(2);
    }
  }
  close(pipeFds[1]);
  char ready = 0;
  ASSERT_EQ(read(pipeFds[0], &ready, 1), 1);
  close(pipeFds[0]);
  // The child stands inside the write: its new contents are partly on the disk.
  std::vector<std::string> names = drive.names();
  ASSERT_EQ(names.size(), 2u);
  std::string partial = names[0] == "VANTOR.CFG" ? names[1] : names[0];
  size_t partialBytes = drive.read(partial).size();
  EXPECT_GT(partialBytes, 0u);
  EXPECT_LT(partialBytes, KILL_FILE_BYTES);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(drive.read("VANTOR.CFG"), std::string(KILL_FILE_BYTES, static_cast<char>(KILLED_GENERATION - 1)));
  // What DOS sees afterwards is that whole file and nothing else.
  pc::buildMachine(configWithDriveC(drive.path()));
  uint8_t dta[43];
  dos(0x1A00, dta);
  ASSERT_FALSE(dosPath(0x4E00, "C:\\*.*", 0).carry);
  EXPECT_STREQ(reinterpret_cast<char*>(dta + 0x1E), "VANTOR.CFG");
  EXPECT_EQ(dos(0x4F00).ax, 0x12);
  std::string back(KILL_FILE_BYTES, '\0');
  EXPECT_EQ(readWholeFile("c:\\vantor.cfg", back.data(), KILL_FILE_BYTES), 0);
  EXPECT_EQ(back, std::string(KILL_FILE_BYTES, static_cast<char>(KILLED_GENERATION - 1)));
  // The next write of the file clears away what the killed writer left.
  EXPECT_EQ(writeWholeFile("c:\\vantor.cfg", "new", 3), 0);
  EXPECT_EQ(drive.names(), std::vector<std::string>{"VANTOR.CFG"});
  pc::shutdownMachine();
}

} // namespace
