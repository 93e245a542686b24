// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos_test_drive.h"
#include "pc/cpu/cpu.h"
#include "pc/dos/dos_find.h"

namespace {

using namespace testing_dos;

class DosFindTest : public DosTest {
protected:
  uint8_t dta[pc::DTA_BYTES] = {};

  void SetUp() override {
    DosTest::SetUp();
    dos(0x1A00, dta);
  }

  // Every name find first / next gives for the pattern, in order.
  std::vector<std::string> find(const std::string& pattern, uint16_t attributes) {
    std::vector<std::string> names;
    Registers r = dosPath(0x4E00, pattern, attributes);
    while (!r.carry) {
      names.push_back(reinterpret_cast<const char*>(dta + pc::DTA_NAME));
      r = dos(0x4F00);
    }
    EXPECT_EQ(r.ax, 0x12) << pattern; // no more files
    return names;
  }
  uint16_t word(int at) const {
    uint16_t v;
    std::memcpy(&v, dta + at, 2);
    return v;
  }
};

using Names = std::vector<std::string>;

TEST_F(DosFindTest, TheEntryLandsInTheDtaAsDosLaysItOut) {
  driveC.write("VANTOR/SONG.CRD", std::string(1234, 'x'));
  std::tm when = {};
  when.tm_year = 2023 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 17;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  when.tm_isdst = -1;
  struct timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  utimensat(AT_FDCWD, (driveC / "VANTOR/SONG.CRD").c_str(), times, 0);
  chmod((driveC / "VANTOR/SONG.CRD").c_str(), 0444);

  Registers r = dosPath(0x4E00, "c:\\vantor\\song.crd", 0);
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(dta[0x15], 0x21); // archive, read-only
  EXPECT_EQ(word(0x16), 13 << 11 | 45 << 5 | 15);
  EXPECT_EQ(word(0x18), (2023 - 1980) << 9 | 5 << 5 | 17);
  uint32_t size;
  std::memcpy(&size, dta + 0x1A, 4);
  EXPECT_EQ(size, 1234u);
  EXPECT_STREQ(reinterpret_cast<const char*>(dta + 0x1E), "SONG.CRD");
}

TEST_F(DosFindTest, DirectoriesOnlyWhenAskedForAndDotEntriesInSubdirectories) {
  driveC.write("VANTOR/STANDARD.CRD", "s");
  driveC.write("VANTOR/VANTOR.CFG", "c");
  driveC.makeDirectory("VANTOR/CHORDS");
  driveC.write("TOP.TXT", "t");
  EXPECT_EQ(find("C:\\VANTOR\\*.*", 0), (Names{"STANDARD.CRD", "VANTOR.CFG"}));
  EXPECT_EQ(find("C:\\VANTOR\\*.*", 0x10), (Names{".", "..", "CHORDS", "STANDARD.CRD", "VANTOR.CFG"}));
  EXPECT_EQ(dta[0x15], 0x20);
  // The root has no "." and "..".
  EXPECT_EQ(find("C:\\*.*", 0x10), (Names{"TOP.TXT", "VANTOR"}));
  EXPECT_EQ(find("C:\\*.*", 0x08), Names{}); // no volume label
}

TEST_F(DosFindTest, PatternsMatchAsTheElevenByteTemplate) {
  for (const char* name : {"A.TXT", "AB.TXT", "ABC", "B.CRD", "ABC.TXT", "A.T"}) driveC.write(name, "x");
  struct Case {
    const char* pattern;
    Names names;
  };
  const Case cases[] = {
      {"*.*", {"A.T", "A.TXT", "AB.TXT", "ABC", "ABC.TXT", "B.CRD"}},
      {"*", {"ABC"}}, // "*" is eight "?" and a blank extension
      {"*.crd", {"B.CRD"}},
      {"?.TXT", {"A.TXT"}},
      {"A*.T?T", {"A.TXT", "AB.TXT", "ABC.TXT"}},
      {"A.T*", {"A.T", "A.TXT"}},
      {"ABC.", {"ABC"}},
      {"NONE.*", {}},
      {"ABCDEFGHIJ.TXTX", {}}, // cut to ABCDEFGH.TXT, as DOS cuts a name
      {"*.CRDX", {"B.CRD"}},
      {"ABC.TXTLONG", {"ABC.TXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(find(std::string("C:\\") + c.pattern, 0), c.names) << c.pattern;
  EXPECT_EQ(dosPath(0x4E00, "C:\\NOWHERE\\*.*", 0).ax, 3);
  EXPECT_EQ(dosPath(0x4E00, "C:\\A.B.C", 0).ax, 3);
}

TEST_F(DosFindTest, EachDtaCarriesItsOwnSearch) {
  driveC.write("ONE/A.TXT", "a");
  driveC.write("ONE/B.TXT", "b");
  driveC.write("TWO/X.TXT", "x");
  driveC.write("TWO/Y.TXT", "y");
  uint8_t other[pc::DTA_BYTES];
  ASSERT_FALSE(dosPath(0x4E00, "C:\\ONE\\*.TXT", 0).carry);
  dos(0x1A00, other);
  ASSERT_FALSE(dosPath(0x4E00, "C:\\TWO\\*.TXT", 0).carry);
  dos(0x1A00, dta);
  ASSERT_FALSE(dos(0x4F00).carry);
  EXPECT_STREQ(reinterpret_cast<const char*>(dta + 0x1E), "B.TXT");
  dos(0x1A00, other);
  ASSERT_FALSE(dos(0x4F00).carry);
  EXPECT_STREQ(reinterpret_cast<const char*>(other + 0x1E), "Y.TXT");
  EXPECT_EQ(dos(0x4F00).ax, 0x12);
  // A DTA that never held a search has nothing to go on.
  uint8_t blank[pc::DTA_BYTES] = {};
  dos(0x1A00, blank);
  EXPECT_EQ(dos(0x4F00).ax, 0x12);
}

// What the critical-error handler was told, and what it answers.
struct CriticalErrorLog {
  int calls = 0;
  uint16_t ax = 0, di = 0;
  uint8_t answer = 3;
};
CriticalErrorLog g_log;
void loggingHandler(Registers& r) {
  ++g_log.calls;
  g_log.ax = r.ax;
  g_log.di = r.di;
  r.setAl(g_log.answer);
}

// A process killed while saving leaves its replacement behind; the next search of that
// directory (the program's first at start-up looks for VANTOR.CFG) removes it, and only it.
TEST_F(DosFindTest, ASearchRemovesTheReplacementsOfKilledWriters) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  driveC.write("VANTOR/VANTOR.CFG", "old");
  driveC.write("VANTOR/.~VANTOR.CFG." + dead + ".1", "half");
  driveC.write("VANTOR/.~mine.crd." + dead + ".7", "half");
  driveC.write("VANTOR/.~VANTOR.CFG.1.2", "pid 1 is alive");
  driveC.write("VANTOR/.~notes", "not a replacement");
  driveC.write("MUSIC/.~SONG.CRD." + dead + ".1", "elsewhere");

  EXPECT_EQ(find("C:\\VANTOR\\VANTOR.CFG", 0), Names{"VANTOR.CFG"});
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(driveC / "VANTOR")) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Names{".~VANTOR.CFG.1.2", ".~notes", "VANTOR.CFG"}));
  EXPECT_TRUE(fs::exists(driveC / ("MUSIC/.~SONG.CRD." + dead + ".1"))) << "only the searched directory";
  EXPECT_EQ(driveC.read("VANTOR/VANTOR.CFG"), "old");
}

