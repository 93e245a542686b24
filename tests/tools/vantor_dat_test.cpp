// SPDX-License-Identifier: GPL-2.0-or-later
// The built VANTOR.DAT and the tool that makes it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/bios/codepage437.h"
#include "shell/data_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// --- The built file -----------------------------------------------------------------------------

class BuiltDataFile : public ::testing::Test {
protected:
  static void SetUpTestSuite() { dat = readBytes(fs::path(VANTOR_BUILD_DATA_DIR) / "VANTOR.DAT"); }
  void SetUp() override { ASSERT_EQ(dat.size(), DATA_BLOCK_SIZE) << "VANTOR.DAT is missing or of the wrong size"; }
  static std::vector<uint8_t> dat;

  const uint8_t* glyph(int c) const { return &dat[FONT_OFFSET + 16 * c]; }
  uint8_t cursorPixel(int shape, int row, int col) const {
    return dat[CURSOR_OFFSET + CURSOR_SHAPE_BYTES * shape + 20 * row + col];
  }
};
std::vector<uint8_t> BuiltDataFile::dat;

TEST_F(BuiltDataFile, IsExactlyTheBlockTheProgramReads) {
  EXPECT_EQ(fs::file_size(fs::path(VANTOR_BUILD_DATA_DIR) / "VANTOR.DAT"), DATA_BLOCK_SIZE);
}

TEST_F(BuiltDataFile, BlankGlyphsAreBlankAndPrintableOnesAreDistinct) {
  // Glyph 0 pads list rows; 20h and FFh (no-break space) are spaces.
  for (int c : {0x00, 0x20, 0xFF})
    for (int row = 0; row < 16; ++row) EXPECT_EQ(glyph(c)[row], 0) << "glyph " << c << " row " << row;
  for (int c = 1; c < 256; ++c) {
    if (c == 0x20 || c == 0xFF) continue;
    bool any = false;
    for (int row = 0; row < 16; ++row) any |= glyph(c)[row] != 0;
    EXPECT_TRUE(any) << "glyph " << c << " is empty";
  }
  for (int a = 0x21; a < 0x7F; ++a)
    for (int b = a + 1; b < 0x7F; ++b)
      EXPECT_NE(std::vector<uint8_t>(glyph(a), glyph(a) + 16), std::vector<uint8_t>(glyph(b), glyph(b) + 16))
          << "glyphs " << a << " and " << b;
}

// Which edges of its cell a line-drawing glyph reaches tells whether the font is in code page 437
// order: a font in another order puts letters or other lines there.
TEST_F(BuiltDataFile, BoxDrawingGlyphsReachTheEdgesTheirCodesName) {
  struct Case {
    uint8_t c;
    bool up, down, left, right;
  };
  const Case cases[] = {
      {0xB3, true, true, false, false},  {0xC4, false, false, true, true}, {0xDA, false, true, false, true},
      {0xBF, false, true, true, false},  {0xC0, true, false, false, true}, {0xD9, true, false, true, false},
      {0xC5, true, true, true, true},    {0xBA, true, true, false, false}, {0xCD, false, false, true, true},
      {0xC9, false, true, false, true},  {0xBC, true, false, true, false}, {0xCE, true, true, true, true},
      {0xC3, true, true, false, true},   {0xB4, true, true, true, false},  {0xC2, false, true, true, true},
      {0xC1, true, false, true, true},
  };
  for (const Case& k : cases) {
    const uint8_t* g = glyph(k.c);
    bool left = false, right = false;
    for (int row = 0; row < 16; ++row) {
      left |= (g[row] & 0x80) != 0;
      right |= (g[row] & 0x01) != 0;
    }
    EXPECT_EQ(g[0] != 0, k.up) << std::hex << int(k.c);
    EXPECT_EQ(g[15] != 0, k.down) << std::hex << int(k.c);
    EXPECT_EQ(left, k.left) << std::hex << int(k.c);
    EXPECT_EQ(right, k.right) << std::hex << int(k.c);
  }
  // The blocks: full; lower and upper half, which make up the full cell between them; left and
  // right half, likewise.
  EXPECT_EQ(glyph(0xDC)[0], 0x00);
  EXPECT_EQ(glyph(0xDC)[15], 0xFF);
  EXPECT_EQ(glyph(0xDD)[0] & 0x80, 0x80);
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(glyph(0xDB)[row], 0xFF) << row;
    EXPECT_EQ(glyph(0xDC)[row] ^ glyph(0xDF)[row], 0xFF) << row;
    EXPECT_EQ(glyph(0xDD)[row] ^ glyph(0xDE)[row], 0xFF) << row;
    EXPECT_EQ(glyph(0xDD)[row], glyph(0xDD)[0]) << row;
  }
}

