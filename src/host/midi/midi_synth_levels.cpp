// SPDX-License-Identifier: GPL-2.0-or-later
// The meter plays each preset as an exercise does, a few notes in turn, each held for most of a
// second and heard into its release, and weighs the sound as the ear does (A-weighting): the first
// half second of one note overrates a piano, loudest at its attack, against strings that hold their
// level, by some 2 dB(A) over the notes heard. It renders dry sound and the effects apart, since the
// synthesizer levels each channel's dry output while its reverb and chorus, one pair for all
// channels, follow the soundfont's output gain m alone: the channel gain g solves
// m^2 (g^2 dry + 2 g cross + fx) = TARGET_POWER  for the mean powers measured at the plain gain,
// and m itself brings the soundfont's strings, dry and effects together, to TARGET_POWER.
//
// [meter]   the private FluidSynth and what it measures
// [worker]  the thread that measures what the synthesizer asks for, and the cache
#include "host/midi/midi_synth_levels.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/midi/synth_level_cache.h"

namespace host {

namespace {

// Two octaves about middle C, where the exercises play.
constexpr int MEASURED_KEYS[] = {55, 60, 67, 72};
constexpr int MEASURED_VELOCITY = 100;
constexpr double HELD_SECONDS = 0.8;
constexpr double NOTE_SECONDS = 1.0; // from one note-on to the next
constexpr int REFERENCE_BANK = 0;
constexpr int REFERENCE_PROGRAM = 48; // String Ensemble 1, which the soundfont's output gain is set by
// The mean A-weighted power, as this meter weighs it, of a preset as loud as the other devices
// (about -31.5 dB(A) in bench/measure_levels.py): TimGM6mb's strings at FluidSynth gain 0.15.
constexpr double TARGET_POWER = 5.41612229e-4;
// Each gain within +-24 dB, so a preset all but silent at the keys measured is not raised into its noise.
constexpr float MIN_GAIN = 1 / 15.85f;
constexpr float MAX_GAIN = 15.85f;
constexpr int METER_BLOCK_FRAMES = 1024;
// The meter renders at most at this rate, at half the cost of 48 kHz: the gains it finds are those
// of 48 kHz within a tenth of a dB or so.
constexpr double MAX_METER_RATE_HZ = 24000;
constexpr int METER_POLYPHONY = 16;

// [meter]

// IEC 61672 A-weighting as six one-pole sections (bilinear, each pole prewarped): two high-passes
// at 20.6 Hz, one each at 107.7 Hz and 737.9 Hz, two low-passes at 12.2 kHz, which a rate too low
// for them leaves out. Left unnormalised: TARGET_POWER is in the same units.
constexpr double A_WEIGHTING_POLES_HZ[] = {20.598997, 20.598997, 107.65265, 737.86223, 12194.217, 12194.217};
constexpr int A_WEIGHTING_HIGH_PASSES = 4;
constexpr int A_WEIGHTING_SECTIONS = 6;
constexpr double MAX_POLE_OF_RATE = 0.45;

struct OnePole {
  double b0, b1, a1;
};

// The dry pair and the effects' pair, weighed side by side.
constexpr int WEIGHED_STREAMS = 4;

struct AWeighting {
  OnePole sections[A_WEIGHTING_SECTIONS];
  double x1[A_WEIGHTING_SECTIONS][WEIGHED_STREAMS] = {}, y1[A_WEIGHTING_SECTIONS][WEIGHED_STREAMS] = {};