TEST_F(DosFindTest, DriveAWithoutADiskAsksTheCriticalErrorHandler) {
  struct Case {
    uint8_t answer;
    int calls;
  };
  // Fail once; ignore is not allowed and fails too; retry asks again, but not for ever.
  for (Case c : {Case{3, 1}, Case{0, 1}, Case{1, 16}}) {
    g_log = CriticalErrorLog{};
    g_log.answer = c.answer;
    Registers set;
    set.ax = 0x2524;
    set.vector = Vector{loggingHandler};
    callInterrupt(0x21, set);
    Registers r = dosPath(0x4E00, "A:\\*.*", 0);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x15) << "answer " << int(c.answer); // drive not ready
    EXPECT_EQ(g_log.calls, c.calls) << "answer " << int(c.answer);
    EXPECT_EQ(g_log.ax & 0x00FF, 0);      // drive A
    EXPECT_EQ(g_log.ax & 0x8800, 0x0800); // a disk error; fail allowed
    EXPECT_EQ(g_log.di & 0xFF, 2);        // drive not ready
  }
  g_log = CriticalErrorLog{};
  g_log.answer = 2; // abort ends the program
  EXPECT_THROW(openHandle("A:\\SONG.CRD", 0), pc::ProgramExit);
}

TEST_F(DosFindTest, TheDefaultCriticalErrorAnswerFails) {
  EXPECT_EQ(pc::getVector(0x24).builtin, BuiltinRoutine::DosCriticalError);
  EXPECT_EQ(dosPath(0x4E00, "A:\\*.*", 0).ax, 0x15);
  EXPECT_EQ(openHandle("a:\\song.crd", 0), -0x15);
}

} // namespace
