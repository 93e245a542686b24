// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/script.h"

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/midi/midi_in.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/cpu/pit.h"

namespace host {

namespace {

constexpr pc::TimeNs KEY_STEP_NS = 40 * pc::NS_PER_MS;
constexpr pc::TimeNs CLICK_HOLD_NS = 50 * pc::NS_PER_MS;
// A drag goes from press to release in this many moves, a mouse report's time apart.
constexpr int DRAG_MOVES = 10;
constexpr pc::TimeNs DRAG_MOVE_NS = 20 * pc::NS_PER_MS;
// The longest one wait, as the longest --timeout, and all of a script's waits together: both far
// inside the machine clock's 292 years.
constexpr double MAX_WAIT_S = 1e7;
constexpr double MAX_SCRIPT_WAIT_S = 1e9;
// A script is read line by line up to these sizes; a longer line or file is no script of ours.
constexpr size_t MAX_LINE_BYTES = 4096;
constexpr uint64_t MAX_SCRIPT_BYTES = 4u << 20;

struct Runner {
  const Script* script = nullptr;
  size_t next = 0;     // the command to run
  size_t keyIndex = 0; // within a Keys command
  bool keyDown = false;
  bool buttonDown = false;
  int dragMove = 0; // within a Drag command: 0 before the press, then the moves made
  ScriptDevices devices;
};

Runner g_runner;

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A wait as written: digits with an optional fraction, then its unit; no sign, exponent, "inf"
// or "nan".
bool parseDuration(const std::string& text, double& ns) {
  size_t digits = text.find_first_not_of("0123456789.");
  std::string number = text.substr(0, digits), unit = digits == std::string::npos ? "" : text.substr(digits);
  if (number.empty() || number == "." || number.find('.') != number.rfind('.')) return false;
  double v = std::strtod(number.c_str(), nullptr);
  if (unit == "s") ns = v * pc::NS_PER_S;
  else if (unit == "ms") ns = v * pc::NS_PER_MS;
  else if (unit == "t") ns = static_cast<double>(pc::tickTime(1)) * v;
  else return false;
  return true;
}

// A decimal number of at most a few digits, so that no overflow can bring it into range.
bool parseInt(const std::string& text, int& v) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::atoi(text.c_str());
  return true;
}

bool parseButton(const std::string& word, int& button) {
  if (word == "left") button = 0;
  else if (word == "right") button = 1;
  else if (word == "middle") button = 2;
  else return false;
  return true;
}

// Splits UTF-8 text into one string per character.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

void step(void*);

void continueAt(pc::TimeNs at_ns) { pc::scheduleEvent(at_ns, step, nullptr); }

// ---- What each command does when its time comes: true when it goes on later (its next step is
// scheduled), false when the next command runs at once.

bool runWait(Runner& r, const ScriptCommand& c, pc::TimeNs now) {
  ++r.next;
  continueAt(now + static_cast<pc::TimeNs>(c.wait_ns));
  return true;
}

// Each key pressed, then released KEY_STEP_NS later.
bool runKeys(Runner& r, const ScriptCommand& c, pc::TimeNs now) {
  if (r.keyIndex >= c.keys.size()) {
    r.keyIndex = 0;
    ++r.next;
    return false;
  }
  if (!r.keyDown) {
    pc::KeyCode code;
    if (pc::keyCodeForName(c.keys[r.keyIndex], code)) pc::pushKey(code);
    r.keyDown = true;
  } else {
    r.keyDown = false;
    ++r.keyIndex;
  }
  continueAt(now + KEY_STEP_NS);
  return true;
}

void movePointer(Runner& r, int x, int y) {
  if (r.devices.movePointer) r.devices.movePointer(x, y);
}
void setButton(Runner& r, int button, bool down) {
  if (r.devices.setButton) r.devices.setButton(button, down);
}

bool runMove(Runner& r, const ScriptCommand& c, pc::TimeNs) {
  movePointer(r, c.x, c.y);
  ++r.next;
  return false;
}

bool runClick(Runner& r, const ScriptCommand& c, pc::TimeNs now) {
  if (!r.buttonDown) {
    movePointer(r, c.x, c.y);
    setButton(r, c.button, true);
    r.buttonDown = true;
    continueAt(now + CLICK_HOLD_NS);
    return true;
  }
  setButton(r, c.button, false);
  r.buttonDown = false;
  ++r.next;
  return false;
}

// Pressed at the start, DRAG_MOVES moves a mouse report apart, released at the end.
bool runDrag(Runner& r, const ScriptCommand& c, pc::TimeNs now) {
  if (r.dragMove == 0) {
    movePointer(r, c.x, c.y);
    setButton(r, c.button, true);
  } else if (r.dragMove <= DRAG_MOVES) {
    movePointer(r, c.x + (c.toX - c.x) * r.dragMove / DRAG_MOVES, c.y + (c.toY - c.y) * r.dragMove / DRAG_MOVES);
  } else {
    setButton(r, c.button, false);
    r.dragMove = 0;
    ++r.next;
    return false;
  }
  ++r.dragMove;
  continueAt(now + DRAG_MOVE_NS);
  return true;
}

bool runShot(Runner& r, const ScriptCommand& c, pc::TimeNs) {
  std::string error;
  ++r.next;
  if (r.devices.writeShot && !r.devices.writeShot(c.path, error)) {
    std::fprintf(stderr, "vantor: %s:%d: cannot write %s: %s\n", r.script->fileName.c_str(), c.line, c.path.c_str(),
                 error.c_str());
    pc::endProgram(EXIT_USAGE);
  }
  return false;
}

bool runMidiIn(Runner& r, const ScriptCommand& c, pc::TimeNs) {
  midiInArrive(c.bytes.data(), c.bytes.size());
  ++r.next;
  return false;
}

bool runQuit(Runner& r, const ScriptCommand&, pc::TimeNs) {
  pc::requestClose();
  ++r.next;
  return false;
}

// ---- How each command is read: the words after its name (and the line as written, for type);
// false with what it needs in `why`.

bool inScreen(int x, int y) { return x >= 0 && x <= 639 && y >= 0 && y <= 479; }

bool parseWait(const std::vector<std::string>& words, const std::string&, ScriptCommand& c, std::string& why) {
  if (words.size() != 1 || !parseDuration(words[0], c.wait_ns)) {
    why = "wait needs a time such as 1.5s, 300ms or 17t";
    return false;
  }
  if (c.wait_ns > MAX_WAIT_S * pc::NS_PER_S) {
    why = "a wait is at most 10000000s";
    return false;
  }
  return true;
}

bool parseKey(const std::vector<std::string>& words, const std::string&, ScriptCommand& c, std::string& why) {
  if (words.empty()) why = "key needs at least one key name";
  for (const auto& w : words) {
    pc::KeyCode code;
    if (why.empty() && !pc::keyCodeForName(w, code)) why = "unknown key '" + w + "'";
  }
  c.keys = words;
  return why.empty();
}

bool parseType(const std::vector<std::string>&, const std::string& text, ScriptCommand& c, std::string& why) {
  for (const auto& ch : characters(text)) {
    pc::KeyCode code;
    if (!pc::keyCodeForName(ch, code)) {
      why = "cannot type '" + ch + "'";
      return false;
    }
    c.keys.push_back(ch);
  }
  return true;
}

// move X Y, click X Y [BUTTON]
bool parsePoint(const std::vector<std::string>& words, ScriptCommand& c, size_t most, const char* verb, std::string& why) {
  if (words.size() < 2 || words.size() > most || !parseInt(words[0], c.x) || !parseInt(words[1], c.y) ||
      !inScreen(c.x, c.y)) {
    why = std::string(verb) + " needs a column 0..639 and a screen line 0..479";
    return false;
  }
  if (words.size() == 3 && !parseButton(words[2], c.button)) {
    why = "click button must be left, right or middle";
    return false;
  }
  return true;
}
bool parseMove(const std::vector<std::string>& w, const std::string&, ScriptCommand& c, std::string& why) {
  return parsePoint(w, c, 2, "move", why);
}
bool parseClick(const std::vector<std::string>& w, const std::string&, ScriptCommand& c, std::string& why) {
  return parsePoint(w, c, 3, "click", why);
}

bool parseDrag(const std::vector<std::string>& words, const std::string&, ScriptCommand& c, std::string& why) {
  if (words.size() < 4 || words.size() > 5 || !parseInt(words[0], c.x) || !parseInt(words[1], c.y) ||
      !parseInt(words[2], c.toX) || !parseInt(words[3], c.toY) || !inScreen(c.x, c.y) || !inScreen(c.toX, c.toY)) {
    why = "drag needs two columns 0..639 and screen lines 0..479";
    return false;
  }
  if (words.size() == 5 && !parseButton(words[4], c.button)) {
    why = "drag button must be left, right or middle";
    return false;
  }
  return true;
}

bool parseShot(const std::vector<std::string>& words, const std::string&, ScriptCommand& c, std::string& why) {
  if (words.size() != 1) {
    why = "shot needs one file name";
    return false;
  }
  c.path = words[0];
  return true;
}

bool parseMidiIn(const std::vector<std::string>& words, const std::string&, ScriptCommand& c, std::string& why) {
  if (words.empty()) why = "midi-in needs bytes in hex, such as 90 3C 64";
  for (const auto& w : words) {
    if (!why.empty()) break;
    if (w.size() > 2 || w.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      why = "midi-in takes bytes of two hex digits each, not '" + w + "'";
    else
      c.bytes.push_back(static_cast<uint8_t>(std::strtoul(w.c_str(), nullptr, 16)));
  }
  return why.empty();
}

bool parseQuit(const std::vector<std::string>& words, const std::string&, ScriptCommand&, std::string& why) {
  if (!words.empty()) why = "quit takes nothing";
  return why.empty();
}

// One script command: its name, its argument as --help shows it, what it becomes, how it is read,
// what it does, and its line in --help.
struct ScriptVerb {
  const char* name;
  const char* argument;
  ScriptCommand::Kind kind;
  bool (*parse)(const std::vector<std::string>& words, const std::string& text, ScriptCommand& c, std::string& why);
  bool (*run)(Runner& r, const ScriptCommand& c, pc::TimeNs now);
  const char* help;
};

// Every script command, in the order --help lists them.
const ScriptVerb SCRIPT_VERBS[] = {
    {"wait", "1.5s|300ms|17t", ScriptCommand::Kind::Wait, parseWait, runWait, "let machine time pass (t: timer ticks)"},
    {"key", "NAME...", ScriptCommand::Kind::Keys, parseKey, runKeys, "press and release each key, 40 ms apart"},
    {"type", "TEXT", ScriptCommand::Kind::Keys, parseType, runKeys, "the rest of the line, one key per character"},
    {"move", "X Y", ScriptCommand::Kind::Move, parseMove, runMove, "the pointer to column X, screen line Y"},
    {"click", "X Y [left|right|middle]", ScriptCommand::Kind::Click, parseClick, runClick, "move there, press, 50 ms, release"},
    {"drag", "X Y X2 Y2 [BUTTON]", ScriptCommand::Kind::Drag, parseDrag, runDrag,
     "press at X Y, ten moves 20 ms apart, release at X2 Y2"},
    {"shot", "FILE.png", ScriptCommand::Kind::Shot, parseShot, runShot, "the screen as displayed, 640 x 480"},
    {"midi-in", "HEX...", ScriptCommand::Kind::MidiIn, parseMidiIn, runMidiIn, "bytes arriving at the MIDI input now"},
    {"quit", "", ScriptCommand::Kind::Quit, parseQuit, runQuit, "ask the program to end, as closing the window does"},
};

const ScriptVerb& verbOf(ScriptCommand::Kind kind) {
  for (const ScriptVerb& v : SCRIPT_VERBS)
    if (v.kind == kind) return v;
  return SCRIPT_VERBS[0];
}

// Runs commands from `next` until one of them takes time.
void step(void*) {
  Runner& r = g_runner;
  const pc::TimeNs now = pc::lastKnownTime();
  while (r.script && r.next < r.script->commands.size()) {
    const ScriptCommand& c = r.script->commands[r.next];
    if (verbOf(c.kind).run(r, c, now)) return;
  }
}

// One line of a script, its line end taken off: a command added to `script`, or false with
// "FILE:LINE: message".
bool parseLine(std::string line, int lineNumber, Script& script, double& waited_s, std::string& error) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string command = trim(line);
  if (command.empty() || command[0] == '#') return true;
  const size_t space = command.find_first_of(" \t");
  const std::string name = command.substr(0, space);
  std::istringstream args(space == std::string::npos ? "" : command.substr(space + 1));
  std::vector<std::string> words;
  for (std::string w; args >> w;) words.push_back(w);
  // The rest of the line exactly as written after the one separating space (for type).
  std::string text = line.substr(line.find(name) + name.size());
  if (!text.empty()) text.erase(0, 1);
  auto fail = [&](const std::string& message) {
    error = script.fileName + ":" + std::to_string(lineNumber) + ": " + message;
    return false;
  };
  const ScriptVerb* verb = nullptr;
  for (const ScriptVerb& v : SCRIPT_VERBS)
    if (name == v.name) verb = &v;
  if (!verb) return fail("unknown command '" + name + "'");
  ScriptCommand c{};
  c.kind = verb->kind;
  c.line = lineNumber;
  std::string why;
  if (!verb->parse(words, text, c, why)) return fail(why);
  if (c.kind == ScriptCommand::Kind::Wait) {
    waited_s += c.wait_ns / pc::NS_PER_S;
    if (waited_s > MAX_SCRIPT_WAIT_S) return fail("the waits add up to more than 1000000000 seconds");
  }
  script.commands.push_back(c);
  return true;
}

// Lines from a file descriptor through a fixed buffer, so that no line and no file is held
// longer than its limit allows.
struct LineReader {
  int fd = -1;
  char buffer[65536];
  size_t at = 0, filled = 0;
  uint64_t total_bytes = 0;
  bool ended = false;
};

enum class LineResult { Line, End, TooLong, TooLarge, ReadError };

LineResult readLine(LineReader& r, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (r.at == r.filled) {
      if (r.ended) return any ? LineResult::Line : LineResult::End;
      ssize_t n;
      do n = read(r.fd, r.buffer, sizeof r.buffer);
      while (n < 0 && errno == EINTR);
      if (n < 0) return LineResult::ReadError;
      r.at = 0;
      r.filled = static_cast<size_t>(n);
      r.total_bytes += static_cast<uint64_t>(n);
      r.ended = n == 0;
      if (r.total_bytes > MAX_SCRIPT_BYTES) return LineResult::TooLarge;
      continue;
    }
    char c = r.buffer[r.at++];
    any = true;
    if (c == '\n') return LineResult::Line;
    if (line.size() == MAX_LINE_BYTES) return LineResult::TooLong;
    line.push_back(c);
  }
}

