// What the end-to-end tests of the training read off the screen and type into it: the training
// lines' text from a screenshot in the program's own font, note names, and the script steps that
// arm a training and answer it.
#pragma once
#include <png.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/run_vantor.h"

namespace e2e {

// Screen lines of the training lines (their display rows less 40).
constexpr int STATUS_LINE = 210;
constexpr int SEQUENCE_LINE = 340;
constexpr int RESULT_LINE = 420;
// --- Reading a screenshot ------------------------------------------------------------------------

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb; // 0x00RRGGBB
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

inline Shot readShot(const std::string& path) {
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

// The font of the built VANTOR.DAT: 256 glyphs of 16 rows.
inline const std::string& font() {
  static const std::string f = e2e::readFile(e2e::dataDirectory() + "/VANTOR.DAT").substr(0, 4096);
  return f;
}

// The printable character whose glyph is exactly these rows, '?' for none, ' ' for a blank cell.
inline char glyphFor(const uint8_t rows[16]) {
  bool blank = true;
  for (int r = 0; r < 16; ++r) blank &= rows[r] == 0;
  if (blank) return ' ';
  for (int c = 33; c < 127; ++c)
    if (std::memcmp(font().data() + 16 * c, rows, 16) == 0) return static_cast<char>(c);
  return '?';
}

// The text in colour `fg` of the 16 screen lines from `line` between columns x1 and x2, whatever
// column it starts in: white on black between the meter panels for the training lines.
inline std::string readLine(const Shot& shot, int line, uint32_t fg = 0xFFFFFF, int x1 = 72, int x2 = 568) {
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

// --- Names --------------------------------------------------------------------------

inline int noteNumber(const std::string& name) {
  static const char* const NAMES[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  for (int pc = 11; pc >= 0; --pc) {
    size_t n = std::strlen(NAMES[pc]);
    if (name.compare(0, n, NAMES[pc]) == 0 && name.size() > n && std::isdigit(static_cast<unsigned char>(name[n])))
      return pc + 12 * std::stoi(name.substr(n));
  }
  return -1;
}

// The notes named on a sequence line, "Sequence was:  c5 e5 ".
inline std::vector<int> sequenceNotes(const std::string& line) {
  std::vector<int> notes;
  const std::string head = "Sequence was:  ";
  if (line.compare(0, head.size(), head) != 0) return notes;
  std::istringstream words(line.substr(head.size()));
  for (std::string w; words >> w;) notes.push_back(noteNumber(w));
  return notes;
}

// The input-mode dialog: the "Keyboard" check box, then Enter.
const std::string KEYBOARD_MODE = "key n\nwait 300ms\nclick 283 207\nwait 300ms\nkey Enter\nwait 300ms\n";

// Interval training with three intervals armed with Ok, then Enter: four tones of 17 ticks.
const std::string ARM_THREE_INTERVALS =
    "key i\nwait 300ms\nkey n\ntype 3\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 4500ms\n";

// The middle of the mouse window's button for `semitones`, as screen coordinates.
inline std::string clickInterval(int semitones) {
  static const bool RIGHT[13] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0};
  static const int Y[13] = {35, 47, 61, 73, 87, 113, 125, 139, 151, 165, 177, 191, 217};
  int x = RIGHT[semitones] ? 480 - 180 + 40 : 160 + 10 + 40;
  int line = 135 + Y[semitones] + 12 - 40;
  return "click " + std::to_string(x) + " " + std::to_string(line) + "\n";
}

inline int folded(int from, int to) {
  int d = to - from;
  return std::abs(d > 12 ? d % 12 : d);
}

// A CRD file of one group: 25 bytes of header and 21 bytes for each chord.
inline std::string crdFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chords) {
  std::string f = "\x0D\x45\x54\x0E";
  std::string name = "E2E chords";
  name.resize(20, '\0');
  f += name;
  f += static_cast<char>(chords.size());
  for (const auto& [symbol, notes] : chords) {
    std::string record = symbol;
    record.resize(10, '\0');
    record += static_cast<char>(notes.size());
    std::string offsets(notes.begin(), notes.end());
    offsets.resize(10, '\0');
    f += record + offsets;
  }
  return f;
}

// The roots named on a sequence line of maj7 chords in the range c5 to f5, "Sequence was:  Cmaj7
// Emaj7 "; empty when the line is not of that form.
inline std::vector<int> maj7Roots(const std::string& line) {
  const std::string head = "Sequence was:  ";
  if (line.compare(0, head.size(), head) != 0) return {};
  std::istringstream words(line.substr(head.size()));
  std::vector<int> roots;
  static const char* const PITCHES[6] = {"C", "C#", "D", "D#", "E", "F"};
  for (std::string w; words >> w;) {
    if (w.size() <= 4 || w.substr(w.size() - 4) != "maj7") return {};
    std::string pitch = w.substr(0, w.size() - 4);
    int root = -1;
    for (int p = 0; p < 6; ++p)
      if (pitch == PITCHES[p]) root = 60 + p;
    if (root < 0) return {};
    roots.push_back(root);
  }
  return roots;
}

// Runs the program on the drive with `words` after the base words and the script, in which
// `shot NAME` lines become screenshots in the drive's root, read back into `shots` by name.
inline RunResult runScript(const TempDrive& drive, const std::string& script, const std::vector<std::string>& words,
                           std::map<std::string, Shot>& shots) {
  std::string text, line;
  std::istringstream lines(script);
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    if (line.rfind("shot ", 0) == 0) {
      names.push_back(line.substr(5));
      line = "shot " + drive.root + "/" + names.back() + ".png";
    }
    text += line + "\n";
  }
  writeFile(drive.root + "/script.txt", text);
  std::vector<std::string> all = drive.baseWords();
  all.insert(all.end(), {"--script", drive.root + "/script.txt"});
  all.insert(all.end(), words.begin(), words.end());
  RunResult result = runVantor(all);
  for (const std::string& n : names) shots[n] = readShot(drive.root + "/" + n + ".png");
  return result;
}

} // namespace e2e