  explicit AWeighting(double rate_hz) {
    double k = 2 * rate_hz;
    for (int i = 0; i < A_WEIGHTING_SECTIONS; ++i) {
      if (A_WEIGHTING_POLES_HZ[i] > MAX_POLE_OF_RATE * rate_hz) {
        sections[i] = {1, 0, 0};
        continue;
      }
      double w = 2 * rate_hz * std::tan(M_PI * A_WEIGHTING_POLES_HZ[i] / rate_hz);
      double b = i < A_WEIGHTING_HIGH_PASSES ? k : w;
      sections[i] = {b / (k + w), (i < A_WEIGHTING_HIGH_PASSES ? -b : b) / (k + w), (w - k) / (k + w)};
    }
  }
  // Weighs one frame of every stream in place.
  void operator()(double (&x)[WEIGHED_STREAMS]) {
    for (int i = 0; i < A_WEIGHTING_SECTIONS; ++i) {
      const OnePole& s = sections[i];
      for (int k = 0; k < WEIGHED_STREAMS; ++k) {
        double y = s.b0 * x[k] + s.b1 * x1[i][k] - s.a1 * y1[i][k];
        x1[i][k] = x[k];
        y1[i][k] = y;
        x[k] = y;
      }
    }
  }
};

struct Powers {
  double dry = 0, fx = 0, cross = 0;
  double total() const { return dry + 2 * cross + fx; }
};

// Renders `frames` of `meter`, weighing each channel's dry sound and effects apart. False when
// asked to stop.
bool renderWeighed(fluid_synth_t* meter, int frames, std::vector<float>& buffers, AWeighting& weigh, Powers& p,
                   const std::atomic<bool>& stop) {
  for (int done = 0; done < frames; done += METER_BLOCK_FRAMES) {
    if (stop.load(std::memory_order_relaxed)) return false;
    int n = std::min(METER_BLOCK_FRAMES, frames - done);
    std::fill(buffers.begin(), buffers.end(), 0.0f);
    float* dry[2] = {&buffers[0], &buffers[METER_BLOCK_FRAMES]};
    float* fx[2] = {&buffers[2 * METER_BLOCK_FRAMES], &buffers[3 * METER_BLOCK_FRAMES]};
    fluid_synth_process(meter, n, 2, fx, 2, dry);
    for (int i = 0; i < n; ++i) {
      double x[WEIGHED_STREAMS] = {dry[0][i], dry[1][i], fx[0][i], fx[1][i]};
      weigh(x);
      p.dry += x[0] * x[0] + x[1] * x[1];
      p.fx += x[2] * x[2] + x[3] * x[3];
      p.cross += x[0] * x[2] + x[1] * x[3];
    }
  }
  return true;
}

// The meter's own FluidSynth settings and soundfont, loaded with its samples read as presets are
// measured, so measuring costs the memory of one preset's samples at a time.
struct Meter {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* holder = nullptr; // owns the soundfont each measuring synthesizer borrows
  fluid_sfont_t* sfont = nullptr;
  double rate_hz = 0;
};

void closeMeter(Meter& m) {
  if (m.holder) delete_fluid_synth(m.holder);
  if (m.settings) delete_fluid_settings(m.settings);
  m = Meter{};
}

bool openMeter(Meter& m, const std::string& soundfont, double rate_hz, double plainGain) {
  closeMeter(m);
  m.rate_hz = rate_hz;
  fluid_settings_t* settings = m.settings = new_fluid_settings();
  if (!settings) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", rate_hz);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_settings_setint(settings, "synth.polyphony", METER_POLYPHONY);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setnum(settings, "synth.gain", plainGain);
  m.holder = new_fluid_synth(settings);
  std::string own = soundfont;
  size_t slash = own.rfind('/');
  own = slash == std::string::npos ? "./" + own : own.substr(0, slash) + "/." + own.substr(slash);
  int id = m.holder ? fluid_synth_sfload(m.holder, own.c_str(), 0) : FLUID_FAILED;
  m.sfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(m.holder, id);
  if (!m.sfont) closeMeter(m);
  return m.sfont != nullptr;
}

// A fresh synthesizer for each preset, so no tail of the one before, in a voice or in the reverb,
// is measured with it: the gain does not depend on the order presets are chosen in. False when
// asked to stop or when FluidSynth cannot.
bool measure(const Meter& m, int bank, int program, const std::atomic<bool>& stop, Powers& result) {
  fluid_synth_t* synth = new_fluid_synth(m.settings);
  if (!synth) return false;
  int sfontId = fluid_synth_add_sfont(synth, m.sfont);
  if (sfontId == FLUID_FAILED) {
    delete_fluid_synth(synth);
    return false;
  }
  fluid_synth_program_select(synth, 0, sfontId, bank, program);
  int held = static_cast<int>(m.rate_hz * HELD_SECONDS), note = static_cast<int>(m.rate_hz * NOTE_SECONDS);
  std::vector<float> buffers(4 * METER_BLOCK_FRAMES);
  AWeighting weigh(m.rate_hz);
  Powers p;
  bool done = true;
  for (int key : MEASURED_KEYS) {
    fluid_synth_noteon(synth, 0, key, MEASURED_VELOCITY);
    done = done && renderWeighed(synth, held, buffers, weigh, p, stop);
    fluid_synth_noteoff(synth, 0, key);
    done = done && renderWeighed(synth, note - held, buffers, weigh, p, stop);
    if (!done) break;
  }
  // The soundfont is the holder's: the synthesizer gives it back rather than freeing it.
  fluid_synth_remove_sfont(synth, m.sfont);
  delete_fluid_synth(synth);
  double samples = 2.0 * std::max(note, 1) * std::size(MEASURED_KEYS);
  result = {p.dry / samples, p.fx / samples, p.cross / samples};
  return done;
}

float soundfontGainFor(const Powers& reference) {
  if (reference.total() <= 0) return 1.0f;
  double m = std::sqrt(TARGET_POWER / reference.total());
  return std::isfinite(m) ? std::clamp(static_cast<float>(m), MIN_GAIN, MAX_GAIN) : 1.0f;
}

float presetGainFor(const Powers& p, float soundfontGain) {
  double m2 = static_cast<double>(soundfontGain) * soundfontGain;
  double a = p.dry * m2, b = p.cross * m2, c = p.fx * m2 - TARGET_POWER;
  if (a <= 0) return 1.0f;
  double discriminant = b * b - a * c;
  // Its effects alone are louder than the target: the dry sound as low as it goes.
  if (discriminant < 0) return MIN_GAIN;
  double g = (-b + std::sqrt(discriminant)) / a;
  return std::isfinite(g) ? std::clamp(static_cast<float>(g), MIN_GAIN, MAX_GAIN) : 1.0f;
}

// [worker]

constexpr int SOUNDFONT_GAIN_REQUEST = -1;

struct Levels {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread worker;
  std::atomic<bool> stop{false};
  bool open = false;
  bool waitForMeter = false;
  Meter meter; // virtual time's, which measures on the program thread
  bool meterFailed = false;
  std::string soundfont;
  double meterRate_hz = 0, plainGain = 0;
  SoundfontIdentity identity;
  bool identified = false;
  std::string cacheFile;
  SoundfontLevels known;
  std::deque<int> requests; // preset keys, or SOUNDFONT_GAIN_REQUEST
  std::atomic<uint64_t> found{0};
  int measured = 0;
  bool unsaved = false; // found since the cache file was last written
  // A process that ends without stopping the synthesizer still ends its worker first.
  ~Levels() {
    if (!worker.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
    worker.join();
  }
};

Levels g_levels;

void saveCache() {
  if (!g_levels.identified || g_levels.cacheFile.empty()) return;
  SoundfontLevels copy;
  {
    std::lock_guard<std::mutex> lock(g_levels.mutex);
    if (!g_levels.unsaved) return;
    g_levels.unsaved = false;
    copy = g_levels.known;
  }
  std::string error;
  if (!writeSynthLevels(g_levels.cacheFile, g_levels.identity, copy, error))
    std::fprintf(stderr, "vantor: synthesizer levels not kept: %s\n", error.c_str());
}

// Measures the first request, the soundfont's gain always first, with `lock` held on entry and
// on return, but not while measuring. False when asked to stop.
bool serveFirstRequest(Meter& meter, bool& meterFailed, std::unique_lock<std::mutex>& lock) {
  int key = g_levels.requests.front();
  bool needSoundfontGain = !g_levels.known.soundfontGainKnown;
  float soundfontGain = g_levels.known.soundfontGain;
  lock.unlock();
  if (!meter.holder && !meterFailed)
    meterFailed = !openMeter(meter, g_levels.soundfont, g_levels.meterRate_hz, g_levels.plainGain);
  bool stopped = false;
  int measured = 0;
  if (needSoundfontGain) {
    Powers reference;
    soundfontGain = 1.0f;
    if (meter.sfont && fluid_sfont_get_preset(meter.sfont, REFERENCE_BANK, REFERENCE_PROGRAM)) {
      stopped = !measure(meter, REFERENCE_BANK, REFERENCE_PROGRAM, g_levels.stop, reference);
      soundfontGain = soundfontGainFor(reference);
      ++measured;
    }
  }
  float gain = 1.0f;
  if (!stopped && key != SOUNDFONT_GAIN_REQUEST && meter.sfont) {
    Powers p;
    stopped = !measure(meter, key / 128, key % 128, g_levels.stop, p);
    gain = presetGainFor(p, soundfontGain);
    ++measured;
  }
  lock.lock();
  if (stopped) return false;
  if (needSoundfontGain) {
    g_levels.known.soundfontGainKnown = true;
    g_levels.known.soundfontGain = soundfontGain;
  }
  if (key != SOUNDFONT_GAIN_REQUEST) g_levels.known.presetGains.emplace(key, gain);
  g_levels.requests.pop_front();
  g_levels.measured += measured;
  // A soundfont the meter could not open plays at the plain gains, which are not worth keeping.
  g_levels.unsaved = g_levels.unsaved || (measured > 0 && !meterFailed);
  g_levels.found.fetch_add(1);
  g_levels.changed.notify_all();
  return true;
}

// Beside the program: measures what is asked for, one request at a time; the meter's soundfont
// is loaded while there is work and freed, and the cache written, when there is none.
void runWorker() {
  oneOpenMpThread();
  Meter meter;
  bool meterFailed = false;
  std::unique_lock<std::mutex> lock(g_levels.mutex);
  while (!g_levels.stop) {
    if (!g_levels.requests.empty()) {
      if (!serveFirstRequest(meter, meterFailed, lock)) break;
      continue;
    }
    if (meter.holder) {
      lock.unlock();
      closeMeter(meter);
      saveCache();
      lock.lock();
      continue;
    }
    g_levels.changed.wait(lock, [] { return g_levels.stop || !g_levels.requests.empty(); });
  }
  lock.unlock();
  closeMeter(meter);
}

// Under the lock: the worker is asked for `key` once; in virtual time it is measured here and now
// instead, so that the program's time does not depend on the host's.
void ask(std::unique_lock<std::mutex>& lock, int key, bool (*known)(int)) {
  if (known(key)) return;
  if (std::find(g_levels.requests.begin(), g_levels.requests.end(), key) == g_levels.requests.end()) {
    g_levels.requests.push_back(key);
    g_levels.changed.notify_all();
  }
  if (!g_levels.waitForMeter) return;
  while (!known(key) && !g_levels.requests.empty()) serveFirstRequest(g_levels.meter, g_levels.meterFailed, lock);
}

bool soundfontGainKnown(int) { return g_levels.known.soundfontGainKnown; }

bool presetGainKnown(int key) { return g_levels.known.presetGains.count(key) != 0; }

} // namespace

void oneOpenMpThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

void openSynthLevels(const std::string& soundfontPath, double rate_hz, double plainGain, bool waitForMeter) {
  closeSynthLevels();
  g_levels.open = true;
  g_levels.waitForMeter = waitForMeter;
  g_levels.soundfont = soundfontPath;
  g_levels.meterRate_hz = std::min(rate_hz, MAX_METER_RATE_HZ);
  g_levels.plainGain = plainGain;
  g_levels.identified = soundfontIdentity(soundfontPath, g_levels.meterRate_hz, g_levels.identity);
  if (g_levels.identified) {
    g_levels.cacheFile = synthLevelCacheFile(g_levels.identity);
    // A file of another soundfont, another meter or none that can be read: measured anew.
    if (!g_levels.cacheFile.empty()) readSynthLevels(g_levels.cacheFile, g_levels.identity, g_levels.known);
  }
  g_levels.stop = false;
  if (!waitForMeter) g_levels.worker = std::thread(runWorker);
}

bool synthSoundfontGain(float& gain) {
  gain = 1.0f;
  if (!g_levels.open) return false;
  std::unique_lock<std::mutex> lock(g_levels.mutex);
  ask(lock, SOUNDFONT_GAIN_REQUEST, soundfontGainKnown);
  if (!g_levels.known.soundfontGainKnown) return false;
  gain = g_levels.known.soundfontGain;
  return true;
}

bool synthPresetGain(int bank, int program, float& gain) {
  gain = 1.0f;
  if (!g_levels.open) return false;
  int key = bank * 128 + program;
  std::unique_lock<std::mutex> lock(g_levels.mutex);
  ask(lock, key, presetGainKnown);
  auto at = g_levels.known.presetGains.find(key);
  if (at == g_levels.known.presetGains.end()) return false;
  gain = at->second;
  return true;
}

uint64_t synthLevelsFound() { return g_levels.found.load(); }

int synthLevelsMeasured() {
  std::lock_guard<std::mutex> lock(g_levels.mutex);
  return g_levels.measured;
}

void closeSynthLevels() {
  if (g_levels.worker.joinable()) {
    {
      std::lock_guard<std::mutex> lock(g_levels.mutex);
      g_levels.stop = true;
      g_levels.changed.notify_all();
    }
    g_levels.worker.join();
  }
  closeMeter(g_levels.meter);
  g_levels.meterFailed = false;
  saveCache(); // what was found since the cache was last written
  g_levels.open = false;
  g_levels.identified = false;
  g_levels.cacheFile.clear();
  g_levels.known = SoundfontLevels{};
  g_levels.requests.clear();
  g_levels.measured = 0;
  g_levels.unsaved = false;
}

} // namespace host