// Why a script path names nothing a script can be read from ("" when it is a regular file).
std::string whyNoScript(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (S_ISFIFO(st.st_mode)) return "it is a pipe, not a file";
  // The null device is the usual empty input, and reads as one.
  if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return "";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (static_cast<uint64_t>(st.st_size) > MAX_SCRIPT_BYTES) return "it is larger than 4 MiB";
  return "";
}

} // namespace

std::string scriptHelp() {
  std::string text;
  for (const ScriptVerb& v : SCRIPT_VERBS) text += helpLine(v.name, v.argument, v.help);
  return text;
}

std::vector<std::string> scriptCommandNames() {
  std::vector<std::string> names;
  for (const ScriptVerb& v : SCRIPT_VERBS) names.push_back(v.name);
  return names;
}

bool parseScript(const std::string& text, const std::string& fileName, Script& script, std::string& error) {
  script = Script{fileName, {}};
  double waited_s = 0;
  int lineNumber = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    ++lineNumber;
    if (end - at > MAX_LINE_BYTES) {
      error = fileName + ":" + std::to_string(lineNumber) + ": a line longer than 4096 bytes";
      return false;
    }
    if (!parseLine(text.substr(at, end - at), lineNumber, script, waited_s, error)) return false;
    at = end + 1;
  }
  return true;
}

