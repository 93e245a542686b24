// SPDX-License-Identifier: GPL-2.0-or-later
// Builds VANTOR.DAT from readable sources, and draws a PNG preview of a built file.
//
//   make_vantor_dat build --font FONT.psf[.gz] --glyphs GLYPHS.txt --cursor FILE (six times)
//                         --icon FILE --output VANTOR.DAT
//   make_vantor_dat preview VANTOR.DAT PREVIEW.png [SCALE]
//
// The font comes from an 8x16 console font (PSF 1 or 2, gzip-compressed or not) put into code
// page 437 order through the font's Unicode table; the toolkit's own glyphs, the cursors and the
// icon are text pictures (one character per pixel, a legend in each file).
//
// Sections: [TEXT PICTURES] [CONSOLE FONT] [BUILD] [PREVIEW] [MAIN]
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/bios/codepage437.h"
#include "shell/data_file.h"

namespace {

constexpr int GLYPH_HEIGHT = 16;
constexpr int CURSOR_WIDTH = 20;
constexpr int CURSOR_HEIGHT = 15;
constexpr uint8_t TRANSPARENT = 0xFF;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// [TEXT PICTURES] ----------------------------------------------------------------------------
//
// Outside a picture: blank lines, comments starting with "#", and the keywords
//   legend C VALUE [words]   character C stands for VALUE (a number, or "transparent" for FFh)
//   glyph N [words]          16 rows of 8 follow: glyph N of the font
//   cursor N [words]         15 rows of 20 follow: cursor shape N
//   icon [words]             30 rows of 30 follow
// Inside a picture the next rows are taken literally, so "#" may be a pixel there.

struct Picture {
  std::string kind; // glyph, cursor, icon
  int number = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels; // legend values, row by row
};

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

int parseValue(const std::string& word, const std::string& where) {
  if (word == "transparent") return TRANSPARENT;
  char* end = nullptr;
  long value = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || value < 0 || value > 255) fail(where + ": bad value '" + word + "'");
  return static_cast<int>(value);
}