TEST_F(BuiltDataFile, ToolkitGlyphsFitTheButtonsThatShowThem) {
  const uint8_t* off = glyph(2);
  const uint8_t* on = glyph(3);
  // The checked box is the empty box with marks inside it, so both draw the same outline.
  for (int row = 0; row < 16; ++row) EXPECT_EQ(off[row] & ~on[row], 0) << row;
  EXPECT_NE(std::vector<uint8_t>(off, off + 16), std::vector<uint8_t>(on, on + 16));

  // A spin-box button shows only caption rows 4..11; the arrows point the way their codes say.
  for (int c : {4, 5})
    for (int row = 0; row < 16; ++row)
      if (row < 4 || row > 11) {
        EXPECT_EQ(glyph(c)[row], 0) << "glyph " << c << " row " << row;
      }
  auto width = [](uint8_t bits) { return __builtin_popcount(bits); };
  int upFirst = 4, upLast = 11;
  while (glyph(4)[upFirst] == 0) ++upFirst;
  while (glyph(4)[upLast] == 0) --upLast;
  EXPECT_LT(width(glyph(4)[upFirst]), width(glyph(4)[upLast]));
  for (int row = 0; row < 16; ++row) {
    int mirrored = upFirst + upLast - row;
    uint8_t expected = mirrored >= 0 && mirrored < 16 ? glyph(4)[mirrored] : 0;
    EXPECT_EQ(glyph(5)[row], expected) << "the down arrow is the up arrow upside down, row " << row;
  }
  // Left is right mirrored about column 4, the middle of the buttons' face.
  for (int row = 0; row < 16; ++row) {
    uint8_t right = glyph(6)[row], mirrored = 0;
    ASSERT_EQ(right & 0x80, 0) << "column 0 has no mirror in the cell, row " << row;
    for (int col = 1; col < 8; ++col)
      if (right & (0x80 >> col)) mirrored |= 0x80 >> (8 - col);
    EXPECT_EQ(glyph(7)[row], mirrored) << row;
  }
  EXPECT_NE(glyph(6)[7] & (0x80 >> 3), 0) << "the right arrow's broad end is on the left";
}

TEST_F(BuiltDataFile, CursorsAreColourIndexesDrawnFromTheirHotSpot) {
  for (int shape = 0; shape < CURSOR_SHAPES; ++shape) {
    bool topRow = false, leftColumn = false, showsOnBlack = false, showsOnGrey = false;
    for (int row = 0; row < 15; ++row)
      for (int col = 0; col < 20; ++col) {
        uint8_t v = cursorPixel(shape, row, col);
        EXPECT_TRUE(v <= 15 || v == 0xFF) << "shape " << shape << " (" << col << "," << row << ")";
        if (v == 0xFF) continue;
        topRow |= row == 0;
        leftColumn |= col == 0;
        showsOnBlack |= v != 0 && v != 6;
        showsOnGrey |= v != 7;
      }
    // The hot spot is the top-left pixel, so every picture starts right there.
    EXPECT_TRUE(topRow && leftColumn) << "shape " << shape << " does not start at its hot spot";
    EXPECT_TRUE(showsOnBlack && showsOnGrey) << "shape " << shape;
    for (int other = 0; other < shape; ++other) {
      const uint8_t* a = &dat[CURSOR_OFFSET + CURSOR_SHAPE_BYTES * shape];
      const uint8_t* b = &dat[CURSOR_OFFSET + CURSOR_SHAPE_BYTES * other];
      EXPECT_FALSE(std::equal(a, a + CURSOR_SHAPE_BYTES, b)) << "shapes " << shape << " and " << other;
    }
  }
  // The arrow's tip is the hot spot: one pixel in the top row, the outline widening below it.
  constexpr int ARROW = 3;
  EXPECT_NE(cursorPixel(ARROW, 0, 0), 0xFF);
  for (int col = 1; col < 20; ++col) EXPECT_EQ(cursorPixel(ARROW, 0, col), 0xFF) << col;
  for (int row = 1; row < 8; ++row) {
    EXPECT_NE(cursorPixel(ARROW, row, 0), 0xFF) << row;
    EXPECT_NE(cursorPixel(ARROW, row, row), 0xFF) << row;
    EXPECT_EQ(cursorPixel(ARROW, row, row + 1), 0xFF) << row;
  }
}

