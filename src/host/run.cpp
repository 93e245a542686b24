// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/run.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/files/data_files.h"
#include "host/frontends.h"
#include "host/journal/journal_commands.h"
#include "host/library_messages.h"
#include "host/midi/midi_in.h"
#include "host/midi/midi_log.h"
#include "host/midi/midi_out.h"
#include "host/midi/midi_synth.h"
#include "host/options.h"
#include "host/script.h"
#include "host/sdl/sdl_audio.h"
#include "host/startup_trace.h"
#include "host/files/wav_writer.h"
#include "pc/cpu/clock.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "shell/startup.h"

namespace host {

namespace {

constexpr int EXIT_TIMEOUT = 124;

void onTimeout(void*) { pc::endProgram(EXIT_TIMEOUT); }

// Where the MIDI ports' bytes go, as --midi says (already checked by the option parser). A sink
// that cannot start is said once; the ports work on and their bytes reach the MIDI log. Without a
// card that has a MIDI port no synthesizer starts: nothing could play it.
void plugMidiSink(const pc::MachineConfig& m) {
  const std::string& choice = m.midiSink;
  std::string error;
  if (choice == "none") return;
  if (choice.rfind("out", 0) == 0) {
    if (!startMidiOut(choice.size() > 4 ? choice.substr(4) : "", error))
      std::fprintf(stderr, "vantor: no MIDI out: %s; MIDI goes nowhere\n", error.c_str());
    return;
  }
  if (m.mpuPort == 0 && m.sbPort == 0 && m.gusPort == 0) return;
  if (!startMidiSynth(choice.size() > 6 ? choice.substr(6) : "", error))
    std::fprintf(stderr, "vantor: no built-in synthesizer: %s; MIDI goes nowhere\n", error.c_str());
}

// A host MIDI input that cannot start is said once; the program runs on without it.
void plugMidiIn(const Options& options) {
  std::string error;
  if (options.midiInGiven && !startMidiIn(options.midiInPort, error))
    std::fprintf(stderr, "vantor: no MIDI in: %s; nothing comes in\n", error.c_str());
}

void unplugMidiSinks() {
  stopMidiIn();
  stopMidiSynth();
  stopMidiOut();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vantor: %s\n", message.c_str());
  return EXIT_USAGE;
}

// Ctrl+C, kill and a closed terminal press the power button, so the program saves its settings
// on its way out; a second one, when the program does not listen, ends the process at once.
void onEndSignal(int) { pc::requestClose(); }

void pressPowerButtonOnSignals() {
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A display server, sound server or MIDI port that goes away mid-write must end in an error
  // the program handles (a lost display closes it as the close button would), never in a
  // process killed before it saves.
  signal(SIGPIPE, SIG_IGN);
}

// Says what drive C: lacks or holds damaged, and that --install mends it.
void reportDataFiles(const std::string& driveC) {
  DataFileCheck check = checkDataFiles(driveC);
  std::string where = driveC + "/VANTOR";
  if (!check.missing.empty())
    std::fprintf(stderr, "vantor: C:\\VANTOR (%s) lacks %s; --install puts them there\n", where.c_str(),
                 joinNames(check.missing).c_str());
  if (!check.damaged.empty())
    std::fprintf(stderr, "vantor: C:\\VANTOR (%s) holds %s that the program cannot use; --install restores them\n",
                 where.c_str(), joinNames(check.damaged).c_str());
  if (check.settingsUnusable)
    std::fprintf(stderr, "vantor: C:\\VANTOR\\VANTOR.CFG (%s/VANTOR.CFG) is not a plain file, so no settings can be saved; --install sets it aside\n",
                 where.c_str());
}

// Drive C: set up as the user asked (the default one made and filled, --install's repairs), and
// what the host says of it and of the program words before the machine starts.
bool prepareDriveC(Options& options, std::string& error) {
  pc::MachineConfig& m = options.machine;
  if (!options.driveCGiven) m.drives['C'] = defaultDriveC();
  std::vector<std::string> setAside;
  if ((!options.driveCGiven || options.install) && !installDataFiles(m.drives['C'], options.install, setAside, error))
    return false;
  if (!setAside.empty())
    std::fprintf(stderr, "vantor: --install replaced %s in %s/VANTOR, which the program could not use; each is kept as NAME.bad\n",
                 joinNames(setAside).c_str(), m.drives['C'].c_str());
  reportDataFiles(m.drives['C']);
  if (!options.replaySeed.empty() && !addReplaySeed(options, m.drives['C'], error)) return false;
  for (const std::string& word : unknownProgramWords(options.programWords))
    std::fprintf(stderr, "vantor: '%s' is no program word or host option; the program ignores it (see --help)\n",
                 word.c_str());
  return true;
}

// The machine built with its MIDI sink, front end, outputs, signals, sound, script and timeout.
// False with one line in `error`, the machine taken down again.
bool startMachine(const Options& options, const Script& script, std::string& error) {
  const pc::MachineConfig& m = options.machine;
  pc::buildMachine(m);
  plugMidiSink(m);
  plugMidiIn(options);
  traceStartupWhenAsked();
  const pc::Frontend* frontend = openFrontend(options, error);
  if (!frontend) {
    pc::shutdownMachine();
    return false;
  }
  if ((!m.recordPath.empty() && !startRecording(m.recordPath, error)) ||
      (!m.midiLogPath.empty() && !startMidiLog(m.midiLogPath, error))) {
    closeFrontend();
    pc::shutdownMachine();
    return false;
  }
  pc::setFrontend(frontend);
  pressPowerButtonOnSignals();
  openAudio(options);
  if (!options.scriptPath.empty()) startScript(script);
  if (options.timeout_s > 0)
    pc::scheduleEvent(static_cast<pc::TimeNs>(options.timeout_s * pc::NS_PER_S), onTimeout, nullptr);
  return true;
}

// The program from C:\VANTOR\VANTOR.EXE with its words, to its end; then the machine and the host's
// devices taken down. The exit status.
int runProgram(const Options& options) {
  std::vector<std::string> words = {"C:\\VANTOR\\VANTOR.EXE"};
  words.insert(words.end(), options.programWords.begin(), options.programWords.end());
  std::vector<char*> programArgv;
  for (auto& w : words) programArgv.push_back(w.data());
  programArgv.push_back(nullptr);

  int code = 0;
  try {
    vantorMain(static_cast<int>(words.size()), programArgv.data());
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  std::fflush(stdout);
  pc::shutdownMachine();
  // An output the user asked for that could not be written is a failed run, however it ended.
  if (recordingFailed() || midiLogFailed()) code = EXIT_USAGE;
  unplugMidiSinks();
  closeAudio();
  closeFrontend();
  pc::setFrontend(nullptr);
  return code;
}

} // namespace

int runHost(int argc, char** argv) {
  Options options;
  std::string error;
  quietLibraryMessages();
  if (!parseOptions(argc, argv, options, error)) return fail(error);
  if (options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vantor %s\n", VANTOR_VERSION);
    return 0;
  }
  if (options.listMidi) return printMidiPorts();

  const pc::MachineConfig& m = options.machine;
  if (!checkOptionPaths(options, error)) return fail(error);
  if (options.stats) return runStatsCommand(options, options.driveCGiven ? m.drives.at('C') : defaultDriveC());
  if (!checkCardPorts(options, error)) return fail(error);
  // Everything the user named is checked before drive C: is set up, so a bad word creates nothing.
  Script script;
  if (!options.scriptPath.empty() && !loadScript(options.scriptPath, script, error)) return fail(error);
  if (!prepareDriveC(options, error) || !startMachine(options, script, error)) return fail(error);
  return runProgram(options);
}

} // namespace host
