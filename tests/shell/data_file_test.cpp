// SPDX-License-Identifier: GPL-2.0-or-later
// VANTOR.DAT in the program: loaded into its DOS block, and the pictures taken from their offsets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/dos_memory.h"
#include "machine/mouse.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"
#include "shell/data_file.h"
#include "test_machine.h"

namespace fs = std::filesystem;

namespace {

// A fresh PC whose drive C: is an empty temporary directory.
class DataFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    drive = fs::temp_directory_path() / ("vantor_data_file_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(drive);
    fs::create_directories(drive);
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.drives['C'] = drive.string();
    config.memory_kb = memoryKb;
    pc::buildMachine(config);
  }
  void TearDown() override {
    pc::shutdownMachine();
    fs::remove_all(drive);
  }

  void writeDat(const std::vector<uint8_t>& bytes) {
    std::ofstream(drive / "VANTOR.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path drive;
  uint32_t memoryKb = 640;
};

// Every byte tells where it stands, so a picture read from the wrong offset shows.
std::vector<uint8_t> numberedBytes(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// The colour of a pixel as display memory holds it, the pointer image included.
uint8_t shownColour(uint16_t x, uint16_t row) {
  uint16_t offset = static_cast<uint16_t>(row * ROW_BYTES + x / 8);
  uint8_t colour = 0;
  for (int plane = 0; plane < 4; ++plane)
    if (pc::vgaPlaneByte(plane, offset) & (0x80 >> (x & 7))) colour |= 1 << plane;
  return colour;
}

TEST_F(DataFileTest, LoadsTheFileIntoItsBlockAndHandsOutThePicturesAtTheirOffsets) {
  std::vector<uint8_t> file = numberedBytes(DATA_BLOCK_SIZE + 500); // the bytes past the block stay unread
  writeDat(file);
  ASSERT_EQ(loadDataFile("c:\\vantor.dat"), FILE_RESULT_OK);
  ASSERT_FALSE(dataBlock.isNull());
  const uint8_t* block = farToHost(dataBlock);
  EXPECT_TRUE(std::equal(block, block + DATA_BLOCK_SIZE, file.begin()));

  // Glyph 41h (A) is bytes 1040..1055; the icon starts at 5896.
  EXPECT_TRUE(std::equal(dataBlockFont() + 16 * 0x41, dataBlockFont() + 16 * 0x42, file.begin() + 1040));
  EXPECT_TRUE(std::equal(dataBlockIcon(), dataBlockIcon() + ICON_BYTES, file.begin() + 5896));

  // The mouse takes its six shapes from the cursor address; shape 3, the arrow, is bytes 4996..5295.
  mouseInit(dataBlockCursors());
  for (int shape = 0; shape < CURSOR_SHAPES; ++shape)
    EXPECT_EQ(mouse.cursorTable[shape], block + CURSOR_OFFSET + CURSOR_SHAPE_BYTES * shape) << shape;
  EXPECT_EQ(mouse.currentCursor, block + 4996);

  // What the screen gets: glyph A as the text writer draws it, and the arrow where the pointer is.
  initGraphics(dataBlockFont());
  fillRect(0, 0, 639, 479, 0);
  drawGlyph(0x41, 100, 200, 15, 1);
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b)
      ASSERT_EQ(getPixel(100 + b, 200 + r), file[1040 + r] & (0x80 >> b) ? 15 : 1) << b << "," << r;
  setPointerPosition(300, rowToScreen(300));
  showCursor();
  for (int k = 0; k < 15; ++k)
    for (int j = 0; j < 20; ++j) {
      uint8_t v = file[4996 + 20 * k + j];
      ASSERT_EQ(shownColour(300 + j, 300 + k), v == 0xFF ? 0 : v & 0x0F) << j << "," << k;
    }
}

TEST_F(DataFileTest, AShortFileIsAcceptedAndTheRestOfTheBlockDrawsNothing) {
  // The font and two cursors: the other cursors must be transparent and the icon must not turn
  // into a black square, whatever the memory held before.
  FarPointer earlier = dosAllocate(DATA_BLOCK_SIZE);
  std::fill_n(farToHost(earlier), DATA_BLOCK_SIZE, 0);
  dosFree(earlier);
  std::vector<uint8_t> file = numberedBytes(CURSOR_OFFSET + 2 * CURSOR_SHAPE_BYTES);
  writeDat(file);
  ASSERT_EQ(loadDataFile("c:\\vantor.dat"), FILE_RESULT_OK);
  const uint8_t* block = farToHost(dataBlock);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), block));
  for (int i = static_cast<int>(file.size()); i < ICON_OFFSET; ++i) ASSERT_EQ(block[i], 0xFF) << i;

  initGraphics(dataBlockFont());
  fillRect(0, 0, 639, 479, 7);
  drawIcon(60, 91);
  for (uint16_t row = 91; row < 91 + ICON_SIZE; ++row)
    for (uint16_t x = 60; x < 60 + ICON_SIZE; ++x) ASSERT_EQ(getPixel(x, row), 7) << x << "," << row;
}

