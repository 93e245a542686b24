// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/options.h"

#include "host/script.h"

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
  // Hex digits only: strtoul would take a sign, blanks or a 0x.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end != 0 || v == 0 || v > 0xFFFF) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

bool parseUnsigned(const std::string& text, unsigned long min, unsigned long max, unsigned long& out) {
  // Digits only: strtoul would take a sign or leading blanks, and saturates on overflow.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != 0 || v < min || v > max) return false;
  out = v;
  return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

bool parseClock(const std::string& text, int64_t& seconds) {
  // Exactly YYYY-MM-DDTHH:MM:SS: sscanf alone would take signs and blanks inside the fields.
  static const char PATTERN[] = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != sizeof PATTERN - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (PATTERN[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != PATTERN[i]) return false;
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return false;
  if (tm.tm_year < 1980 || tm.tm_year > 2099 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 ||
      tm.tm_mday > daysInMonth(tm.tm_year, tm.tm_mon) || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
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

// How an option takes its value: none; the next word or after `=`; only the next word (a value
// with `=` of its own would be ambiguous); or an optional next word that is no option.
enum class Takes { Nothing, Value, NextWord, MaybeNextWord };

// One host option: its name, its argument as --help shows it, how it takes its value, what it
// does with it (false with the form it expects in `form`), and its line in --help.
struct HostOption {
  const char* name;
  const char* argument;
  Takes takes;
  bool (*apply)(Options& o, const std::string& value, std::string& form);
  const char* help;
};

bool expect(bool ok, std::string& form, const char* expected) {
  if (!ok) form = expected;
  return ok;
}

bool applyDrive(Options& o, const std::string& value, std::string& form) {
  char letter = value.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  if (!expect(value.size() >= 3 && value[1] == '=' && letter >= 'A' && letter <= 'Z', form, "L=DIR, L a letter A to Z"))
    return false;
  o.machine.drives[letter] = value.substr(2);
  if (letter == 'C') o.driveCGiven = true;
  return true;
}

// The options whose one value is the word `none` (or `ega`), switching a part of the PC off.
template <auto Member, bool Value>
bool applySwitch(Options& o, const std::string& value, std::string& form) {
  const char* word = Member == &pc::MachineConfig::vga ? "ega" : "none";
  if (!expect(value == word, form, word)) return false;
  o.machine.*Member = Value;
  return true;
}

bool applyCpu(Options& o, const std::string& value, std::string& form) {
  static const std::pair<const char*, pc::CpuClass> CLASSES[] = {
      {"8086", pc::CpuClass::I8086}, {"286", pc::CpuClass::I286}, {"386", pc::CpuClass::I386}, {"486", pc::CpuClass::I486}};
  for (const auto& [name, cpu] : CLASSES) {
    if (value != name) continue;
    o.machine.cpu = cpu;
    return true;
  }
  form = "8086, 286, 386 or 486";
  return false;
}

bool applyMemory(Options& o, const std::string& value, std::string& form) {
  unsigned long n;
  if (!expect(parseUnsigned(value, 64, 640, n), form, "64 to 640")) return false;
  o.machine.memory_kb = static_cast<uint32_t>(n);
  return true;
}

template <auto Port>
bool applyCardPort(Options& o, const std::string& value, std::string& form, const char* option) {
  uint16_t port = 0;
  if (!expect(value == "none" || parseHexPort(value, port), form, "a hex port or none")) return false;
  o.machine.*Port = port;
  o.portOptions.push_back(option);
  return true;
}
bool applyGus(Options& o, const std::string& v, std::string& f) { return applyCardPort<&pc::MachineConfig::gusPort>(o, v, f, "--gus"); }
bool applySb(Options& o, const std::string& v, std::string& f) { return applyCardPort<&pc::MachineConfig::sbPort>(o, v, f, "--sb"); }
bool applyMpu(Options& o, const std::string& v, std::string& f) { return applyCardPort<&pc::MachineConfig::mpuPort>(o, v, f, "--mpu"); }

bool applyEnv(Options& o, const std::string& value, std::string& form) {
  size_t e = value.find('=');
  std::string envName = value.substr(0, e);
  if (!expect(!envName.empty(), form, "NAME=VALUE or NAME")) return false;
  if (envName == "ULTRASND") o.ultrasndGiven = true;
  std::string envValue = e == std::string::npos ? "" : value.substr(e + 1);
  setEnvironment(o.machine, envName, e == std::string::npos ? nullptr : &envValue);
  return true;
}

bool applyClock(Options& o, const std::string& value, std::string& form) {
  return expect(parseClock(value, o.machine.clockStart_s), form, "YYYY-MM-DDTHH:MM:SS");
}

bool applyTimeout(Options& o, const std::string& value, std::string& form) {
  char* end = nullptr;
  double s = std::strtod(value.c_str(), &end);
  if (!expect(*end == 0 && s > 0 && s <= 1e7, form, "seconds above 0")) return false;
  o.timeout_s = s;
  return true;
}

bool applyAudioRate(Options& o, const std::string& value, std::string& form) {
  unsigned long n;
  if (!expect(parseUnsigned(value, 8000, 192000, n), form, "8000 to 192000")) return false;
  o.machine.audioRate_hz = static_cast<uint32_t>(n);
  return true;
}

bool applyMidi(Options& o, const std::string& value, std::string& form) {
  // Input comes besides wherever MIDI goes, so `--midi` may be given once for each.
  if (value == "in" || value.rfind("in=", 0) == 0) {
    o.midiInGiven = true;
    o.midiInPort = value.size() > 3 ? value.substr(3) : "";
    return true;
  }
  const bool known = value == "synth" || value == "none" || value == "out" || value.rfind("synth=", 0) == 0 ||
                     value.rfind("out=", 0) == 0;
  if (!expect(known, form, "synth[=SF2], out[=PORT], none or in[=PORT]")) return false;
  o.machine.midiSink = value;
  return true;
}

bool applyScale(Options& o, const std::string& value, std::string& form) {
  unsigned long n;
  if (!expect(parseUnsigned(value, 1, 8, n), form, "1 to 8")) return false;
  o.scale = static_cast<int>(n);
  return true;
}

bool applyStats(Options& o, const std::string& value, std::string&) {
  o.stats = true;
  o.statsPage = value;
  return true;
}

bool applyReplaySeed(Options& o, const std::string& value, std::string& form) {
  if (!expect(!value.empty(), form, "a seed 0..65535 or a session id")) return false;
  o.replaySeed = value;
  return true;
}

template <auto Member>
bool applyPath(Options& o, const std::string& value, std::string&) {
  o.*Member = value;
  return true;
}
template <auto Member>
bool applyMachinePath(Options& o, const std::string& value, std::string&) {
  o.machine.*Member = value;
  return true;
}
template <auto Member>
bool applyFlag(Options& o, const std::string&, std::string&) {
  o.*Member = true;
  return true;
}
bool applyHeadless(Options& o, const std::string&, std::string&) {
  o.machine.headless = true;
  return true;
}
bool applyVirtualTime(Options& o, const std::string&, std::string&) {
  o.machine.timeMode = pc::TimeMode::Virtual;
  return true;
}
// The options that pass a program word.
template <const char* Word>
bool applyProgramWord(Options& o, const std::string&, std::string&) {
  o.programWords.push_back(Word);
  return true;
}
constexpr char JOURNAL_WORD[] = "journal";
constexpr char PRACTICE_WORD[] = "practice";

// Every host option, in the order --help lists them.
const HostOption HOST_OPTIONS[] = {
    {"--drive", "L=DIR", Takes::Value, applyDrive, "map DOS drive L: to host directory DIR (repeatable)"},
    {"--install", "", Takes::Nothing, applyFlag<&Options::install>, "copy missing or damaged data files into C:\\VANTOR first"},
    {"--floppy", "none", Takes::Value, applySwitch<&pc::MachineConfig::floppy, false>, "no floppy drive (default: A: with no disk)"},
    {"--cpu", "8086|286|386|486", Takes::Value, applyCpu, "processor class (default 486)"},
    {"--memory", "KB", Takes::Value, applyMemory, "conventional memory (default 640)"},
    {"--mouse", "none", Takes::Value, applySwitch<&pc::MachineConfig::mouse, false>, "no mouse driver"},
    {"--display", "ega", Takes::Value, applySwitch<&pc::MachineConfig::vga, false>, "a display that fails the VGA test"},
    {"--gus", "PORT|none", Takes::Value, applyGus, "UltraSound port in hex (default 240)"},
    {"--sb", "PORT|none", Takes::Value, applySb, "Sound Blaster port in hex (default 220)"},
    {"--mpu", "PORT|none", Takes::Value, applyMpu, "MPU-401 port in hex (default 330)"},
    {"--opl", "none", Takes::Value, applySwitch<&pc::MachineConfig::opl, false>, "no FM chip"},
    {"--env", "NAME=VALUE", Takes::Value, applyEnv, "set a DOS environment variable; --env NAME removes it"},
    {"--headless", "", Takes::Nothing, applyHeadless, "no window and no audio device (needed without a display)"},
    {"--virtual-time", "", Takes::Nothing, applyVirtualTime, "virtual machine time"},
    {"--clock", "YYYY-MM-DDTHH:MM:SS", Takes::Value, applyClock, "the PC's calendar at start"},
    {"--script", "FILE", Takes::Value, applyPath<&Options::scriptPath>, "scripted input"},
    {"--timeout", "S", Takes::Value, applyTimeout, "exit with 124 after S seconds of machine time"},
    {"--record", "FILE.wav", Takes::Value, applyMachinePath<&pc::MachineConfig::recordPath>, "record all sound to a WAV file"},
    {"--audio-rate", "HZ", Takes::Value, applyAudioRate, "output sample rate (default 48000)"},
    {"--midi-log", "FILE", Takes::Value, applyMachinePath<&pc::MachineConfig::midiLogPath>, "log every MIDI byte sent"},
    {"--midi", "synth[=SF2]|out[=PORT]|none", Takes::NextWord, applyMidi,
     "where MIDI goes: the built-in GM synthesizer (default; SF2:\n"
     "another soundfont), a host MIDI output port (by number or part\n"
     "of its name), or nowhere"},
    {"--midi", "in[=PORT]", Takes::NextWord, applyMidi,
     "also take MIDI input from a host port (by number or part of\n"
     "its name); practice mode answers from it"},
    {"--list-midi", "", Takes::Nothing, applyFlag<&Options::listMidi>, "list the host's MIDI output and input ports and exit"},
    {"--scale", "N", Takes::Value, applyScale, "window size, 640 x 480 times N (default: the largest that fits)"},
    {"--fullscreen", "", Takes::Nothing, applyFlag<&Options::fullscreen>, "start full screen (Alt+Enter toggles)"},
    {"--journal", "", Takes::Nothing, applyProgramWord<JOURNAL_WORD>, "keep a training journal in C:\\VANTOR\\JOURNAL.TXT"},
    {"--practice", "", Takes::Nothing, applyProgramWord<PRACTICE_WORD>, "practice mode: repeat, choose what is asked, see the score"},
    {"--stats", "[FILE.html]", Takes::MaybeNextWord, applyStats, "summarize the journal of drive C: (and write a report page)"},
    {"--replay-seed", "SEED", Takes::Value, applyReplaySeed, "train with the questions of a journal's seed or session id"},
    {"--help", "", Takes::Nothing, applyFlag<&Options::help>, "this text (also -h and -?)"},
    {"--version", "", Takes::Nothing, applyFlag<&Options::version>, "the program's version"},
};

const HostOption* findOption(const std::string& name) {
  for (const HostOption& option : HOST_OPTIONS)
    if (name == option.name) return &option;
  return nullptr;
}

// Takes the option at words[i] (moving i past a value it takes). False with one line in `error`.
bool takeOption(const std::vector<std::string>& words, size_t& i, Options& o, std::string& error) {
  const std::string& w = words[i];
  const size_t eq = w.find('=');
  const std::string name = w.substr(0, eq);
  const bool inlineValue = eq != std::string::npos;
  std::string value = inlineValue ? w.substr(eq + 1) : "";
  const HostOption* option = findOption(name);
  if (!option) {
    error = "unknown option " + name + " (see --help)";
    return false;
  }
  switch (option->takes) {
  case Takes::Nothing:
    if (inlineValue) error = name + " takes no value";
    break;
  case Takes::NextWord:
    if (inlineValue) error = name + " takes its value as the next word";
    [[fallthrough]];
  case Takes::Value:
    if (!error.empty() || inlineValue) break;
    if (i + 1 >= words.size()) error = name + " needs a value";
    else value = words[++i];
    break;
  case Takes::MaybeNextWord:
    // An optional value given with `=` must be there: `--stats=` names no page.
    if (inlineValue && value.empty()) error = "bad value for " + name + ": '' (FILE.html)";
    else if (!inlineValue && i + 1 < words.size() && words[i + 1].rfind("--", 0) != 0) value = words[++i];
    break;
  }
  if (!error.empty()) return false;
  std::string form;
  if (option->apply(o, value, form)) return true;
  error = "bad value for " + name + ": '" + value + "' (" + form + ")";
  return false;
}

} // namespace

std::string helpLine(const char* name, const char* argument, const char* help) {
  constexpr size_t HELP_COLUMN = 25;
  std::string line = std::string("  ") + name + (*argument ? " " : "") + argument;
  line += line.size() + 1 < HELP_COLUMN ? std::string(HELP_COLUMN - line.size(), ' ') : "\n" + std::string(HELP_COLUMN, ' ');
  for (const char* c = help; *c; ++c) line += *c == '\n' ? "\n" + std::string(HELP_COLUMN, ' ') : std::string(1, *c);
  return line + "\n";
}

const char* usageText() {
  static const std::string text = [] {
    std::string t = "Usage: vantor [host options] [program words]\n"
                    "Vantor, a music ear-training program, on its own emulated PC.\n"
                    "\n"
                    "Host options:\n";
    for (const HostOption& option : HOST_OPTIONS) t += helpLine(option.name, option.argument, option.help);
    t += "\nScript commands (--script FILE, one a line, # a comment):\n" + scriptHelp();
    return t + "\n"
               "Program words: nogus, gus, nosb, sb PORT, noadlib, adlib, nompu, mpu PORT, journal, seed N,\n"
               "practice.\n";
  }();
  return text.c_str();
}

std::vector<std::string> hostOptionNames() {
  std::vector<std::string> names;
  for (const HostOption& option : HOST_OPTIONS) names.push_back(option.name);
  return names;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  pc::MachineConfig& m = o.machine;
  m.timeMode = pc::TimeMode::Real;
  m.headless = false;
  m.clockStart_s = hostLocalTime();
  const std::vector<std::string> words(argv + 1, argv + argc);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // The short forms every command line knows; as program words they would mean nothing.
    if (w == "-h" || w == "-?") o.help = true;
    else if (w.rfind("--", 0) != 0) o.programWords.push_back(w);
    else if (!takeOption(words, i, o, error)) return false;
  }
  if (!o.ultrasndGiven && m.gusPort != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%X,1,1,5,11", m.gusPort);
    m.environment.insert(m.environment.begin(), {"ULTRASND", text});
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

std::vector<std::string> unknownProgramWords(const std::vector<std::string>& words) {
  static const char* const FLAGS[] = {"nogus", "gus", "nosb", "noadlib", "adlib", "nompu", "journal", "practice"};
  std::vector<std::string> unknown;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    bool known = std::find(std::begin(FLAGS), std::end(FLAGS), w) != std::end(FLAGS);
    // The program reads the word after sb, mpu and seed as their port or seed when it is one,
    // and as a word of its own when it is not.
    if (w == "sb" || w == "mpu" || w == "seed") {
      known = true;
      unsigned long n;
      uint16_t port;
      if (i + 1 < words.size() &&
          (w == "seed" ? parseUnsigned(words[i + 1], 0, 0xFFFF, n) : parseHexPort(words[i + 1], port)))
        ++i;
    }
    if (!known && std::find(unknown.begin(), unknown.end(), w) == unknown.end()) unknown.push_back(w);
  }
  return unknown;
}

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
