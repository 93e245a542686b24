// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace host {

namespace {

bool parseHexPort(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 4) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end != 0 || v == 0 || v > 0xFFFF) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

bool parseUnsigned(const std::string& text, unsigned long min, unsigned long max, unsigned long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (*end != 0 || v < min || v > max || text[0] == '-') return false;
  out = v;
  return true;
}

bool parseClock(const std::string& text, int64_t& seconds) {
  std::tm tm{};
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
      consumed != static_cast<int>(text.size()))
    return false;
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 59 || tm.tm_year < 1980 || tm.tm_year > 2099)
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // The PC's clock is local time without a zone: keep the fields as they are.
  seconds = static_cast<int64_t>(timegm(&tm));
  return true;
}

int64_t hostLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<int64_t>(timegm(&local));
}

void setEnvironment(pc::MachineConfig& m, const std::string& name, const std::string* value) {
  for (auto it = m.environment.begin(); it != m.environment.end(); ++it) {
    if (it->first == name) {
      if (value) {
        it->second = *value;
      } else {
        m.environment.erase(it);
      }
      return;
    }
  }
  if (value) m.environment.emplace_back(name, *value);
}

} // namespace

const char* usageText() {
  return "Usage: vantor [host options] [program words]\n"
         "Vantor, a music ear-training program, on its own emulated PC.\n"
         "\n"
         "Host options:\n"
         "  --drive L=DIR          map DOS drive L: to host directory DIR (repeatable)\n"
         "  --install              copy missing or damaged data files into C:\\VANTOR first\n"
         "  --floppy none          no floppy drive (default: A: with no disk)\n"
         "  --cpu 8086|286|386|486 processor class (default 486)\n"
         "  --memory KB            conventional memory (default 640)\n"
         "  --mouse none           no mouse driver\n"
         "  --display ega          a display that fails the VGA test\n"
         "  --gus PORT|none        UltraSound port in hex (default 240)\n"
         "  --sb PORT|none         Sound Blaster port in hex (default 220)\n"
         "  --mpu PORT|none        MPU-401 port in hex (default 330)\n"
         "  --opl none             no FM chip\n"
         "  --env NAME=VALUE       set a DOS environment variable; --env NAME removes it\n"
         "  --headless             no window and no audio device (needed without a display)\n"
         "  --virtual-time         virtual machine time\n"
         "  --clock YYYY-MM-DDTHH:MM:SS  the PC's calendar at start\n"
         "  --script FILE          scripted input\n"
         "  --timeout S            exit with 124 after S seconds of machine time\n"
         "  --record FILE.wav      record all sound to a WAV file\n"
         "  --audio-rate HZ        output sample rate (default 48000)\n"
         "  --midi-log FILE        log every MIDI byte sent\n"
         "  --midi synth[=SF2]|out[=PORT]|none\n"
         "                         where MIDI goes: the built-in GM synthesizer (default; SF2:\n"
         "                         another soundfont), a host MIDI output port (by number or part\n"
         "                         of its name), or nowhere\n"
         "  --list-midi            list the host's MIDI output ports and exit\n"
         "  --scale N              window size, 640 x 480 times N (default: the largest that fits)\n"
         "  --fullscreen           start full screen (Alt+Enter toggles)\n"
         "  --journal              keep a training journal in C:\\VANTOR\\JOURNAL.TXT\n"
         "  --practice             practice mode: repeat, choose what is asked, see the score\n"
         "  --stats [FILE.html]    summarize the journal of drive C: (and write a report page)\n"
         "  --replay-seed SEED     train with the questions of a journal's seed or session id\n"
         "  --help, --version\n";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  pc::MachineConfig& m = o.machine;
  m.timeMode = pc::TimeMode::Real;
  m.headless = false;
  m.clockStart_s = hostLocalTime();
  bool envUltrasndTouched = false;
  std::vector<std::string> words(argv + 1, argv + argc);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.rfind("--", 0) != 0) {
      o.programWords.push_back(w);
      continue;
    }
    std::string name = w, value;
    bool hasInline = false;
    size_t eq = w.find('=');
    if (eq != std::string::npos) {
      name = w.substr(0, eq);
      value = w.substr(eq + 1);
      hasInline = true;
    }
    auto flag = [&](const char* n) {
      if (name != n) return false;
      if (hasInline) error = std::string(n) + " takes no value";
      return true;
    };
    auto takeValue = [&]() -> bool {
      if (hasInline) return true;
      if (i + 1 >= words.size()) {
        error = name + " needs a value";
        return false;
      }
      value = words[++i];
      return true;
    };
    auto bad = [&](const char* what) {
      error = "bad value for " + name + ": '" + value + "' (" + what + ")";
      return false;
    };
    if (flag("--help")) { o.help = true; }
    else if (flag("--version")) { o.version = true; }
    else if (flag("--install")) { o.install = true; }
    else if (flag("--headless")) { m.headless = true; }
    else if (flag("--virtual-time")) { m.timeMode = pc::TimeMode::Virtual; }
    else if (flag("--fullscreen")) { o.fullscreen = true; }
    else if (flag("--list-midi")) { o.listMidi = true; }
    else if (flag("--journal")) { o.programWords.push_back("journal"); }
    else if (flag("--practice")) { o.programWords.push_back("practice"); }
    else if (name == "--stats") {
      o.stats = true;
      // The page is optional: a following word that is no option names it.
      if (hasInline) o.statsPage = value;
      else if (i + 1 < words.size() && words[i + 1].rfind("--", 0) != 0) o.statsPage = words[++i];
      if (hasInline && value.empty()) return bad("FILE.html");
    }
    else if (name == "--midi" && hasInline) {
      // --midi=synth=... is ambiguous; the value is always a separate word.
      error = "--midi takes its value as the next word";
    } else {
      static const char* const VALUED[] = {"--drive", "--floppy", "--cpu", "--memory", "--mouse",
                                           "--display", "--gus", "--sb", "--mpu", "--opl", "--env",
                                           "--clock", "--script", "--timeout", "--record",
                                           "--audio-rate", "--midi-log", "--midi", "--scale",
                                           "--replay-seed"};
      bool known = false;
      for (const char* v : VALUED) known = known || name == v;
      if (!known) {
        error = "unknown option " + name + " (see --help)";
        return false;
      }
      if (!takeValue()) return false;
      unsigned long n;
      if (name == "--drive") {
        char letter = value.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        if (value.size() < 3 || value[1] != '=' || letter < 'A' || letter > 'Z') return bad("L=DIR, L a letter A to Z");
        m.drives[letter] = value.substr(2);
        if (letter == 'C') o.driveCGiven = true;
      } else if (name == "--floppy") {
        if (value != "none") return bad("none");
        m.floppy = false;
      } else if (name == "--cpu") {
        if (value == "8086") m.cpu = pc::CpuClass::I8086;
        else if (value == "286") m.cpu = pc::CpuClass::I286;
        else if (value == "386") m.cpu = pc::CpuClass::I386;
        else if (value == "486") m.cpu = pc::CpuClass::I486;
        else return bad("8086, 286, 386 or 486");
      } else if (name == "--memory") {
        if (!parseUnsigned(value, 64, 640, n)) return bad("64 to 640");
        m.memory_kb = static_cast<uint32_t>(n);
      } else if (name == "--mouse") {
        if (value != "none") return bad("none");
        m.mouse = false;
      } else if (name == "--display") {
        if (value != "ega") return bad("ega");
        m.vga = false;
      } else if (name == "--gus" || name == "--sb" || name == "--mpu") {
        uint16_t port = 0;
        if (value != "none" && !parseHexPort(value, port)) return bad("a hex port or none");
        (name == "--gus" ? m.gusPort : name == "--sb" ? m.sbPort : m.mpuPort) = port;
        o.portOptions.push_back(name);
      } else if (name == "--opl") {
        if (value != "none") return bad("none");
        m.opl = false;
      } else if (name == "--env") {
        size_t e = value.find('=');
        std::string envName = value.substr(0, e);
        if (envName.empty()) return bad("NAME=VALUE or NAME");
        if (envName == "ULTRASND") envUltrasndTouched = true;
        if (e == std::string::npos) {
          setEnvironment(m, envName, nullptr);
        } else {
          std::string envValue = value.substr(e + 1);
          setEnvironment(m, envName, &envValue);
        }
      } else if (name == "--clock") {
        if (!parseClock(value, m.clockStart_s)) return bad("YYYY-MM-DDTHH:MM:SS");
      } else if (name == "--script") {
        o.scriptPath = value;
      } else if (name == "--timeout") {
        char* end = nullptr;
        double s = std::strtod(value.c_str(), &end);
        if (*end != 0 || !(s > 0) || s > 1e7) return bad("seconds above 0");
        o.timeout_s = s;
      } else if (name == "--record") {
        m.recordPath = value;
      } else if (name == "--audio-rate") {
        if (!parseUnsigned(value, 8000, 192000, n)) return bad("8000 to 192000");
        m.audioRate_hz = static_cast<uint32_t>(n);
      } else if (name == "--midi-log") {
        m.midiLogPath = value;
      } else if (name == "--midi") {
        if (!(value == "synth" || value == "none" || value == "out" || value.rfind("synth=", 0) == 0 ||
              value.rfind("out=", 0) == 0))
          return bad("synth[=SF2], out[=PORT] or none");
        m.midiSink = value;
      } else if (name == "--replay-seed") {
        if (value.empty()) return bad("a seed 0..65535 or a session id");
        o.replaySeed = value;
      } else if (name == "--scale") {
        if (!parseUnsigned(value, 1, 8, n)) return bad("1 to 8");
        o.scale = static_cast<int>(n);
      } else {
        error = "unknown option " + name + " (see --help)";
        return false;
      }
    }
    if (!error.empty()) return false;
  }
  if (!envUltrasndTouched && m.gusPort != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%X,1,1,5,11", m.gusPort);
    std::string v = text;
    m.environment.insert(m.environment.begin(), {"ULTRASND", v});
  }
  return true;
}