TEST_F(DataFileTest, FailuresAreReportedAsFileResults) {
  EXPECT_EQ(loadDataFile("c:\\vantor.dat"), 2); // file not found
  writeDat({});
  EXPECT_EQ(loadDataFile("c:\\vantor.dat"), FILE_RESULT_NOTHING_READ);
}

class DataFileWithoutMemoryTest : public DataFileTest {
protected:
  void SetUp() override {
    memoryKb = 64; // DOS and the program take all of it
    DataFileTest::SetUp();
  }
};

TEST_F(DataFileWithoutMemoryTest, NoBlockMeansNoReadAndTheDosError) {
  writeDat(numberedBytes(DATA_BLOCK_SIZE));
  EXPECT_EQ(loadDataFile("c:\\vantor.dat"), DATA_RESULT_NO_MEMORY);
  EXPECT_TRUE(dataBlock.isNull());
}

// drawIcon with an icon placed straight into a block of our own.
class IconTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    dataBlock = dosAllocate(DATA_BLOCK_SIZE);
    std::fill_n(farToHost(dataBlock), DATA_BLOCK_SIZE, 0xFF);
    initGraphics(dataBlockFont());
    fillRect(0, 0, 639, 479, 3);
  }
  uint8_t* icon() { return farToHost(dataBlock) + ICON_OFFSET; }
};

TEST_F(IconTest, ZeroBytesDrawBlackAndAllOthersLeaveTheScreen) {
  // Zero where (i + j) % 3 == 0, and each of the other bytes somewhere: only zero draws.
  const uint8_t others[] = {1, 7, 0x0F, 0x80, 0xFF};
  for (int i = 0; i < ICON_SIZE; ++i)
    for (int j = 0; j < ICON_SIZE; ++j) icon()[ICON_SIZE * i + j] = (i + j) % 3 == 0 ? 0 : others[(i * 5 + j) % 5];
  // The three places the main screen shows it: the top panel's two and the information panel.
  const std::pair<uint16_t, uint16_t> places[] = {{60, 91}, {549, 91}, {305, 235}};
  for (auto [x, row] : places) drawIcon(x, row);
  for (auto [x, row] : places) {
    for (int i = -1; i <= ICON_SIZE; ++i)
      for (int j = -1; j <= ICON_SIZE; ++j) {
        bool inside = i >= 0 && j >= 0 && i < ICON_SIZE && j < ICON_SIZE;
        uint8_t expected = inside && (i + j) % 3 == 0 ? 0 : 3;
        ASSERT_EQ(getPixel(x + j, row + i), expected) << "icon at " << x << "," << row << " pixel " << j << "," << i;
      }
  }
}

TEST_F(IconTest, AnIconOfZerosIsABlackSquareEvenBeneathThePointer) {
  std::fill_n(icon(), ICON_BYTES, 0);
  // The pointer's hot spot in the middle of where the icon goes.
  mouseInit(dataBlockCursors());
  uint8_t* arrow = farToHost(dataBlock) + CURSOR_OFFSET + CURSOR_SHAPE_BYTES * CURSOR_ARROW;
  std::fill_n(arrow, CURSOR_SHAPE_BYTES, 15);
  setPointerPosition(70, rowToScreen(100));
  showCursor();
  drawIcon(60, 91);
  EXPECT_EQ(shownColour(70, 100), 15) << "the pointer stays on top";
  EXPECT_EQ(shownColour(60, 91), 0);
  hideCursor();
  for (uint16_t row = 90; row <= 91 + ICON_SIZE; ++row)
    for (uint16_t x = 59; x <= 60 + ICON_SIZE; ++x) {
      bool inside = row >= 91 && row < 91 + ICON_SIZE && x >= 60 && x < 60 + ICON_SIZE;
      ASSERT_EQ(shownColour(x, row), inside ? 0 : 3) << x << "," << row;
    }
}

} // namespace