TEST_F(BuiltDataFile, IconIsASilhouetteWithTransparentSurroundings) {
  int black = 0;
  for (int i = 0; i < ICON_BYTES; ++i) black += dat[ICON_OFFSET + i] == 0;
  EXPECT_GT(black, ICON_BYTES / 8);
  EXPECT_LT(black, ICON_BYTES / 2);
  // The corners show what lies beneath.
  for (int i : {0, ICON_SIZE - 1, ICON_SIZE * (ICON_SIZE - 1), ICON_BYTES - 1}) EXPECT_NE(dat[ICON_OFFSET + i], 0);
}

// --- The tool -----------------------------------------------------------------------------------

fs::path toolPath() { return fs::path(VANTOR_EXE).parent_path() / "make_vantor_dat"; }
fs::path assets() { return fs::path(VANTOR_TEST_DIR).parent_path() / "assets"; }

struct ToolRun {
  int exitCode;
  std::string err;
};

ToolRun runTool(const std::vector<std::string>& args, const fs::path& dir) {
  std::string command = toolPath().string();
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>'" + (dir / "stderr.txt").string() + "'";
  int status = std::system(command.c_str());
  std::ifstream in(dir / "stderr.txt");
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

class DataFileTool : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vantor_dat_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The build command line with our own assets, the given font and perhaps one cursor replaced.
  std::vector<std::string> buildArgs(const fs::path& font, const std::string& replaceCursor = "",
                                     const fs::path& replacement = {}) {
    std::vector<std::string> args = {"build", "--font", font.string(), "--glyphs",
                                     (assets() / "font" / "toolkit_glyphs.txt").string()};
    for (const char* name : {"spare", "busy", "disk", "arrow", "text", "playing"}) {
      args.push_back("--cursor");
      args.push_back(name == replaceCursor ? replacement.string() : (assets() / "cursors" / (std::string(name) + ".txt")).string());
    }
    for (const std::string& a : {std::string("--icon"), (assets() / "icon" / "icon.txt").string(),
                                 std::string("--output"), (dir / "VANTOR.DAT").string()})
      args.push_back(a);
    return args;
  }

  fs::path dir;
};

// A console font whose glyph g shows the value g + 1 in every row and stands for the code page 437
// character g + 1: the tool must place it by its Unicode entry, not by its position.
std::string shiftedPsf1() {
  std::string psf = {'\x36', '\x04', '\x02', '\x10'};
  for (int g = 0; g < 256; ++g) psf += std::string(16, static_cast<char>(g + 1));
  for (int g = 0; g < 256; ++g) {
    uint32_t u = pc::cp437ToUnicode(static_cast<uint8_t>(g + 1));
    psf += static_cast<char>(u & 0xFF);
    psf += static_cast<char>(u >> 8);
    psf += "\xFF\xFF";
  }
  return psf;
}

std::string shiftedPsf2() {
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  std::string psf = le32(0x864AB572) + le32(0) + le32(32) + le32(1) + le32(256) + le32(16) + le32(16) + le32(8);
  for (int g = 0; g < 256; ++g) psf += std::string(16, static_cast<char>(g + 1));
  for (int g = 0; g < 256; ++g) {
    uint32_t u = pc::cp437ToUnicode(static_cast<uint8_t>(g + 1));
    if (u < 0x80) {
      psf += static_cast<char>(u);
    } else if (u < 0x800) {
      psf += static_cast<char>(0xC0 | u >> 6);
      psf += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      psf += static_cast<char>(0xE0 | u >> 12);
      psf += static_cast<char>(0x80 | (u >> 6 & 0x3F));
      psf += static_cast<char>(0x80 | (u & 0x3F));
    }
    psf += '\xFF';
  }
  return psf;
}