bool loadScript(const std::string& path, Script& script, std::string& error) {
  script = Script{path, {}};
  // Not blocking on a pipe that no one writes: the descriptor is looked at before any read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read script " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  std::string why = fstat(fd, &st) != 0 ? std::strerror(errno) : whyNoScript(st);
  if (!why.empty()) {
    close(fd);
    error = "cannot read script " + path + ": " + why;
    return false;
  }
  auto reader = std::make_unique<LineReader>();
  reader->fd = fd;
  double waited_s = 0;
  std::string line;
  bool ok = true;
  for (int lineNumber = 1; ok; ++lineNumber) {
    LineResult result = readLine(*reader, line);
    std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (result == LineResult::End) break;
    if (result == LineResult::Line) ok = parseLine(line, lineNumber, script, waited_s, error);
    else if (result == LineResult::TooLong) error = where + "a line longer than 4096 bytes", ok = false;
    else if (result == LineResult::TooLarge) error = "cannot read script " + path + ": it is larger than 4 MiB", ok = false;
    else error = "cannot read script " + path + ": " + std::strerror(errno), ok = false;
  }
  close(fd);
  return ok;
}


void startScript(const Script& script) {
  ScriptDevices devices = g_runner.devices;
  g_runner = Runner{};
  g_runner.devices = devices;
  g_runner.script = &script;
  continueAt(pc::machineTime());
}

void setScriptDevices(const ScriptDevices& devices) { g_runner.devices = devices; }

} // namespace host
