// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "machine/keyboard.h"
#include "pc/bios/bios_keyboard.h"
#include "test_machine.h"

namespace {

using KeyboardTest = testing_pc::MachineTest;

struct KeyCase {
  const char* name;
  uint8_t character, scan, extended;
};

TEST_F(KeyboardTest, KeysReadThroughTheBiosCarryTheirCodes) {
  const KeyCase cases[] = {{"x", 0x78, 0x2D, 0}, {"X", 0x58, 0x2D, 0}, {"Left", 0, 0x4B, 1},
                           {"Up", 0, 0x48, 1},   {"Enter", 13, 0x1C, 0}, {"Esc", 27, 0x01, 0},
                           {"Delete", 0, 0x53, 1}};
  for (const KeyCase& c : cases) {
    pc::KeyCode code;
    ASSERT_TRUE(pc::keyCodeForName(c.name, code)) << c.name;
    pc::pushKey(code);
    ASSERT_EQ(keyAvailable(), 1) << c.name;
    EXPECT_EQ(keyAvailable(), 1) << "a peek leaves the key in the buffer";
    readKey();
    EXPECT_EQ(lastKeyChar, c.character) << c.name;
    EXPECT_EQ(lastKeyScan, c.scan) << c.name;
    EXPECT_EQ(lastKeyExtended, c.extended) << c.name;
  }
  EXPECT_EQ(keyAvailable(), 0);
}

TEST_F(KeyboardTest, ShiftedLetterFoldsToLowerCase) {
  EXPECT_EQ(toLower(0x58), 0x78);
  char path[] = "C:\\STANDARD.CRD\x8E";
  toLowerString(path);
  EXPECT_STREQ(path, "c:\\standard.crd\x84");
  // Only the listed capitals fold; other upper-half characters stay.
  EXPECT_EQ(toLower(0xED), 0x9B);
  EXPECT_EQ(toLower(0xE1), 0xE1);
}

TEST_F(KeyboardTest, FlushEmptiesTheBufferAndClearsTheKeyVariables) {
  pc::pushKey({0x1E, 'a'});
  pc::pushKey({0x30, 'b'});
  readKey();
  flushKeyboard();
  EXPECT_EQ(keyAvailable(), 0);
  EXPECT_EQ(lastKeyChar, 0);
  EXPECT_EQ(lastKeyScan, 0);
  EXPECT_EQ(lastKeyExtended, 0);
}

} // namespace