TEST_F(DataFileTool, PlacesConsoleGlyphsByTheirUnicodeEntries) {
  for (const auto& [name, font] : {std::pair{"psf1", shiftedPsf1()}, std::pair{"psf2", shiftedPsf2()}}) {
    SCOPED_TRACE(name);
    writeText(dir / "font.psf", font);
    ToolRun run = runTool(buildArgs(dir / "font.psf"), dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<uint8_t> dat = readBytes(dir / "VANTOR.DAT");
    ASSERT_EQ(dat.size(), DATA_BLOCK_SIZE);
    for (int c = 0; c < 256; ++c) {
      if (c >= 2 && c <= 7) continue; // the toolkit's own
      uint8_t expected = c == 0 ? 0 : static_cast<uint8_t>(c); // glyph c - 1 shows c
      EXPECT_EQ(dat[16 * c + 5], expected) << "character " << c;
    }
  }
}

TEST_F(DataFileTool, RefusesFaultyPicturesAndLeavesNoFile) {
  const std::string header = "legend . transparent\nlegend # 0 black\ncursor 3 arrow\n";
  const std::string row = "####################\n";
  auto rows = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += row;
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"short row", header + rows(5) + "###\n" + rows(9), "a row of 3 pixels, not 20"},
      {"unknown pixel", header + rows(5) + "###x################\n" + rows(9), "'x' is not in the legend"},
      {"too few rows", header + rows(14), "ends after 14 rows"},
      {"colour out of range", "legend . transparent\nlegend # 16 none\ncursor 3 arrow\n" + rows(15),
       "colours 0..15 or transparent"},
      {"shape given twice", header + rows(15) + "cursor 4 text\n" + rows(15), "cursor shape 4 is given twice"},
      {"no such shape", "legend # 0 black\ncursor 6 extra\n" + rows(15), "there is no cursor shape 6"},
  };
  writeText(dir / "font.psf", shiftedPsf1());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    writeText(dir / "cursor.txt", k.text);
    ToolRun run = runTool(buildArgs(dir / "font.psf", "arrow", dir / "cursor.txt"), dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(k.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "VANTOR.DAT"));
  }
}

TEST_F(DataFileTool, RefusesAFontThatLacksACodePageCharacter) {
  std::string font = shiftedPsf1();
  // Glyph B3h, which stands for character B4h, is given a private-use code point instead.
  size_t table = 4 + 256 * 16;
  font[table + 4 * 0xB3] = '\x00';
  font[table + 4 * 0xB3 + 1] = '\xE0';
  writeText(dir / "font.psf", font);
  ToolRun run = runTool(buildArgs(dir / "font.psf"), dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("B4h"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "VANTOR.DAT"));
}

TEST_F(DataFileTool, PreviewShowsTheBuiltFileAtTheScaleAsked) {
  fs::path built = fs::path(VANTOR_BUILD_DATA_DIR) / "VANTOR.DAT";
  auto pngSize = [](const fs::path& png) {
    std::vector<uint8_t> b = readBytes(png);
    if (b.size() < 24) return std::pair<uint32_t, uint32_t>{0, 0};
    auto be32 = [&](size_t at) { return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; };
    return std::pair<uint32_t, uint32_t>{be32(16), be32(20)};
  };
  ASSERT_EQ(runTool({"preview", built.string(), (dir / "one.png").string()}, dir).exitCode, 0);
  ASSERT_EQ(runTool({"preview", built.string(), (dir / "three.png").string(), "3"}, dir).exitCode, 0);
  auto one = pngSize(dir / "one.png"), three = pngSize(dir / "three.png");
  EXPECT_GT(one.first, 16u * 8);
  EXPECT_EQ(three.first, 3 * one.first);
  EXPECT_EQ(three.second, 3 * one.second);
}

} // namespace