std::vector<Picture> readPictures(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::map<char, uint8_t> legend;
  std::vector<Picture> pictures;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string where = path + ":" + std::to_string(lineNumber);
    line = trimRight(line);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "legend") {
      std::string symbol, value;
      words >> symbol >> value;
      if (symbol.size() != 1 || value.empty()) fail(where + ": a legend is 'legend C VALUE'");
      if (legend.count(symbol[0])) fail(where + ": '" + symbol + "' is in the legend twice");
      legend[symbol[0]] = static_cast<uint8_t>(parseValue(value, where));
      continue;
    }
    Picture picture;
    picture.kind = keyword;
    if (keyword == "glyph" || keyword == "cursor") {
      std::string number;
      words >> number;
      picture.number = parseValue(number, where);
      picture.width = keyword == "glyph" ? 8 : CURSOR_WIDTH;
      picture.height = keyword == "glyph" ? GLYPH_HEIGHT : CURSOR_HEIGHT;
    } else if (keyword == "icon") {
      picture.width = picture.height = ICON_SIZE;
    } else {
      fail(where + ": unknown keyword '" + keyword + "'");
    }
    for (int row = 0; row < picture.height; ++row) {
      if (!std::getline(in, line)) fail(path + ": the " + keyword + " ends after " + std::to_string(row) + " rows");
      ++lineNumber;
      line = trimRight(line);
      where = path + ":" + std::to_string(lineNumber);
      if (static_cast<int>(line.size()) != picture.width)
        fail(where + ": a row of " + std::to_string(line.size()) + " pixels, not " + std::to_string(picture.width));
      for (char c : line) {
        auto it = legend.find(c);
        if (it == legend.end()) fail(where + ": '" + std::string(1, c) + "' is not in the legend");
        picture.pixels.push_back(it->second);
      }
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

// [CONSOLE FONT] -----------------------------------------------------------------------------

std::vector<uint8_t> readMaybeCompressed(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb"); // reads uncompressed files unchanged too
  if (!file) fail("cannot open " + path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[8192];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  bool failed = n < 0;
  gzclose(file);
  if (failed) fail("cannot read " + path);
  return bytes;
}

struct ConsoleFont {
  std::vector<std::vector<uint8_t>> glyphs; // 16 bytes each
  std::map<uint32_t, int> glyphOf;          // code point -> glyph index, first one wins
  bool hasUnicodeTable = false;
};

uint32_t readLe32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// PSF 1: magic 36h 04h, mode, bytes per glyph; the table lists 16-bit code points per glyph,
// each list ended by FFFFh, with FFFEh starting a sequence that we skip.
void readPsf1(const std::vector<uint8_t>& b, ConsoleFont& font) {
  uint8_t mode = b[2];
  size_t count = mode & 0x01 ? 512 : 256;
  if (b[3] != GLYPH_HEIGHT) fail("the console font is not 16 rows high");
  size_t tableAt = 4 + count * GLYPH_HEIGHT;
  if (b.size() < tableAt) fail("the console font is cut short");
  for (size_t g = 0; g < count; ++g)
    font.glyphs.emplace_back(b.begin() + 4 + g * GLYPH_HEIGHT, b.begin() + 4 + (g + 1) * GLYPH_HEIGHT);
  if (!(mode & 0x02)) return;
  font.hasUnicodeTable = true;
  size_t at = tableAt;
  for (size_t g = 0; g < count && at + 1 < b.size(); ++g) {
    bool inSequence = false;
    while (at + 1 < b.size()) {
      uint16_t u = b[at] | b[at + 1] << 8;
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) inSequence = true;
      else if (!inSequence) font.glyphOf.emplace(u, static_cast<int>(g));
    }
  }
}

// PSF 2: a header of eight 32-bit words; the table lists UTF-8 code points per glyph, each list
// ended by FFh, with FEh starting a sequence that we skip.
void readPsf2(const std::vector<uint8_t>& b, ConsoleFont& font) {
  if (b.size() < 32) fail("the console font is cut short");
  uint32_t headerSize = readLe32(b, 8), flags = readLe32(b, 12), count = readLe32(b, 16);
  uint32_t glyphBytes = readLe32(b, 20), height = readLe32(b, 24), width = readLe32(b, 28);
  if (width != 8 || height != GLYPH_HEIGHT || glyphBytes != GLYPH_HEIGHT) fail("the console font is not 8x16");
  size_t tableAt = headerSize + static_cast<size_t>(count) * glyphBytes;
  if (b.size() < tableAt) fail("the console font is cut short");
  for (size_t g = 0; g < count; ++g)
    font.glyphs.emplace_back(b.begin() + headerSize + g * glyphBytes, b.begin() + headerSize + (g + 1) * glyphBytes);
  if (!(flags & 0x01)) return;
  font.hasUnicodeTable = true;
  size_t at = tableAt;
  for (size_t g = 0; g < count && at < b.size(); ++g) {
    bool inSequence = false;
    while (at < b.size()) {
      uint8_t lead = b[at];
      if (lead == 0xFF) { ++at; break; }
      if (lead == 0xFE) { inSequence = true; ++at; continue; }
      int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (at + length > b.size()) fail("the console font's Unicode table is cut short");
      uint32_t u = length == 1 ? lead : lead & (0xFF >> (length + 1));
      for (int k = 1; k < length; ++k) u = u << 6 | (b[at + k] & 0x3F);
      at += length;
      if (!inSequence) font.glyphOf.emplace(u, static_cast<int>(g));
    }
  }
}

ConsoleFont readConsoleFont(const std::string& path) {
  std::vector<uint8_t> b = readMaybeCompressed(path);
  ConsoleFont font;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) readPsf1(b, font);
  else if (b.size() >= 4 && readLe32(b, 0) == 0x864AB572) readPsf2(b, font);
  else fail(path + " is not a PSF console font");
  return font;
}

// [BUILD] ------------------------------------------------------------------------------------

struct BuildOptions {
  std::string font, glyphs, icon, output;
  std::vector<std::string> cursors;
};

void buildFont(const BuildOptions& options, std::vector<uint8_t>& dat) {
  // Our own glyphs first, so that the console font need not have the characters they replace.
  std::vector<bool> ours(FONT_GLYPHS, false);
  for (const Picture& p : readPictures(options.glyphs)) {
    if (p.kind != "glyph") fail(options.glyphs + ": holds a " + p.kind + ", not only glyphs");
    ours[p.number] = true;
    for (int row = 0; row < GLYPH_HEIGHT; ++row) {
      uint8_t bits = 0;
      for (int col = 0; col < 8; ++col) {
        uint8_t v = p.pixels[8 * row + col];
        if (v > 1) fail(options.glyphs + ": glyph pixels are 0 or 1");
        bits |= v << (7 - col);
      }
      dat[FONT_OFFSET + 16 * p.number + row] = bits;
    }
  }

  ConsoleFont font = readConsoleFont(options.font);
  if (!font.hasUnicodeTable && font.glyphs.size() < FONT_GLYPHS)
    fail(options.font + " has fewer than 256 glyphs and no Unicode table");
  std::string missing;
  // Glyph 0 is the blank that pads list rows, whatever the console font puts there.
  for (int c = 1; c < FONT_GLYPHS; ++c) {
    if (ours[c]) continue;
    int g = c;
    if (font.hasUnicodeTable) {
      auto it = font.glyphOf.find(pc::cp437ToUnicode(static_cast<uint8_t>(c)));
      if (it == font.glyphOf.end()) {
        char name[16];
        std::snprintf(name, sizeof name, " %02Xh", c);
        missing += name;
        continue;
      }
      g = it->second;
    }
    std::copy(font.glyphs[g].begin(), font.glyphs[g].end(), dat.begin() + FONT_OFFSET + 16 * c);
  }
  if (!missing.empty()) fail(options.font + " has no glyph for the code page 437 characters" + missing);
}

