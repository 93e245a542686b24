// SPDX-License-Identifier: GPL-2.0-or-later
// The file is text: a first line naming the format, the soundfont's identity, then one line per
// gain, each written as a hexadecimal float so that a gain read back is the very gain measured and
// a run from the cache sounds exactly as the run that measured.
#include "host/midi/synth_level_cache.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

namespace {

// A change to the meter, which would find other gains, changes this line, so older files are
// measured again.
constexpr const char* FORMAT_LINE = "vantor synthesizer levels 2";

constexpr int MAX_BANK = 16383; // the 14-bit bank select

uint64_t fnv1a(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

fs::path cacheHome() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return fs::path(home) / ".cache";
}

std::string identityText(const SoundfontIdentity& id) {
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "size %ju\nmtime %" PRId64 "\nrate %a\n", id.size_bytes, id.mtime_ns,
                id.meterRate_hz);
  return std::string(FORMAT_LINE) + "\nsoundfont " + id.path + "\n" + numbers;
}

// A gain as written: finite and within what the meter ever gives.
bool parseGain(const std::string& text, float& gain) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0 || value > 1000) return false;
  gain = static_cast<float>(value);
  return true;
}

} // namespace

bool soundfontIdentity(const std::string& path, double meterRate_hz, SoundfontIdentity& identity) {
  std::error_code ec;
  // The file itself, so the alternatives link default-GM.sf2 and the soundfont it names share one entry.
  fs::path absolute = fs::canonical(path, ec);
  if (ec) return false;
  uintmax_t size = fs::file_size(absolute, ec);
  if (ec) return false;
  fs::file_time_type mtime = fs::last_write_time(absolute, ec);
  if (ec) return false;
  identity.path = absolute.lexically_normal().string();
  identity.size_bytes = size;
  identity.mtime_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(mtime).time_since_epoch()).count();
  identity.meterRate_hz = meterRate_hz;
  return true;
}

std::string synthLevelCacheFile(const SoundfontIdentity& identity) {
  fs::path home = cacheHome();
  if (home.empty()) return {};
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, fnv1a(identity.path));
  std::string stem = fs::path(identity.path).stem().string();
  return (home / "vantor" / "synth-levels" / (stem + "-" + hash + ".txt")).string();
}

bool readSynthLevels(const std::string& file, const SoundfontIdentity& identity, SoundfontLevels& levels) {
  levels = SoundfontLevels{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string expected = identityText(identity);
  std::string head(expected.size(), '\0');
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size())) || head != expected) return false;
  SoundfontLevels read;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, gainText, rest;
    float gain = 0;
    if (!(words >> kind)) return false;
    if (kind == "soundfont-gain") {
      if (!(words >> gainText) || (words >> rest) || !parseGain(gainText, gain) || read.soundfontGainKnown) return false;
      read.soundfontGainKnown = true;
      read.soundfontGain = gain;
    } else if (kind == "preset") {
      int bank = -1, program = -1;
      if (!(words >> bank >> program >> gainText) || (words >> rest) || bank < 0 || bank > MAX_BANK || program < 0 ||
          program > 127 || !parseGain(gainText, gain))
        return false;
      int key = bank * 128 + program;
      if (!read.presetGains.emplace(key, gain).second) return false;
    } else {
      return false;
    }
  }
  // Every file this host writes ends with a line break: anything else was cut short.
  if (!in.eof() || (!line.empty())) return false;
  levels = std::move(read);
  return true;
}

bool writeSynthLevels(const std::string& file, const SoundfontIdentity& identity, const SoundfontLevels& levels,
                      std::string& error) {
  std::error_code ec;
  fs::path target(file);
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = target.parent_path().string() + ": " + ec.message();
    return false;
  }
  std::string text = identityText(identity);
  char line[96];
  if (levels.soundfontGainKnown) {
    std::snprintf(line, sizeof line, "soundfont-gain %a\n", static_cast<double>(levels.soundfontGain));
    text += line;
  }
  for (const auto& [key, gain] : levels.presetGains) {
    std::snprintf(line, sizeof line, "preset %d %d %a\n", key / 128, key % 128, static_cast<double>(gain));
    text += line;
  }
  // A name of this process's own, so two programs writing at once each rename a whole file.
  fs::path temporary = target;
  temporary += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      error = temporary.string() + ": cannot be written";
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    error = file + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

} // namespace host
