// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "files/file_io.h"
#include "pc/dos_test_drive.h"
#include "test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh PC whose drive C: is an empty temporary host directory.
class CrdFileTest : public testing_dos::DosTest {
protected:
  void SetUp() override {
    DosTest::SetUp();
    // Leftovers of an earlier case must not pass for what a read put there.
    std::memset(&chordLibrary, 0xA5, sizeof chordLibrary);
    libraryPath[0] = 0;
  }
  void putFile(const std::string& name, const Bytes& bytes) { driveC.write(name, bytes); }
  Bytes hostFile(const std::string& name) { return driveC.readAnyCase(name); }
};

Bytes header(uint8_t count, const char* name = "Jazz") {
  Bytes b = {0x0D, 0x45, 0x54, 0x0E};
  b.resize(24, 0);
  std::memcpy(b.data() + 4, name, std::strlen(name));
  b.push_back(count);
  return b;
}

// A chord record with bytes after the symbol's terminator, as a library edited over time has.
Bytes chordRecord(int i) {
  Bytes r(CHORD_RECORD_SIZE, 0);
  const std::string symbol = "c" + std::to_string(i);
  std::memcpy(r.data(), symbol.c_str(), symbol.size() + 1);
  r[8] = static_cast<uint8_t>(0x40 + i); // left over from a longer symbol
  const uint8_t count = static_cast<uint8_t>(i % 11);
  r[10] = count;
  for (int k = 0; k < count; ++k) r[11 + k] = static_cast<uint8_t>((i * 7 + k * 5) % 68);
  return r;
}