void buildCursors(const BuildOptions& options, std::vector<uint8_t>& dat) {
  std::vector<bool> seen(CURSOR_SHAPES, false);
  for (const std::string& path : options.cursors) {
    for (const Picture& p : readPictures(path)) {
      if (p.kind != "cursor") fail(path + ": holds a " + p.kind + ", not a cursor");
      if (p.number >= CURSOR_SHAPES) fail(path + ": there is no cursor shape " + std::to_string(p.number));
      if (seen[p.number]) fail(path + ": cursor shape " + std::to_string(p.number) + " is given twice");
      seen[p.number] = true;
      for (uint8_t v : p.pixels)
        if (v > 15 && v != TRANSPARENT) fail(path + ": cursor pixels are colours 0..15 or transparent");
      std::copy(p.pixels.begin(), p.pixels.end(), dat.begin() + CURSOR_OFFSET + CURSOR_SHAPE_BYTES * p.number);
    }
  }
  for (int i = 0; i < CURSOR_SHAPES; ++i)
    if (!seen[i]) fail("cursor shape " + std::to_string(i) + " is missing");
}

void buildIcon(const BuildOptions& options, std::vector<uint8_t>& dat) {
  std::vector<Picture> pictures = readPictures(options.icon);
  if (pictures.size() != 1 || pictures[0].kind != "icon") fail(options.icon + ": holds not exactly one icon");
  std::copy(pictures[0].pixels.begin(), pictures[0].pixels.end(), dat.begin() + ICON_OFFSET);
}

void build(const BuildOptions& options) {
  if (options.font.empty() || options.glyphs.empty() || options.icon.empty() || options.output.empty())
    fail("build needs --font, --glyphs, --icon and --output");
  std::vector<uint8_t> dat(DATA_BLOCK_SIZE, 0);
  buildFont(options, dat);
  buildCursors(options, dat);
  buildIcon(options, dat);
  // Through a temporary name, so that a failed build never leaves half a file for the next step.
  std::string partial = options.output + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
    if (!out) fail("cannot write " + partial);
  }
  if (std::rename(partial.c_str(), options.output.c_str()) != 0) fail("cannot rename " + partial + " to " + options.output);
}

// [PREVIEW] ----------------------------------------------------------------------------------
//
// The font as a 16 x 16 table (black on light grey, as the toolkit draws captions), the six
// cursors over light grey and over black, and the icon over light grey and over light blue.

// The program's 16 colours as 6-bit DAC values, for the preview only.
const uint8_t PREVIEW_PALETTE[16][3] = {
    {0, 0, 0},   {36, 56, 60}, {0, 52, 52},  {0, 40, 60},  {0, 28, 48},  {0, 0, 60},
    {0, 0, 0},   {42, 42, 42}, {21, 21, 21}, {0, 63, 0},   {0, 63, 0},   {0, 63, 63},
    {63, 63, 0}, {63, 0, 63},  {63, 0, 0},   {63, 63, 63},
};

struct Canvas {
  int width, height;
  std::vector<uint8_t> colour; // palette indexes
  void fill(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) colour[j * width + i] = c;
  }
  void set(int x, int y, uint8_t c) { colour[y * width + x] = c; }
};

