// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/screen_text.h"

#include <png.h>

#include <cstring>
#include <sstream>

#include "e2e/run_vantor.h"

namespace e2e {

namespace {

// The font of the built VANTOR.DAT: 256 glyphs of 16 rows.
const std::string& font() {
  static const std::string f = e2e::readFile(e2e::dataDirectory() + "/VANTOR.DAT").substr(0, 4096);
  return f;
}

// The printable character whose glyph is exactly these rows, '?' for none, ' ' for a blank cell.
char glyphFor(const uint8_t rows[16]) {
  bool blank = true;
  for (int r = 0; r < 16; ++r) blank &= rows[r] == 0;
  if (blank) return ' ';
  for (int c = 33; c < 127; ++c)
    if (std::memcmp(font().data() + 16 * c, rows, 16) == 0) return static_cast<char>(c);
  return '?';
}

} // namespace

Shot readShot(const std::string& path) {
  Shot shot;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return shot;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return shot;
  shot.width = static_cast<int>(png.width);
  shot.height = static_cast<int>(png.height);
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    shot.rgb.push_back(static_cast<uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
  return shot;
}

std::string readLine(const Shot& shot, int line, uint32_t fg, int x1, int x2) {
  auto on = [&](int x, int y) { return x <= x2 && shot.at(x, y) == fg; };
  int first = -1, last = -1;
  for (int x = x1; x <= x2; ++x) {
    for (int r = 0; r < 16; ++r) {
      if (on(x, line + r)) {
        if (first < 0) first = x;
        last = x;
      }
    }
  }
  if (first < 0) return "";
  for (int shift = 0; shift < 8; ++shift) {
    int x0 = first - shift;
    if (x0 < 0) break;
    std::string text;
    bool clean = true;
    for (int x = x0; x <= last && clean; x += 8) {
      uint8_t rows[16];
      for (int r = 0; r < 16; ++r) {
        rows[r] = 0;
        for (int j = 0; j < 8; ++j)
          if (x + j < shot.width && on(x + j, line + r)) rows[r] |= static_cast<uint8_t>(0x80 >> j);
      }
      char c = glyphFor(rows);
      clean = c != '?';
      text += c;
    }
    if (clean) return text;
  }
  return "?";
}


RunResult runWithShots(const TempDrive& drive, const std::string& script, const std::vector<std::string>& extraWords,
                       std::map<std::string, Shot>& shots, const std::string& beforeShot) {
  std::string text, line;
  std::istringstream lines(script);
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    if (line.rfind("shot ", 0) == 0) {
      names.push_back(line.substr(5));
      line = beforeShot + "shot " + drive.root + "/" + names.back() + ".png";
    }
    text += line + "\n";
  }
  writeFile(drive.root + "/script.txt", text);
  auto words = drive.baseWords();
  words.insert(words.end(), {"--script", drive.root + "/script.txt"});
  words.insert(words.end(), extraWords.begin(), extraWords.end());
  RunResult result = runVantor(words);
  for (const std::string& n : names) shots[n] = readShot(drive.root + "/" + n + ".png");
  return result;
}

} // namespace e2e
