#include "host/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/data_files.h"
#include "host/frontends.h"
#include "host/midi_log.h"
#include "host/midi_out.h"
#include "host/midi_synth.h"
#include "host/options.h"
#include "host/script.h"
#include "host/sdl_audio.h"
#include "host/startup_trace.h"
#include "host/wav_writer.h"
#include "pc/clock.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "shell/startup.h"

namespace host {

namespace {

constexpr int EXIT_BAD_OPTION = 2;
constexpr int EXIT_TIMEOUT = 124;

void onTimeout(void*) { pc::endProgram(EXIT_TIMEOUT); }

// Where the MIDI ports' bytes go, as --midi says (already checked by the option parser). A sink
// that cannot start is said once; the ports work on and their bytes reach the MIDI log.
void plugMidiSink(const std::string& choice) {
  std::string error;
  if (choice == "none") return;
  if (choice.rfind("out", 0) == 0) {
    if (!startMidiOut(choice.size() > 4 ? choice.substr(4) : "", error))
      std::fprintf(stderr, "vantor: no MIDI out: %s; MIDI goes nowhere\n", error.c_str());
    return;
  }
  if (!startMidiSynth(choice.size() > 6 ? choice.substr(6) : "", error))
    std::fprintf(stderr, "vantor: no built-in synthesizer: %s; MIDI goes nowhere\n", error.c_str());
}

void unplugMidiSinks() {
  stopMidiSynth();
  stopMidiOut();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vantor: %s\n", message.c_str());
  return EXIT_BAD_OPTION;
}

} // namespace

int runHost(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) return fail(error);
  if (options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vantor %s\n", VANTOR_VERSION);
    return 0;
  }
  if (options.listMidi) return printMidiOutPorts();

  pc::MachineConfig& m = options.machine;
  if (!options.driveCGiven) {
    m.drives['C'] = defaultDriveC();
    if (!installDataFiles(m.drives['C'], error)) return fail(error);
  } else if (options.install) {
    if (!installDataFiles(m.drives['C'], error)) return fail(error);
  }

  Script script;
  if (!options.scriptPath.empty() && !loadScript(options.scriptPath, script, error)) return fail(error);

  pc::buildMachine(m);
  plugMidiSink(m.midiSink);
  traceStartupWhenAsked();
  if (!m.recordPath.empty() && !startRecording(m.recordPath, error)) return fail(error);
  if (!m.midiLogPath.empty() && !startMidiLog(m.midiLogPath, error)) return fail(error);
  const pc::Frontend* frontend = openFrontend(options);
  pc::setFrontend(frontend);
  openAudio(options);
  if (!options.scriptPath.empty()) startScript(script);
  if (options.timeout_s > 0)
    pc::scheduleEvent(static_cast<pc::TimeNs>(options.timeout_s * pc::NS_PER_S), onTimeout, nullptr);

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
  unplugMidiSinks();
  closeAudio();
  closeFrontend();
  pc::setFrontend(nullptr);
  return code;
}

} // namespace host