namespace {

// An output file can be made when it is a file we may write, or a new name in a directory we may
// write; nothing is created here. Else the reason.
std::string whyNotCreatable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(path);
  if (fs::is_directory(p, ec)) return "it is a directory";
  if (fs::exists(p, ec)) {
    if (!fs::is_regular_file(p, ec)) return "not a regular file";
    return access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
  }
  fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (!fs::is_directory(dir, ec)) return "no directory " + dir.string();
  return access(dir.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

// A card on the bus: the port ranges it answers at, and the option that moves it (none for the
// OPL2, which sits at 388h on every PC).
struct CardPorts {
  const char* name;
  const char* option;
  uint32_t base;
  std::vector<std::pair<uint32_t, uint32_t>> ranges; // first and last port
};

std::vector<CardPorts> cardsOnTheBus(const pc::MachineConfig& m) {
  std::vector<CardPorts> cards;
  if (m.gusPort)
    cards.push_back(
        {"UltraSound", "--gus", m.gusPort, {{m.gusPort, m.gusPort + 0xFu}, {m.gusPort + 0x100u, m.gusPort + 0x107u}}});
  if (m.sbPort) cards.push_back({"Sound Blaster", "--sb", m.sbPort, {{m.sbPort, m.sbPort + 0xFu}}});
  if (m.mpuPort) cards.push_back({"MPU-401", "--mpu", m.mpuPort, {{m.mpuPort, m.mpuPort + 1u}}});
  if (m.opl) cards.push_back({"OPL2", nullptr, 0x388, {{0x388, 0x389}}});
  return cards;
}

bool overlap(const CardPorts& a, const CardPorts& b) {
  for (const auto& [aFirst, aLast] : a.ranges)
    for (const auto& [bFirst, bLast] : b.ranges)
      if (aFirst <= bLast && bFirst <= aLast) return true;
  return false;
}

} // namespace

bool checkCardPorts(const Options& o, std::string& error) {
  const std::vector<CardPorts> cards = cardsOnTheBus(o.machine);
  auto given = [&](const CardPorts& card) {
    return card.option && std::find(o.portOptions.begin(), o.portOptions.end(), card.option) != o.portOptions.end();
  };
  for (size_t i = 0; i < cards.size(); ++i) {
    for (size_t j = i + 1; j < cards.size(); ++j) {
      if (!overlap(cards[i], cards[j])) continue;
      // The line starts from the option the user gave: the later card of the two when both were.
      const CardPorts& moved = given(cards[j]) ? cards[j] : cards[i];
      const CardPorts& other = &moved == &cards[j] ? cards[i] : cards[j];
      char text[200];
      if (other.option)
        std::snprintf(text, sizeof text, "%s %X overlaps the %s at %Xh; move one with %s PORT or %s none", moved.option,
                      moved.base, other.name, other.base, other.option, other.option);
      else
        std::snprintf(text, sizeof text, "%s %X overlaps the %s at %Xh; move it with %s PORT or use --opl none",
                      moved.option, moved.base, other.name, other.base, moved.option);
      error = text;
      return false;
    }
  }
  return true;
}

bool checkOptionPaths(const Options& o, std::string& error) {
  namespace fs = std::filesystem;
  for (const auto& [letter, dir] : o.machine.drives) {
    std::error_code ec;
    std::string option = std::string("--drive ") + letter + "=" + dir;
    if (!fs::exists(dir, ec)) error = option + ": no such directory";
    else if (!fs::is_directory(dir, ec)) error = option + ": not a directory";
    if (!error.empty()) return false;
  }
  const std::pair<const char*, const std::string*> outputs[] = {{"--record", &o.machine.recordPath},
                                                                {"--midi-log", &o.machine.midiLogPath}};
  for (const auto& [option, path] : outputs) {
    if (path->empty()) continue;
    std::string reason = whyNotCreatable(*path);
    if (reason.empty()) continue;
    error = std::string(option) + " " + *path + ": cannot create the file (" + reason + ")";
    return false;
  }
  return true;
}

} // namespace host
