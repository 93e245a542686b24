#include "e2e/screen_reader.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "graphics/palette.h"
#include "sound/audio_measure.h"

namespace e2e {

namespace {

// The font of the built VANTOR.DAT: 256 glyphs of 16 rows.
const std::string& font() {
  static const std::string f = readFile(dataDirectory() + "/VANTOR.DAT").substr(0, 4096);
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

Recording readWav(const std::string& path) {
  std::string b = readFile(path);
  Recording rec;
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                 static_cast<uint8_t>(b[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
  };
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    uint32_t size = le32(at + 4);
    if (id == "fmt ") rec.rate = le32(at + 12);
    if (id == "data") {
      std::vector<int16_t> samples(std::min<size_t>(size, b.size() - at - 8) / 2);
      std::memcpy(samples.data(), b.data() + at + 8, samples.size() * 2);
      rec.mono = testing_sound::toMono(samples);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return rec;
}

std::vector<Segment> soundingSegments(const Recording& rec, double threshold) {
  std::vector<double> env = testing_sound::envelope(rec.mono, rec.rate, 0.001);
  std::vector<Segment> out;
  for (size_t i = 0; i < env.size(); ++i) {
    if (env[i] < threshold) continue;
    if (!out.empty() && out.back().to_ms >= static_cast<double>(i) - 0.5) out.back().to_ms = i + 1.0;
    else out.push_back({static_cast<double>(i), i + 1.0});
  }
  return out;
}

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

double pitchIn(const Recording& rec, const Segment& s, double expectedHz) {
  double margin = s.length() * 0.2;
  auto part = testing_sound::slice(rec.mono, rec.rate, (s.from_ms + margin) / 1000, (s.to_ms - margin) / 1000);
  return testing_sound::strongestNear(part, rec.rate, expectedHz).frequency;
}

uint32_t colourRgb(uint8_t colour) {
  // The DAC's 6 bits widened to 8 as the screen does.
  auto eight = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  const uint8_t* c = PALETTE + 3 * colour;
  return eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}

void Session::run(const std::string& script, std::vector<std::string> extra) {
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
  auto words = drive.baseWords();
  words.insert(words.end(), {"--script", drive.root + "/script.txt", "--record", drive.root + "/sound.wav"});
  words.insert(words.end(), extra.begin(), extra.end());
  result = runVantor(words);
  for (const std::string& n : names) shots[n] = readShot(drive.root + "/" + n + ".png");
  wav = readWav(drive.root + "/sound.wav");
}

} // namespace e2e
