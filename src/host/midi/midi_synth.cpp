// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in synthesizer: the MIDI cable's bytes are parsed per port into messages, each message
// is stamped with the mixer frame of the machine time it left its port, and the mixer source
// renders FluidSynth up to that frame before the message is played. FluidSynth takes a message in
// at the start of its next 64-frame block, so a message sounds at most 63 frames after its own
// frame, at the same frame on every run. Each MIDI channel renders to its own output pair, mixed
// with the gain that levels the preset it plays (midi_synth_levels.h); the effects, one pair for
// all channels, and the drum channel keep the plain gain; a limiter bends the peaks of the largest
// chords below full scale. Quiet and idle, or with no one listening, FluidSynth does not run.
//
// [start]    settings, soundfont, FluidSynth's log
// [messages] from the cable to FluidSynth's calls
// [unheard]  frames passed without FluidSynth: its block grid, the voices no one hears
// [source]   the mixer source: render, silence, skip
#include "host/midi/midi_synth.h"

#include <fcntl.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/midi/midi_parser.h"
#include "host/midi/midi_synth_levels.h"
#include "pc/cpu/clock.h"
#include "pc/sound/midi_cable.h"
#include "pc/sound/mixer.h"

namespace host {

namespace {

constexpr const char* DEBIAN_DEFAULT_GM = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr const char* TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// GM asks for 24 voices; 64 leave room for release tails and keep the worst render cost bounded.
constexpr int POLYPHONY = 64;
// FluidSynth's plain output level (its default is 0.2), at which TimGM6mb's strings at velocity
// 100 sound as loud as the other devices (about -31.5 dB(A)); each soundfont's own gain over it,
// and each preset's channel gain, bring every preset to that level (midi_synth_levels.h). A
// soundfont plays at the plain level while its gains are being measured.
constexpr double SYNTH_GAIN = 0.15;
constexpr int MIDI_CHANNELS = 16;
constexpr int DRUM_CHANNEL = 9;
// A channel's gain moves to its new preset's over one FluidSynth block, so a tail still ringing
// from the old preset does not click.
constexpr float GAIN_RAMP_FRAMES = 64;
// The synthesizer renders at most this many frames per call into its per-channel buffers.
constexpr size_t RENDER_FRAMES = 1024;
// FluidSynth's sample rate range.
constexpr uint32_t MAX_RATE_HZ = 96000;
// Output this far below one 16-bit step counts as nothing; the reverb's tail sinks below it and
// then stays there. A tenth of a second of it at 48 kHz, with no voice left, is silence.
constexpr float QUIET_LEVEL = 0.25f / 32768.0f;
constexpr uint64_t QUIET_FRAMES_BEFORE_SILENT = 4800;
// FluidSynth takes messages in at the start of a block of this many frames.
constexpr size_t FLUID_BLOCK_FRAMES = 64;
// While no one listens FluidSynth still runs a block after at most this many messages, so the
// events they queue for its voices (a few thousand fit) are taken in and ended voices freed.
constexpr int UNHEARD_MESSAGES_PER_BLOCK = 8;
// Every note of a chord is levelled to a single note of the other devices, so ten of them may add
// up beyond full scale: above LIMIT_KNEE the output's peaks are bent smoothly towards LIMIT_CEILING
// (-1.2 dBFS, under the -1 dB every device keeps to) instead of clipping; below it the sound is
// untouched. The limiter acts on a peak at once and lets go over LIMIT_RELEASE_S.
constexpr float LIMIT_KNEE = 0.5f;     // -6 dBFS
constexpr float LIMIT_CEILING = 0.87f; // -1.2 dBFS
constexpr double LIMIT_RELEASE_S = 0.25;

constexpr uint8_t CC_BANK_SELECT_MSB = 0;
constexpr uint8_t CC_BANK_SELECT_LSB = 32;

struct PendingMessage {
  uint64_t frame;
  MidiMessage message;
  std::vector<uint8_t> sysex;
};

struct ChannelLevel {
  int preset = -1; // bank x 128 + program of the preset levelled for, -1 none
  bool known = false;    // whether `target` is the measured gain
  bool levelled = false; // whether a target was ever set
  float gain = 1, target = 1;
};

struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* fluid = nullptr;
  std::string soundfont;
  MidiPortParsers parsers;
  // Messages stamped with a frame the mixer has not reached yet, in frame order.
  std::deque<PendingMessage> pending;
  uint64_t frame = 0; // the next frame the synth renders, on the mixer's timeline
  // The soundfont is loaded at the first note, and a channel's preset chosen at its first note
  // after that, so a run that plays no note loads nothing and one that plays loads the samples of
  // the presets it plays.
  bool loaded = false, loadFailed = false;
  bool selected[MIDI_CHANNELS] = {};
  int chosenBank[MIDI_CHANNELS] = {}; // before the load: each channel's bank as of its last program change
  ChannelLevel channels[MIDI_CHANNELS];
  ChannelLevel effects; // the reverb and chorus of all channels
  uint64_t levelsFound = 0; // synthLevelsFound() when the channels were last levelled
  // Planar: each channel's left and right, then the effects' left and right, RENDER_FRAMES each.
  std::vector<float> buffers;
  uint64_t quietFrames = 0;
  // Frames passed without FluidSynth since its blocks last began on the mixer's block grid, modulo
  // one block.
  size_t gridLag_frames = 0;
  bool heard = true;          // whether the last frames were rendered for a listener
  int unsettledMessages = 0;  // played unheard since FluidSynth last ran
  float limiterEnvelope = 0;  // the peak the limiter holds; 0 below the knee
  float limiterRelease = 0;   // the envelope's fall per frame
  bool starting = false;
  std::string startError; // FluidSynth's own words while starting
};

Synth g_synth;

// [start]

// Errors while starting become the reason in the start's one line; later ones are the user's to
// see. Warnings and chatter (an instrument substituted for one missing) are not.
void logFluidError(int, const char* message, void*) {
  if (g_synth.starting) {
    if (g_synth.startError.empty()) g_synth.startError = message;
    return;
  }
  std::fprintf(stderr, "vantor: synthesizer: %s\n", message);
}

void quietFluidLog() {
  fluid_set_log_function(FLUID_PANIC, logFluidError, nullptr);
  fluid_set_log_function(FLUID_ERR, logFluidError, nullptr);
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

bool failStart(std::string& error, const std::string& what) {
  error = what;
  if (!g_synth.startError.empty()) error += " (" + g_synth.startError + ")";
  g_synth.starting = false;
  stopMidiSynth();
  return false;
}

// A file FluidSynth's own loader refuses goes on to libinstpatch's, which reports through GLib
// straight to stderr; the host says it in its own line instead. Nothing else runs yet.
int loadSoundfont(const std::string& path) {
  std::fflush(stderr);
  int saved = ::dup(STDERR_FILENO);
  int null = ::open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  int id = fluid_synth_sfload(g_synth.fluid, path.c_str(), 1);
  if (saved >= 0 && null >= 0) ::dup2(saved, STDERR_FILENO);
  if (null >= 0) ::close(null);
  if (saved >= 0) ::close(saved);
  return id;
}

void freeFluid() {
  closeSynthLevels();
  if (g_synth.fluid) delete_fluid_synth(g_synth.fluid);
  if (g_synth.settings) delete_fluid_settings(g_synth.settings);
  g_synth.fluid = nullptr;
  g_synth.settings = nullptr;
}

// [messages]

// After a message that may choose another preset (a program change, a reset), and when the meter
// has found a gain, each melodic channel whose preset changed, or whose gain was not known yet,
// takes its preset's gain times the soundfont's; the drums and the effects take the soundfont's.
void levelChannels() {
  if (!g_synth.loaded) return;
  g_synth.levelsFound = synthLevelsFound();
  float soundfontGain = 1;
  bool soundfontGainKnown = synthSoundfontGain(soundfontGain);
  for (int c = 0; c <= MIDI_CHANNELS; ++c) {
    ChannelLevel& level = c == MIDI_CHANNELS ? g_synth.effects : g_synth.channels[c];
    int key = -1;
    fluid_preset_t* preset = nullptr;
    bool melodic = c != DRUM_CHANNEL && c != MIDI_CHANNELS;
    if (c < MIDI_CHANNELS && !g_synth.selected[c]) continue;
    if (melodic) preset = fluid_synth_get_channel_preset(g_synth.fluid, c);
    int bank = preset ? fluid_preset_get_banknum(preset) : 0, program = preset ? fluid_preset_get_num(preset) : 0;
    if (preset) key = bank * 128 + program;
    if (key == level.preset && level.known) continue;
    bool first = !level.levelled;
    level.levelled = true;
    level.preset = key;
    float presetGain = 1;
    // Both asked for at once, so the meter has the preset to measure once the soundfont's gain is found.
    bool presetGainKnown = !preset || synthPresetGain(bank, program, presetGain);
    level.known = soundfontGainKnown && presetGainKnown;
    level.target = soundfontGain * presetGain;
    // Nothing has sounded on the channel at another gain: no ramp towards its first.
    if (first) level.gain = level.target;
  }
}

// The gains the meter found beside the program since the channels were last levelled, in whichever
// way the mixer passes the synthesizer's frames (rendered, or skipped while it is silent).
void takeFoundLevels() {
  if (g_synth.loaded && synthLevelsFound() != g_synth.levelsFound) levelChannels();
}

// The soundfont, at the first note; one line when it cannot load, and the synthesizer is silent.
bool loadAtFirstNote() {
  if (g_synth.loaded || g_synth.loadFailed) return g_synth.loaded;
  g_synth.starting = true;
  g_synth.startError.clear();
  int sfontId = loadSoundfont(g_synth.soundfont);
  g_synth.starting = false;
  if (sfontId == FLUID_FAILED) {
    g_synth.loadFailed = true;
    std::fprintf(stderr, "vantor: synthesizer: cannot load soundfont %s%s; MIDI goes nowhere\n", g_synth.soundfont.c_str(),
                 g_synth.startError.empty() ? "" : (" (" + g_synth.startError + ")").c_str());
    return false;
  }
  g_synth.loaded = true;
  openSynthLevels(g_synth.soundfont, pc::mixerRate_hz(), SYNTH_GAIN, pc::timeMode() == pc::TimeMode::Virtual);
  return true;
}

// Before a note on a channel whose preset is not chosen yet: the program its messages chose, from
// the bank selected before that program change (a bank selected since waits for the next one).
void selectPreset(int channel) {
  if (g_synth.selected[channel]) return;
  int sfont = 0, pendingBank = 0, program = 0;
  fluid_synth_get_program(g_synth.fluid, channel, &sfont, &pendingBank, &program);
  fluid_synth_bank_select(g_synth.fluid, channel, g_synth.chosenBank[channel]);
  fluid_synth_program_change(g_synth.fluid, channel, program);
  fluid_synth_bank_select(g_synth.fluid, channel, pendingBank);
  g_synth.selected[channel] = true;
  levelChannels();
}

void rememberBank(int channel) {
  int sfont = 0, program = 0;
  fluid_synth_get_program(g_synth.fluid, channel, &sfont, &g_synth.chosenBank[channel], &program);
}

// FluidSynth chose every channel's preset anew (a reset, channel -1), or one channel's (a program
// change); before the load it only noted the program, and the bank is noted here.
void presetsChosen(int channel) {
  if (!g_synth.loaded) {
    for (int c = 0; c < MIDI_CHANNELS; ++c)
      if (channel < 0 || c == channel) rememberBank(c);
    return;
  }
  if (channel >= 0) g_synth.selected[channel] = true;
  else std::fill(std::begin(g_synth.selected), std::end(g_synth.selected), true);
  levelChannels();
}

void playChannelMessage(fluid_synth_t* fluid, const MidiMessage& m) {
  int channel = m.bytes[0] & 0x0F;
  int a = m.bytes[1], b = m.bytes[2];
  switch (m.bytes[0] & 0xF0) {
  case 0x80: fluid_synth_noteoff(fluid, channel, a); break;
  case 0x90:
    if (b > 0) {
      if (!g_synth.loaded) break; // the soundfont could not load
      selectPreset(channel);
    }
    fluid_synth_noteon(fluid, channel, a, b); // velocity 0 is a note-off
    break;
  case 0xA0: fluid_synth_key_pressure(fluid, channel, a, b); break;
  case 0xB0:
    if (a == CC_BANK_SELECT_MSB || a == CC_BANK_SELECT_LSB) {
      // The bank is the 14-bit number of both halves (MSB x 128 + LSB), whatever bank-select
      // style a reset put FluidSynth in: the note interface sends the bank as the LSB under an
      // MSB of 0, so the Bank field is the soundfont's bank number. The next program change
      // takes it, as on any GM synthesizer.
      int sfont = 0, bank = 0, program = 0;
      fluid_synth_get_program(fluid, channel, &sfont, &bank, &program);
      bank = a == CC_BANK_SELECT_MSB ? b * 128 + bank % 128 : bank / 128 * 128 + b;
      fluid_synth_bank_select(fluid, channel, bank);
    } else {
      fluid_synth_cc(fluid, channel, a, b);
    }
    break;
  case 0xC0: fluid_synth_program_change(fluid, channel, a); break;
  case 0xD0: fluid_synth_channel_pressure(fluid, channel, a); break;
  case 0xE0: fluid_synth_pitch_bend(fluid, channel, a | (b << 7)); break;
  default: break;
  }
}

void alignBlocks();
void messagePlayedUnheard();

void play(const MidiMessage& m) {
  fluid_synth_t* fluid = g_synth.fluid;
  // Before its first render, so FluidSynth never renders without a soundfont (its effects would
  // start from memory it has not set).
  if (!m.sysex && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) loadAtFirstNote();
  if (pc::mixerHeard()) alignBlocks();
  else messagePlayedUnheard();
  if (m.sysex) {
    // FluidSynth takes the bytes between F0h and F7h: GM, GS and XG resets, tuning, and so on.
    if (m.sysexLength > 2) {
      fluid_synth_sysex(fluid, reinterpret_cast<const char*>(m.sysex + 1), static_cast<int>(m.sysexLength - 2),
                        nullptr, nullptr, nullptr, 0);
      presetsChosen(-1);
    }
    return;
  }
  uint8_t status = m.bytes[0];
  if (status < 0xF0) {
    playChannelMessage(fluid, m);
    if ((status & 0xF0) == 0xC0) presetsChosen(status & 0x0F);
  } else if (status == 0xFF) {
    fluid_synth_system_reset(fluid); // realtime System Reset: back to the power-on state
    presetsChosen(-1);
  }
  // Clock, start and stop, active sensing and the system common messages do not sound.
}

void playDue() {
  while (!g_synth.pending.empty() && g_synth.pending.front().frame <= g_synth.frame) {
    PendingMessage& p = g_synth.pending.front();
    if (!p.sysex.empty()) p.message.sysex = p.sysex.data();
    play(p.message);
    g_synth.pending.pop_front();
  }
}

// A message that arrives stamped later than the mixer has rendered waits for its frame, so every
// message sounds where its time falls and no source is rendered ahead of the present.
void receive(const MidiMessage& m, pc::TimeNs time_ns) {
  uint64_t frame = pc::mixerFrameAt(time_ns);
  pc::TimeNs now = pc::machineTime();
  pc::mixerRenderTo(std::min(time_ns, now));
  if (frame <= g_synth.frame) {
    playDue();
    play(m);
    return;
  }
  PendingMessage p{frame, m, {}};
  if (m.sysex) {
    p.sysex.assign(m.sysex, m.sysex + m.sysexLength);
    p.message.sysex = nullptr;
  }
  auto at = std::upper_bound(g_synth.pending.begin(), g_synth.pending.end(), frame,
                             [](uint64_t f, const PendingMessage& q) { return f < q.frame; });
  g_synth.pending.insert(at, std::move(p));
}

void onCableByte(void*, pc::MidiPort port, uint8_t byte, pc::TimeNs time_ns) {
  if (!g_synth.fluid) return;
  MidiMessage m;
  if (midiParse(g_synth.parsers[static_cast<int>(port)], byte, m)) receive(m, time_ns);
}

// [unheard]

// FluidSynth renders `frames` (at most RENDER_FRAMES) that no one takes.
void runFluidUnheard(size_t frames) {
  float* dry[2] = {&g_synth.buffers[0], &g_synth.buffers[RENDER_FRAMES]};
  std::fill_n(dry[0], frames, 0.0f);
  std::fill_n(dry[1], frames, 0.0f);
  fluid_synth_process(g_synth.fluid, static_cast<int>(frames), 0, nullptr, 2, dry);
}

void passFrames(uint64_t frames) {
  g_synth.frame += frames;
  g_synth.gridLag_frames = static_cast<size_t>((g_synth.gridLag_frames + frames) % FLUID_BLOCK_FRAMES);
}

// Before FluidSynth takes a message or renders after frames passed without it, it renders the rest
// of a block of silence that no one takes, so its blocks begin on the mixer's grid again and a
// message starts the block of its own frame, on every run, however the frames were passed.
void alignBlocks() {
  if (g_synth.gridLag_frames == 0 || !g_synth.loaded) return;
  runFluidUnheard(g_synth.gridLag_frames);
  g_synth.gridLag_frames = 0;
}

bool pedalHeld(const fluid_voice_t* voice) { return fluid_voice_is_sustained(voice) || fluid_voice_is_sostenuto(voice); }

// Unheard, a released voice would ring until rendered, and would then be heard by whoever listens
// next: it ends at once. FluidSynth ends voices only a channel at a time, so the notes still held
// on that channel are struck again, which no one hears either. Whether any voice was ended.
bool endReleasedVoices() {
  fluid_voice_t* voices[POLYPHONY + 1] = {};
  fluid_synth_get_voicelist(g_synth.fluid, voices, POLYPHONY, -1);
  bool released[MIDI_CHANNELS] = {};
  for (int i = 0; voices[i]; ++i) {
    int channel = fluid_voice_get_channel(voices[i]);
    if (channel >= 0 && channel < MIDI_CHANNELS && !fluid_voice_is_on(voices[i]) && !pedalHeld(voices[i]))
      released[channel] = true;
  }
  struct Held {
    int channel, key, velocity;
    bool pedal;
  };
  Held held[POLYPHONY];
  int heldCount = 0;
  for (int i = 0; voices[i]; ++i) {
    fluid_voice_t* v = voices[i];
    int channel = fluid_voice_get_channel(v), key = fluid_voice_get_key(v);
    if (channel < 0 || channel >= MIDI_CHANNELS || !released[channel]) continue;
    if (!fluid_voice_is_on(v) && !pedalHeld(v)) continue;
    bool known = std::any_of(held, held + heldCount, [&](const Held& h) { return h.channel == channel && h.key == key; });
    if (!known) held[heldCount++] = {channel, key, fluid_voice_get_velocity(v), !fluid_voice_is_on(v)};
  }
  for (int c = 0; c < MIDI_CHANNELS; ++c)
    if (released[c]) fluid_synth_all_sounds_off(g_synth.fluid, c);
  for (int i = 0; i < heldCount; ++i) {
    fluid_synth_noteon(g_synth.fluid, held[i].channel, held[i].key, held[i].velocity);
    if (held[i].pedal) fluid_synth_noteoff(g_synth.fluid, held[i].channel, held[i].key); // the pedal holds it
  }
  return std::any_of(released, released + MIDI_CHANNELS, [](bool r) { return r; });
}

// Blocks that no one takes: in the first FluidSynth takes in what the messages queued, in the
// second it frees the voices ended after it. Whole blocks keep its grid where it was.
void settleUnheard() {
  if (!g_synth.loaded) {
    g_synth.unsettledMessages = 0; // no voice to settle
    return;
  }
  runFluidUnheard(FLUID_BLOCK_FRAMES);
  if (endReleasedVoices()) runFluidUnheard(FLUID_BLOCK_FRAMES);
  g_synth.unsettledMessages = 0;
}

void messagePlayedUnheard() {
  if (++g_synth.unsettledMessages >= UNHEARD_MESSAGES_PER_BLOCK) settleUnheard();
}

// No one listens: the frames pass without FluidSynth, each message is still played at its own
// frame, and the synthesizer is settled once for them all (and once when the listener left, for
// the tails then ringing). Notes held when someone listens again sound on from there.
void passUnheard(uint64_t frames) {
  if (g_synth.heard) {
    g_synth.heard = false;
    g_synth.unsettledMessages = std::max(g_synth.unsettledMessages, 1);
  }
  uint64_t end = g_synth.frame + frames;
  while (!g_synth.pending.empty() && g_synth.pending.front().frame <= end) {
    passFrames(std::max(g_synth.pending.front().frame, g_synth.frame) - g_synth.frame);
    playDue();
  }
  passFrames(end - g_synth.frame);
  if (g_synth.unsettledMessages > 0) settleUnheard();
}

// [source]

bool quietAndIdle() {
  if (!g_synth.loaded) return true;
  return g_synth.quietFrames >= QUIET_FRAMES_BEFORE_SILENT && fluid_synth_get_active_voice_count(g_synth.fluid) == 0;
}

// The limiter's output peak for an envelope above the knee: rising with slope 1 at the knee, and
// never reaching the ceiling.
float bentPeak(float envelope) {
  constexpr float range = LIMIT_CEILING - LIMIT_KNEE;
  return LIMIT_KNEE + range * std::tanh((envelope - LIMIT_KNEE) / range);
}

// Calls `mix(frame, gain)` for `frames` frames, the level's gain moving to its target on the way.
template <typename Mix> void atLevel(ChannelLevel& level, size_t frames, Mix mix) {
  if (level.gain == level.target) {
    for (size_t i = 0; i < frames; ++i) mix(i, level.gain);
    return;
  }
  float step = (level.target - level.gain) / GAIN_RAMP_FRAMES;
  for (size_t i = 0; i < frames; ++i) {
    bool arrived = step > 0 ? level.gain + step >= level.target : level.gain + step <= level.target;
    level.gain = arrived ? level.target : level.gain + step;
    mix(i, level.gain);
  }
}

// The effects first, at their gain, then each channel's dry pair (`dry`, by channel) at its gain,
// added to them in `left` and `right`.
void levelParts(float* left, float* right, float* const* dry, size_t frames) {
  atLevel(g_synth.effects, frames, [&](size_t i, float gain) {
    left[i] *= gain;
    right[i] *= gain;
  });
  for (int c = 0; c < MIDI_CHANNELS; ++c) {
    const float* l = dry[2 * c];
    const float* r = dry[2 * c + 1];
    atLevel(g_synth.channels[c], frames, [&](size_t i, float gain) {
      left[i] += gain * l[i];
      right[i] += gain * r[i];
    });
  }
}

// Adds `left` and `right`, their peaks bent below the limiter's knee, to the interleaved `mix`;
// whether all of it was quiet.
bool limitInto(float* mix, const float* left, const float* right, size_t frames) {
  bool quiet = true;
  float envelope = g_synth.limiterEnvelope;
  for (size_t i = 0; i < frames; ++i) {
    float l = left[i], r = right[i];
    float peak = std::max(std::fabs(l), std::fabs(r));
    envelope = envelope > LIMIT_KNEE ? std::max(peak, envelope * g_synth.limiterRelease) : peak;
    if (envelope > LIMIT_KNEE) {
      float gain = bentPeak(envelope) / envelope;
      l *= gain;
      r *= gain;
    }
    mix[2 * i] += l;
    mix[2 * i + 1] += r;
    quiet = quiet && l < QUIET_LEVEL && l > -QUIET_LEVEL && r < QUIET_LEVEL && r > -QUIET_LEVEL;
  }
  g_synth.limiterEnvelope = envelope > LIMIT_KNEE ? envelope : 0.0f;
  return quiet;
}

// Adds `frames` (at most RENDER_FRAMES) to the interleaved `mix`; whether all of it was quiet.
bool renderPart(float* mix, size_t frames) {
  float* out[2 * MIDI_CHANNELS + 2]; // FluidSynth adds to what the buffers hold
  for (int i = 0; i < 2 * MIDI_CHANNELS + 2; ++i) {
    out[i] = &g_synth.buffers[i * RENDER_FRAMES];
    std::fill_n(out[i], frames, 0.0f);
  }
  float* fx[2] = {out[2 * MIDI_CHANNELS], out[2 * MIDI_CHANNELS + 1]};
  fluid_synth_process(g_synth.fluid, static_cast<int>(frames), 2, fx, 2 * MIDI_CHANNELS, out);
  levelParts(fx[0], fx[1], out, frames);
  return limitInto(mix, fx[0], fx[1], frames);
}

// Nothing sounds: the frames pass without FluidSynth, however many the mixer asks for, so an idle
// synthesizer costs nothing; its blocks are aligned again before it next runs.
void renderFrames(float* mix, size_t frames) {
  if (quietAndIdle()) {
    passFrames(frames);
    return;
  }
  alignBlocks();
  bool quiet = true;
  for (size_t done = 0; done < frames;) {
    size_t n = std::min(frames - done, RENDER_FRAMES);
    quiet = renderPart(mix + 2 * done, n) && quiet;
    done += n;
  }
  g_synth.quietFrames = quiet ? g_synth.quietFrames + frames : 0;
  g_synth.frame += frames;
}

// Rendering stops at the frame of every message that waits, so each is played at its own frame.
void renderSynth(void*, float* mix, size_t frames) {
  if (!g_synth.fluid) return;
  takeFoundLevels();
  if (!pc::mixerHeard()) {
    passUnheard(frames);
    return;
  }
  g_synth.heard = true;
  size_t done = 0;
  while (done < frames) {
    playDue();
    size_t chunk = frames - done;
    if (!g_synth.pending.empty()) chunk = std::min<uint64_t>(chunk, g_synth.pending.front().frame - g_synth.frame);
    renderFrames(mix + 2 * done, chunk);
    done += chunk;
  }
}

// No one listening, or no voice left, nothing waiting, and the effects' tail below a 16-bit step
// for a tenth of a second: what follows is silence until the next message (or a listener).
bool synthSilent(void*) {
  if (!g_synth.fluid || !pc::mixerHeard()) return true;
  return g_synth.pending.empty() && quietAndIdle();
}

// A resting real-time mixer skips a heard synthesizer only while it is idle.
void skipSynth(void*, uint64_t frames) {
  if (!g_synth.fluid) return;
  takeFoundLevels();
  if (!pc::mixerHeard()) {
    passUnheard(frames);
    return;
  }
  passFrames(frames);
}

// Whether `path` is a SoundFont 2 file; the reason when not (with the package to install when
// the default was not found).
bool soundfontReadable(const std::string& path, bool isDefault, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return failStart(error,
                     "no soundfont " + path + (isDefault ? " (install the Debian package timgm6mb-soundfont)" : ""));
  }
  if (!fluid_is_soundfont(path.c_str())) {
    g_synth.startError.clear();
    return failStart(error, path + " is no SoundFont 2 file");
  }
  return true;
}

void setUpSettings(fluid_settings_t* settings, uint32_t rate_hz) {
  fluid_settings_setnum(settings, "synth.sample-rate", rate_hz);
  // Everything runs on the program thread, from the mixer's render: no locks, no helper threads.
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_settings_setint(settings, "synth.polyphony", POLYPHONY);
  fluid_settings_setnum(settings, "synth.gain", SYNTH_GAIN);
  // MIDI channel i renders to output pair i, each levelled apart; one effects pair for them all.
  fluid_settings_setint(settings, "synth.audio-channels", MIDI_CHANNELS);
  fluid_settings_setint(settings, "synth.audio-groups", MIDI_CHANNELS);
  // A preset's samples are read when a channel chooses it, whatever the soundfont's size.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
}

} // namespace

