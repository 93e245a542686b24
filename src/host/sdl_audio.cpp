// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's callback runs on its own thread and touches nothing but the mixer's ring.
#include "host/sdl_audio.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "pc/mixer.h"

namespace host {

namespace {

// About 5 ms at 48 kHz: small enough for the latency target, large enough for a desktop mixer.
constexpr int DEVICE_BUFFER_FRAMES = 256;

struct Audio {
  SDL_AudioDeviceID device = 0;
  bool initialisedWithoutDevice = false;
  int buffer_frames = 0;
  bool asleep = false;
};

Audio g_audio;

void fillDeviceBuffer(void*, Uint8* stream, int length_bytes) {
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

// Only where SDL's own thread feeds the device does holding the lock merely park that thread.
// PipeWire calls back on the sound server's client loop, which should not stall; ALSA on the
// hardware reports the stall as an underrun on stderr at every wake.
bool deviceMaySleep() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool giveUp(const char* what) {
  std::fprintf(stderr, "vantor: no sound: %s (%s)\n", what, SDL_GetError());
  return false;
}

} // namespace

bool openAudio(const Options& options) {
  const pc::MachineConfig& m = options.machine;
  if (m.headless || m.timeMode != pc::TimeMode::Real || g_audio.device) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return giveUp("the audio system cannot start");
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(pc::mixerRate_hz());
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = DEVICE_BUFFER_FRAMES;
  want.callback = fillDeviceBuffer;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device runs at, and our rate stays exact.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    // Quitting now would wait up to 100 ms for SDL's ALSA hotplug thread, in front of the first
    // frame; the subsystem goes at exit instead.
    g_audio.initialisedWithoutDevice = true;
    return giveUp("no audio device can be opened");
  }
  g_audio.device = device;
  g_audio.buffer_frames = have.samples;
  // The ring must cover one device buffer, one render period and a millisecond of jitter.
  size_t period_frames = static_cast<size_t>(pc::mixerFrameAt(pc::MIXER_RENDER_PERIOD_NS));
  size_t depth_frames = static_cast<size_t>(have.samples) + period_frames + pc::mixerRate_hz() / 1000;
  pc::mixerEnableRing(depth_frames, deviceMaySleep() ? sleepDevice : nullptr);
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void closeAudio() {
  if (g_audio.initialisedWithoutDevice) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_audio.initialisedWithoutDevice = false;
  if (!g_audio.device) return;
  pc::mixerDisableRing(); // wakes a sleeping device: closing waits for its thread
  SDL_CloseAudioDevice(g_audio.device); // waits for a callback under way
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_audio = Audio{};
}

int audioDeviceBuffer_frames() { return g_audio.buffer_frames; }

} // namespace host