void writePng(const Canvas& canvas, int scale, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fail("cannot create " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(3 * canvas.width * scale);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    fail("cannot write " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, canvas.width * scale, canvas.height * scale, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < canvas.height * scale; ++y) {
    for (int x = 0; x < canvas.width * scale; ++x) {
      const uint8_t* rgb = PREVIEW_PALETTE[canvas.colour[(y / scale) * canvas.width + x / scale] & 0x0F];
      for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<uint8_t>(rgb[k] * 255 / 63);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) fail("cannot write " + path);
}

void preview(const std::string& datPath, const std::string& pngPath, int scale) {
  std::ifstream in(datPath, std::ios::binary);
  std::vector<uint8_t> dat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (dat.size() < DATA_BLOCK_SIZE) fail(datPath + " is shorter than " + std::to_string(DATA_BLOCK_SIZE) + " bytes");

  constexpr int CELL_W = 9, CELL_H = 17; // a glyph and a one-pixel gap
  constexpr int FONT_W = 16 * CELL_W + 1, FONT_H = 16 * CELL_H + 1;
  constexpr int SIDE_X = FONT_W + 8;
  constexpr int CURSOR_CELL = CURSOR_WIDTH + 4;
  Canvas canvas{SIDE_X + CURSOR_SHAPES * CURSOR_CELL + 4, FONT_H, {}};
  canvas.colour.assign(canvas.width * canvas.height, 8);

  canvas.fill(0, 0, FONT_W, FONT_H, 8);
  for (int c = 0; c < FONT_GLYPHS; ++c) {
    int x0 = 1 + (c % 16) * CELL_W, y0 = 1 + (c / 16) * CELL_H;
    canvas.fill(x0, y0, 8, GLYPH_HEIGHT, 7);
    for (int row = 0; row < GLYPH_HEIGHT; ++row)
      for (int col = 0; col < 8; ++col)
        if (dat[FONT_OFFSET + 16 * c + row] & (0x80 >> col)) canvas.set(x0 + col, y0 + row, 0);
  }

  const uint8_t cursorBackgrounds[2] = {7, 0};
  for (int i = 0; i < CURSOR_SHAPES; ++i) {
    for (int b = 0; b < 2; ++b) {
      int x0 = SIDE_X + i * CURSOR_CELL, y0 = 4 + b * (CURSOR_HEIGHT + 6);
      canvas.fill(x0, y0, CURSOR_CELL - 2, CURSOR_HEIGHT + 4, cursorBackgrounds[b]);
      for (int k = 0; k < CURSOR_HEIGHT; ++k)
        for (int j = 0; j < CURSOR_WIDTH; ++j) {
          uint8_t v = dat[CURSOR_OFFSET + CURSOR_SHAPE_BYTES * i + CURSOR_WIDTH * k + j];
          if (v != TRANSPARENT) canvas.set(x0 + 1 + j, y0 + 2 + k, v);
        }
    }
  }

  const uint8_t iconBackgrounds[2] = {7, 1};
  for (int b = 0; b < 2; ++b) {
    int x0 = SIDE_X + b * (ICON_SIZE + 12), y0 = 2 * (CURSOR_HEIGHT + 6) + 12;
    canvas.fill(x0, y0, ICON_SIZE + 8, ICON_SIZE + 8, iconBackgrounds[b]);
    for (int i = 0; i < ICON_SIZE; ++i)
      for (int j = 0; j < ICON_SIZE; ++j)
        if (dat[ICON_OFFSET + ICON_SIZE * i + j] == 0) canvas.set(x0 + 4 + j, y0 + 4 + i, 0);
  }
  writePng(canvas, scale, pngPath);
}

// [MAIN] -------------------------------------------------------------------------------------

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "preview" && (args.size() == 3 || args.size() == 4)) {
    int scale = args.size() == 4 ? std::atoi(args[3].c_str()) : 1;
    if (scale < 1 || scale > 16) fail("the scale is 1..16");
    preview(args[1], args[2], scale);
    return 0;
  }
  if (!args.empty() && args[0] == "build") {
    BuildOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
      if (i + 1 >= args.size()) fail(args[i] + " needs a value");
      const std::string& value = args[++i];
      if (args[i - 1] == "--font") options.font = value;
      else if (args[i - 1] == "--glyphs") options.glyphs = value;
      else if (args[i - 1] == "--cursor") options.cursors.push_back(value);
      else if (args[i - 1] == "--icon") options.icon = value;
      else if (args[i - 1] == "--output") options.output = value;
      else fail("unknown option " + args[i - 1]);
    }
    build(options);
    return 0;
  }
  std::fprintf(stderr,
               "usage: make_vantor_dat build --font FONT.psf[.gz] --glyphs FILE --cursor FILE... --icon FILE "
               "--output VANTOR.DAT\n"
               "       make_vantor_dat preview VANTOR.DAT PREVIEW.png [SCALE]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_vantor_dat: %s\n", e.what());
    return 1;
  }
}