std::string defaultSoundfontPath() {
  std::error_code ec;
  if (std::filesystem::exists(DEBIAN_DEFAULT_GM, ec)) return DEBIAN_DEFAULT_GM;
  return TIMGM6MB;
}

bool startMidiSynth(const std::string& soundfontPath, std::string& error) {
  stopMidiSynth();
  std::string path = soundfontPath.empty() ? defaultSoundfontPath() : soundfontPath;
  g_synth.soundfont = path;
  g_synth.starting = true;
  g_synth.startError.clear();
  quietFluidLog();
  oneOpenMpThread();
  if (!soundfontReadable(path, soundfontPath.empty(), error)) return false;
  uint32_t rate_hz = pc::mixerRate_hz();
  if (rate_hz > MAX_RATE_HZ) return failStart(error, "FluidSynth renders at most 96000 Hz");

  fluid_settings_t* settings = g_synth.settings = new_fluid_settings();
  if (!settings) return failStart(error, "FluidSynth cannot start");
  setUpSettings(settings, rate_hz);
  g_synth.fluid = new_fluid_synth(settings);
  if (!g_synth.fluid) return failStart(error, "FluidSynth cannot start");
  g_synth.starting = false;
  for (int c = 0; c < MIDI_CHANNELS; ++c) rememberBank(c);
  g_synth.buffers.assign((2 * MIDI_CHANNELS + 2) * RENDER_FRAMES, 0.0f);
  g_synth.limiterRelease = static_cast<float>(std::exp(-1.0 / (LIMIT_RELEASE_S * rate_hz)));

  pc::mixerAddSource(renderSynth, nullptr, synthSilent, skipSynth);
  // After the add, which first renders a resting mixer up to now without this source.
  g_synth.frame = pc::mixerFramesRendered();
  pc::midiCableAddSink(onCableByte, nullptr);
  return true;
}

void stopMidiSynth() {
  pc::midiCableRemoveSink(onCableByte, nullptr);
  pc::mixerRemoveSource(renderSynth, nullptr);
  freeFluid();
  g_synth.parsers = {};
  g_synth.pending.clear();
  g_synth.quietFrames = 0;
  g_synth.gridLag_frames = 0;
  g_synth.heard = true;
  g_synth.unsettledMessages = 0;
  g_synth.limiterEnvelope = 0;
  for (ChannelLevel& level : g_synth.channels) level = ChannelLevel{};
  std::fill(std::begin(g_synth.selected), std::end(g_synth.selected), false);
  g_synth.loaded = g_synth.loadFailed = false;
  g_synth.effects = ChannelLevel{};
  g_synth.levelsFound = 0;
}

bool midiSynthRunning() { return g_synth.fluid != nullptr; }

const std::string& midiSynthSoundfont() { return g_synth.soundfont; }

int midiSynthVoices() { return g_synth.fluid ? fluid_synth_get_active_voice_count(g_synth.fluid) : 0; }

} // namespace host
