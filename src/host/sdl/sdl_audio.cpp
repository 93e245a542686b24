// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's callback runs on its own thread and touches nothing but the mixer's ring.
#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/library_messages.h"
#include "host/sdl/time_slice.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"

namespace host {

namespace {

// About 5 ms at 48 kHz: small enough for the latency target, large enough for a desktop mixer.
constexpr int DEVICE_BUFFER_FRAMES = 256;
// On PulseAudio SDL asks the server to hold no more than one device buffer, so it asks for the
// next only once the server has run dry, and a moment's delay of either is a gap. Half the
// buffer, with the server holding up to ten milliseconds (what libpulse takes from
// PULSE_LATENCY_MSEC), leaves the server 7 ms in hand at about the same latency.
constexpr int SOUND_SERVER_BUFFER_FRAMES = 128;
constexpr const char* SOUND_SERVER_LATENCY_MS = "10";
// A stopped device is noticed within this while it plays (SDL_AUDIODEVICEREMOVED comes sooner
// when the window's events are read); cheap enough to go unseen in an idle host.
constexpr pc::TimeNs CHECK_PERIOD_NS = 500 * pc::NS_PER_MS;
// A lost device is tried again this often: opening may stall the program thread for a moment.
constexpr pc::TimeNs RETRY_PERIOD_NS = 2 * pc::NS_PER_S;
// What the ring holds beyond a device buffer and a render period. The two arrive on clocks of
// their own, whose phases slide past each other: at the worst phase the ring is lowest, and this
// is what is left then for a late render or a sound server taking more for a moment.
constexpr pc::TimeNs RING_JITTER_NS = 3 * pc::NS_PER_MS;
// How much deeper than it starts the ring may grow after dropouts: what keeps key-to-sound at
// the sound server within 20 ms.
constexpr pc::TimeNs MAX_RING_GROWTH_NS = 3 * pc::NS_PER_MS;

struct Audio {
  bool initialised = false; // the audio subsystem is up and goes at closeAudio
  SDL_AudioDeviceID device = 0;
  int buffer_frames = 0;
  bool asleep = false;
  bool lost = false;  // the device went while playing and is tried again
  std::string driver; // the driver it played on
  int watchEvent = pc::NO_EVENT;
  uint64_t dropouts = 0; // of the devices closed so far
};

Audio g_audio;
// The device's thread asks for a short time slice at its first call: it is SDL's own thread
// (PipeWire calls back on the sound server's, which is not ours to change).
std::atomic<bool> g_sliceWanted{false};

void fillDeviceBuffer(void*, Uint8* stream, int length_bytes) {
  if (g_sliceWanted.exchange(false, std::memory_order_relaxed)) askShortTimeSlice(true);
  pc::mixerRingRead(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length_bytes) / 4);
}

// While the mixer rests on silence the device is paused and its lock held: SDL's audio thread
// then waits on the lock instead of waking for every buffer to copy zeros, and whatever still
// runs without the lock plays silence.
void sleepDevice(bool asleep) {
  if (asleep == g_audio.asleep) return;
  g_audio.asleep = asleep;
  if (asleep) {
    SDL_PauseAudioDevice(g_audio.device, 1);
    SDL_LockAudioDevice(g_audio.device);
  } else {
    SDL_PauseAudioDevice(g_audio.device, 0);
    SDL_UnlockAudioDevice(g_audio.device);
  }
}

bool driverIs(const char* name) {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && std::strcmp(driver, name) == 0;
}

// Only where SDL's own thread feeds the device does holding the lock merely park that thread.
// PipeWire calls back on the sound server's client loop, which should not stall; ALSA on the
// hardware reports the stall as an underrun on stderr at every wake.
bool deviceMaySleep() { return driverIs("pulseaudio") || driverIs("dummy"); }

bool giveUp(const char* what) {
  std::fprintf(stderr, "vantor: no sound: %s (%s)\n", what, SDL_GetError());
  return false;
}

// The default output device, playing the ring from now on.
bool openDevice() {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(pc::mixerRate_hz());
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  bool soundServer = driverIs("pulseaudio");
  // A latency the user chose stays theirs.
  if (soundServer) setenv("PULSE_LATENCY_MSEC", SOUND_SERVER_LATENCY_MS, 0);
  want.samples = soundServer ? SOUND_SERVER_BUFFER_FRAMES : DEVICE_BUFFER_FRAMES;
  want.callback = fillDeviceBuffer;
  SDL_AudioSpec have{};
  g_sliceWanted = !driverIs("pipewire");
  // No changes allowed: SDL converts to whatever the device runs at, and our rate stays exact.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return false;
  g_audio.device = device;
  g_audio.buffer_frames = have.samples;
  g_audio.asleep = false;
  // The ring must cover one device buffer, one render period and the jitter.
  size_t period_frames = static_cast<size_t>(pc::mixerFrameAt(pc::MIXER_RENDER_PERIOD_NS));
  size_t depth_frames = static_cast<size_t>(have.samples) + period_frames + static_cast<size_t>(pc::mixerFrameAt(RING_JITTER_NS));
  size_t growth_frames = static_cast<size_t>(pc::mixerFrameAt(MAX_RING_GROWTH_NS));
  pc::mixerEnableRing(depth_frames, deviceMaySleep() ? sleepDevice : nullptr, depth_frames + growth_frames);
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void closeDevice() {
  pc::mixerDisableRing(); // wakes a sleeping device: closing waits for its thread
  SDL_CloseAudioDevice(g_audio.device); // waits for a callback under way
  g_audio.dropouts += pc::mixerRingStats().dropouts;
  // SDL gives the next device the same id: a removal still queued would end that one.
  SDL_FlushEvent(SDL_AUDIODEVICEREMOVED);
  g_audio.device = 0;
  g_audio.buffer_frames = 0;
  g_audio.asleep = false;
}

// A sound server's driver holds the connection it made at start, dead once the server has gone:
// only starting the driver afresh reaches a new server. Other drivers open the device anew.
bool reopenDevice() {
  bool serverDriver = g_audio.driver == "pulseaudio" || g_audio.driver == "pipewire";
  if (serverDriver && SDL_AudioInit(g_audio.driver.c_str()) != 0) return false;
  return openDevice();
}

void watchDevice(void*) {
  checkAudioDevice();
  pc::TimeNs period_ns = g_audio.lost ? RETRY_PERIOD_NS : CHECK_PERIOD_NS;
  g_audio.watchEvent = pc::scheduleEvent(pc::machineTime() + period_ns, watchDevice, nullptr);
}

// The machine's events end with it.
void stopWatching() {
  pc::cancelEvent(g_audio.watchEvent);
  g_audio.watchEvent = pc::NO_EVENT;
}

// The device goes with the machine, before its ring can run dry on the last note and count
// the program's end as a dropout.
void endWithMachine() {
  stopWatching();
  if (g_audio.device) closeDevice();
}

} // namespace

bool openAudio(const Options& options) {
  const pc::MachineConfig& m = options.machine;
  if (m.headless || m.timeMode != pc::TimeMode::Real || g_audio.initialised) return false;
  quietLibraryMessages(); // a host without a sound card: ALSA's paragraph, then our line
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return giveUp("the audio system cannot start");
  // Quitting at once when no device opens would wait up to 100 ms for SDL's ALSA hotplug
  // thread, in front of the first frame; the subsystem goes at exit instead.
  g_audio.initialised = true;
  if (!openDevice()) return giveUp("no audio device can be opened");
  g_audio.driver = SDL_GetCurrentAudioDriver();
  // The program thread fills the ring: on a busy machine it must win the core when it wakes.
  // SDL asks for a higher nice level, through RealtimeKit where the user may not set it.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  askShortTimeSlice(true);
  g_audio.watchEvent = pc::scheduleEvent(pc::machineTime() + CHECK_PERIOD_NS, watchDevice, nullptr);
  pc::addShutdownHook(endWithMachine);
  return true;
}

void closeAudio() {
  if (!g_audio.initialised) return;
  stopWatching();
  if (g_audio.device) closeDevice();
  askShortTimeSlice(false);
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_NORMAL);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (g_audio.dropouts > 0) {
    std::fprintf(stderr, "vantor: %llu audio dropout%s (the machine was busy)\n",
                 static_cast<unsigned long long>(g_audio.dropouts), g_audio.dropouts == 1 ? "" : "s");
  }
  g_audio = Audio{};
}

uint64_t audioDropouts() { return g_audio.dropouts + (g_audio.device ? pc::mixerRingStats().dropouts : 0); }

int audioDeviceBuffer_frames() { return g_audio.buffer_frames; }

uint32_t audioDeviceId() { return g_audio.device; }

void audioDeviceRemoved(uint32_t which) {
  if (which == 0 || which != g_audio.device) return;
  std::fprintf(stderr, "vantor: no sound: the audio device is gone (%s); it is tried again every 2 s\n",
               g_audio.driver.c_str());
  closeDevice();
  g_audio.lost = true;
}

void checkAudioDevice() {
  if (g_audio.device && SDL_GetAudioDeviceStatus(g_audio.device) == SDL_AUDIO_STOPPED) {
    audioDeviceRemoved(g_audio.device);
  } else if (g_audio.lost && reopenDevice()) {
    g_audio.lost = false;
    std::fprintf(stderr, "vantor: sound is back (%s)\n", g_audio.driver.c_str());
  }
}

} // namespace host