Bytes crdFile(uint8_t count, int records) {
  Bytes b = header(count);
  b[20] = 'Z'; // after the group name's terminator
  for (int i = 0; i < records; ++i) {
    const Bytes r = chordRecord(i);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

bool slotIsClear(int slot) {
  const Chord& c = chordLibrary.chords[slot];
  for (uint8_t n : c.notes)
    if (n != 0) return false;
  return c.symbol[0] == 0 && c.noteCount == 0;
}

void expectReset() {
  EXPECT_EQ(0, std::memcmp(chordLibrary.signature, CRD_SIGNATURE, 4));
  EXPECT_EQ(chordLibrary.groupName[0], 0);
  EXPECT_EQ(chordLibrary.chordCount, 0);
  for (int s = 0; s < MAX_CHORDS; ++s) EXPECT_TRUE(slotIsClear(s)) << "slot " << s;
}

TEST_F(CrdFileTest, ANewLibraryWritesFortySixBytesOfOneEmptyChord) {
  std::memset(&chordLibrary, 0, sizeof chordLibrary);
  newLibrary();
  ASSERT_EQ(writeLibraryFile("c:\\new.crd"), FILE_RESULT_OK);
  Bytes expected = header(1, "");
  expected.resize(46, 0);
  EXPECT_EQ(hostFile("new.crd"), expected);
}

TEST_F(CrdFileTest, FilesOfOneAndThirtyChordsRoundTripByteForByte) {
  for (uint8_t count : {1, 30}) {
    SCOPED_TRACE(count);
    const Bytes file = crdFile(count, count);
    ASSERT_EQ(file.size(), count == 1 ? 46u : 655u);
    putFile("in.crd", file);
    ASSERT_TRUE(readLibraryFile("c:\\in.crd"));
    EXPECT_EQ(chordLibrary.chordCount, count);
    EXPECT_STREQ(chordLibrary.groupName, "Jazz");
    ASSERT_EQ(writeLibraryFile("c:\\out.crd"), FILE_RESULT_OK);
    EXPECT_EQ(hostFile("out.crd"), file);
  }
}

TEST_F(CrdFileTest, AFullLibraryWithOffsetsThatLookLikeLineEndsAndEndOfFileRoundTrips) {
  // Offsets 10, 13 and 26 are the bytes of line feed, carriage return and end of file.
  std::memset(&chordLibrary, 0, sizeof chordLibrary);
  newLibrary();
  std::strcpy(chordLibrary.groupName, "Line ends");
  for (int i = 1; i < MAX_CHORDS; ++i) addChord();
  ASSERT_EQ(chordLibrary.chordCount, MAX_CHORDS);
  const uint8_t offsets[] = {10, 13, 26, 0, 13, 10, 26, 67};
  for (int i = 0; i < MAX_CHORDS; ++i) {
    Chord& c = chordLibrary.chords[i];
    std::snprintf(c.symbol, CHORD_SYMBOL_SIZE, "x%d", i);
    c.noteCount = static_cast<uint8_t>(1 + i % 8);
    for (int k = 0; k < c.noteCount; ++k) c.notes[k] = offsets[(i + k) % 8];
  }
  ChordLibrary written;
  std::memcpy(&written, &chordLibrary, sizeof written);
  ASSERT_EQ(writeLibraryFile("c:\\bytes.crd"), FILE_RESULT_OK);
  EXPECT_EQ(hostFile("bytes.crd").size(), 655u);
  std::memset(&chordLibrary, 0xA5, sizeof chordLibrary);
  ASSERT_TRUE(readLibraryFile("c:\\bytes.crd"));
  EXPECT_EQ(0, std::memcmp(&written, &chordLibrary, sizeof written));
}

TEST_F(CrdFileTest, RefusedFilesLeaveTheLibraryReset) {
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes wrongSignature = crdFile(1, 1);
  wrongSignature[0] = 0x0E;
  const Case cases[] = {
      {"count 0", crdFile(0, 1)},
      {"count 31", crdFile(31, 30)},
      {"count 255", crdFile(255, 30)},
      {"signature beginning 0E", wrongSignature},
      {"empty file", {}},
      {"signature byte only", {0x0D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putFile("bad.crd", c.file);
    std::memset(&chordLibrary, 0xA5, sizeof chordLibrary);
    EXPECT_FALSE(readLibraryFile("c:\\bad.crd"));
    expectReset();
  }
  std::memset(&chordLibrary, 0xA5, sizeof chordLibrary);
  EXPECT_FALSE(readLibraryFile("c:\\missing.crd"));
  expectReset();
}

TEST_F(CrdFileTest, OnlyTheFirstSignatureByteIsCompared) {
  Bytes file = crdFile(2, 2);
  file[1] = file[2] = file[3] = 0;
  putFile("loose.crd", file);
  ASSERT_TRUE(readLibraryFile("c:\\loose.crd"));
  EXPECT_EQ(0, std::memcmp(chordLibrary.signature, CRD_SIGNATURE, 4));
  EXPECT_EQ(chordLibrary.chordCount, 2);
}

TEST_F(CrdFileTest, AShortFileIsAcceptedWithZerosForWhatItLacks) {
  // Three chords promised; chord 0 whole, chord 1 cut after its symbol, chord 2 missing.
  Bytes file = crdFile(3, 2);
  file.resize(CRD_HEADER_SIZE + CHORD_RECORD_SIZE + CHORD_SYMBOL_SIZE);
  putFile("short.crd", file);
  ASSERT_TRUE(readLibraryFile("c:\\short.crd"));
  EXPECT_EQ(chordLibrary.chordCount, 3);
  EXPECT_EQ(0, std::memcmp(&chordLibrary.chords[0], chordRecord(0).data(), CHORD_RECORD_SIZE));
  EXPECT_STREQ(chordLibrary.chords[1].symbol, "c1");
  EXPECT_EQ(chordLibrary.chords[1].noteCount, 0);
  const Bytes zeros(CHORD_RECORD_SIZE, 0);
  EXPECT_EQ(0, std::memcmp(chordLibrary.chords[1].notes, zeros.data(), CHORD_NOTE_SLOTS));
  EXPECT_EQ(0, std::memcmp(&chordLibrary.chords[2], zeros.data(), CHORD_RECORD_SIZE));
  for (int s = 3; s < MAX_CHORDS; ++s) EXPECT_TRUE(slotIsClear(s)) << "slot " << s;
}

TEST_F(CrdFileTest, RecordsPastTheCountAreIgnored) {
  putFile("five.crd", crdFile(5, 30));
  ASSERT_TRUE(readLibraryFile("c:\\five.crd"));
  EXPECT_EQ(chordLibrary.chordCount, 5);
  EXPECT_EQ(0, std::memcmp(&chordLibrary.chords[4], chordRecord(4).data(), CHORD_RECORD_SIZE));
  for (int s = 5; s < MAX_CHORDS; ++s) EXPECT_TRUE(slotIsClear(s)) << "slot " << s;
}

TEST_F(CrdFileTest, TextsFillingTheirFieldAreCutAndNoteCountsKeptToTheRecord) {
  Bytes file = header(1);
  std::memset(file.data() + 4, 'G', GROUP_NAME_SIZE);
  Bytes record(CHORD_RECORD_SIZE, 'S');
  record[10] = 200;
  file.insert(file.end(), record.begin(), record.end());
  putFile("full.crd", file);
  ASSERT_TRUE(readLibraryFile("c:\\full.crd"));
  EXPECT_EQ(std::string(chordLibrary.groupName), std::string(19, 'G'));
  EXPECT_EQ(std::string(chordLibrary.chords[0].symbol), std::string(9, 'S'));
  EXPECT_EQ(chordLibrary.chords[0].noteCount, CHORD_NOTE_SLOTS);
}

TEST_F(CrdFileTest, ALibraryLeftWithoutChordsWritesAHeaderTheReaderRefuses) {
  std::memset(&chordLibrary, 0, sizeof chordLibrary);
  newLibrary();
  resetLibrary();
  std::strcpy(chordLibrary.groupName, "Empty");
  ASSERT_EQ(writeLibraryFile("c:\\empty.crd"), FILE_RESULT_OK);
  EXPECT_EQ(hostFile("empty.crd"), header(0, "Empty"));
  EXPECT_FALSE(readLibraryFile("c:\\empty.crd"));
}

TEST_F(CrdFileTest, AFailedWriteChangesNeitherTheLibraryNorItsPath) {
  putFile("lib.crd", crdFile(4, 4));
  ASSERT_TRUE(loadStartupLibrary("c:\\lib.crd"));
  ChordLibrary before;
  std::memcpy(&before, &chordLibrary, sizeof before);
  const int code = writeLibraryFile("lib.crd");
  EXPECT_EQ(code, FILE_RESULT_NO_DRIVE);
  EXPECT_STREQ(fileErrorText(code), "Drive not ready");
  EXPECT_EQ(0, std::memcmp(&before, &chordLibrary, sizeof before));
  EXPECT_STREQ(libraryPath, "c:\\lib.crd");
}

TEST(FileErrorTexts, CodesPastTheTableShowError) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {{0, "Error"}, {1, "Error"}, {2, "No such file or directory"},
                        {3, "Path not found"}, {4, "Too many open files"}, {5, "Permission denied"},
                        {6, "Error"}, {7, "Drive not ready"}, {8, "Error"}, {0x27, "Error"},
                        {-1, "Error"}};
  for (const Case& c : cases) EXPECT_STREQ(fileErrorText(c.code), c.text) << c.code;
}

TEST_F(CrdFileTest, StartupLoadSetsThePathOrFallsBackToANewLibrary) {
  putFile("jazz.crd", crdFile(3, 3));
  chordEditor = {2, 0, 1, 4};
  ASSERT_TRUE(loadStartupLibrary("c:\\jazz.crd"));
  EXPECT_STREQ(libraryPath, "c:\\jazz.crd");
  EXPECT_EQ(chordLibrary.chordCount, 3);
  EXPECT_EQ(chordEditor.selectedChord, 0);
  EXPECT_EQ(chordEditor.showNoteNames, 1);
  EXPECT_EQ(chordEditor.chordSounding, 0);

  EXPECT_FALSE(loadStartupLibrary("c:\\missing.crd"));
  EXPECT_EQ(libraryPath[0], 0);
  EXPECT_EQ(chordLibrary.chordCount, 1);
  EXPECT_EQ(chordLibrary.groupName[0], 0);
  EXPECT_TRUE(slotIsClear(0));
}

} // namespace
