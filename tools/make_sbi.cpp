// SPDX-License-Identifier: GPL-2.0-or-later
// Builds an SBI instrument file (51 bytes) from a text of named fields, one `name = value` a line,
// `#` starting a comment. Every field must be given exactly once; the operator fields are given
// for both `modulator.` and `carrier.`.
//
//   make_sbi INPUT.sbi.txt OUTPUT.SBI
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Field {
  const char* name;
  int maximum;
};

// The bit fields of one operator, in the order the YM3812 registers hold them.
constexpr std::array<Field, 12> OPERATOR_FIELDS = {{
    {"tremolo", 1}, {"vibrato", 1}, {"sustain", 1}, {"keyScaleRate", 1}, {"multiplier", 15},
    {"keyScaleLevel", 3}, {"totalLevel", 63},
    {"attack", 15}, {"decay", 15},
    {"sustainLevel", 15}, {"release", 15},
    {"waveform", 3},
}};
constexpr std::array<Field, 2> CHANNEL_FIELDS = {{{"feedback", 7}, {"connection", 1}}};
constexpr size_t NAME_BYTES = 32;
constexpr size_t SBI_BYTES = 51;

std::string trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

struct Source {
  std::string path;
  std::string name;
  bool hasName = false;
  std::map<std::string, int> values;
};

bool fail(const std::string& where, const std::string& message) {
  std::cerr << where << ": " << message << "\n";
  return false;
}

int maximumOf(const std::string& key) {
  for (const char* prefix : {"modulator.", "carrier."}) {
    std::string p = prefix;
    if (key.compare(0, p.size(), p) != 0) continue;
    for (const Field& f : OPERATOR_FIELDS)
      if (key.substr(p.size()) == f.name) return f.maximum;
  }
  for (const Field& f : CHANNEL_FIELDS)
    if (key == f.name) return f.maximum;
  return -1;
}

bool parse(std::istream& in, Source& source) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string where = source.path + ":" + std::to_string(number);
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) return fail(where, "expected `field = value`");
    std::string key = trim(line.substr(0, equals));
    std::string text = trim(line.substr(equals + 1));
    if (key == "name") {
      if (source.hasName) return fail(where, "`name` given twice");
      if (text.size() >= NAME_BYTES) return fail(where, "name longer than 31 characters");
      source.name = text;
      source.hasName = true;
      continue;
    }
    int maximum = maximumOf(key);
    if (maximum < 0) return fail(where, "unknown field `" + key + "`");
    if (source.values.count(key)) return fail(where, "`" + key + "` given twice");
    size_t used = 0;
    int value = -1;
    try {
      value = std::stoi(text, &used, 10);
    } catch (...) {
      used = 0;
    }
    if (used == 0 || used != text.size() || value < 0 || value > maximum)
      return fail(where, "`" + key + "` must be a number 0.." + std::to_string(maximum));
    source.values[key] = value;
  }
  return true;
}

bool complete(const Source& source) {
  bool ok = source.hasName || fail(source.path, "missing `name`");
  for (const char* prefix : {"modulator.", "carrier."})
    for (const Field& f : OPERATOR_FIELDS)
      if (!source.values.count(std::string(prefix) + f.name))
        ok = fail(source.path, std::string("missing `") + prefix + f.name + "`");
  for (const Field& f : CHANNEL_FIELDS)
    if (!source.values.count(f.name)) ok = fail(source.path, std::string("missing `") + f.name + "`");
  return ok;
}

// The five register bytes of one operator: 20h, 40h, 60h, 80h, E0h.
std::array<uint8_t, 5> operatorBytes(const Source& s, const std::string& op) {
  auto v = [&](const char* field) { return s.values.at(op + "." + field); };
  return {
      static_cast<uint8_t>(v("tremolo") << 7 | v("vibrato") << 6 | v("sustain") << 5 |
                           v("keyScaleRate") << 4 | v("multiplier")),
      static_cast<uint8_t>(v("keyScaleLevel") << 6 | v("totalLevel")),
      static_cast<uint8_t>(v("attack") << 4 | v("decay")),
      static_cast<uint8_t>(v("sustainLevel") << 4 | v("release")),
      static_cast<uint8_t>(v("waveform")),
  };
}

std::array<uint8_t, SBI_BYTES> encode(const Source& s) {
  std::array<uint8_t, SBI_BYTES> out{};
  out[0] = 'S';
  out[1] = 'B';
  out[2] = 'I';
  out[3] = 0x1A;
  for (size_t i = 0; i < s.name.size(); ++i) out[4 + i] = static_cast<uint8_t>(s.name[i]);
  auto modulator = operatorBytes(s, "modulator");
  auto carrier = operatorBytes(s, "carrier");
  // Modulator and carrier alternate, register by register.
  for (size_t i = 0; i < modulator.size(); ++i) {
    out[36 + 2 * i] = modulator[i];
    out[37 + 2 * i] = carrier[i];
  }
  out[46] = static_cast<uint8_t>(s.values.at("feedback") << 1 | s.values.at("connection"));
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sbi INPUT.sbi.txt OUTPUT.SBI\n";
    return 2;
  }
  Source source;
  source.path = argv[1];
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  if (!parse(in, source) || !complete(source)) return 1;
  auto bytes = encode(source);
  // Through a temporary name, so a failed write never leaves a short file behind.
  std::string partial = std::string(argv[2]) + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << partial << ": cannot write\n";
      return 1;
    }
  }
  if (std::rename(partial.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot replace\n";
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
