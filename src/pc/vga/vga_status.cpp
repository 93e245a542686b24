// SPDX-License-Identifier: GPL-2.0-or-later
// Input status 1 (3DAh / 3BAh) and the frame timing behind it: 60 frames a second on the machine
// clock, each starting with its vertical retrace. The bits are worked out from the time when the
// port is read; a scheduled event marks each retrace start for a front end that shows the screen.
#include <cstdint>

#include "pc/host_link.h"
#include "pc/cpu/ports.h"
#include "pc/vga/vga_state.h"

namespace pc {

namespace {

constexpr uint32_t FRAMES_PER_SECOND = 60;
// The 640 x 480 timing: 525 lines of 800 dots, 480 of them shown; the frame here starts with the
// two retrace lines, followed by 33 lines of back porch.
constexpr int LINES_PER_FRAME = 525;
constexpr int RETRACE_LINES = 2;
constexpr int FIRST_DISPLAY_LINE = 35;
constexpr int DISPLAY_LINES = 480;
constexpr int DOTS_PER_LINE = 800;
constexpr int DISPLAY_DOTS = 640;

constexpr uint8_t STATUS_DISPLAY_DISABLED = 0x01;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// Rounded up, so that a frame's first nanosecond already belongs to it: a wait promised until a
// frame's start sees the retrace the moment it ends.
TimeNs frameStart(uint64_t n) {
  return g_vga.frameOrigin_ns + static_cast<TimeNs>((n * NS_PER_S + FRAMES_PER_SECOND - 1) / FRAMES_PER_SECOND);
}

uint64_t frameAt(TimeNs t) {
  if (t < g_vga.frameOrigin_ns) return 0;
  return static_cast<uint64_t>(t - g_vga.frameOrigin_ns) * FRAMES_PER_SECOND / NS_PER_S;
}

// Whether a front end shows the screen: the host's business, so it outlives machine rebuilds.
bool g_retraceWatched = false;

bool retraceEventsWanted() {
  return timeMode() == TimeMode::Virtual || (g_retraceWatched && !g_vgaRetraceAsleep);
}

void retraceStarts(void*);

// Schedules or cancels the next retrace event as the watchers want it.
void reconcileRetraceEvent() {
  bool scheduled = g_vga.retraceEvent != NO_EVENT;
  if (retraceEventsWanted() && !scheduled) {
    g_vga.frameNumber = frameAt(machineTime()) + 1;
    g_vga.retraceEvent = scheduleEvent(frameStart(g_vga.frameNumber), retraceStarts, nullptr);
  } else if (!retraceEventsWanted() && scheduled) {
    cancelEvent(g_vga.retraceEvent);
    g_vga.retraceEvent = NO_EVENT;
  }
}

void retraceStarts(void*) {
  g_vga.retraceEvent = NO_EVENT;
  ++g_vga.frameNumber;
  if (retraceEventsWanted())
    g_vga.retraceEvent = scheduleEvent(frameStart(g_vga.frameNumber), retraceStarts, nullptr);
  frontend().frameDue();
}

uint8_t statusBits(TimeNs now) {
  uint64_t n = frameAt(now);
  TimeNs frame_ns = frameStart(n + 1) - frameStart(n);
  TimeNs phase_ns = now - frameStart(n);
  int64_t dot = phase_ns * LINES_PER_FRAME * DOTS_PER_LINE / frame_ns;
  int line = static_cast<int>(dot / DOTS_PER_LINE);
  int column = static_cast<int>(dot % DOTS_PER_LINE);
  uint8_t bits = 0;
  if (line < RETRACE_LINES) bits |= STATUS_VERTICAL_RETRACE;
  // The retrace bit next changes at the end of this retrace or at the start of the next frame.
  TimeNs retraceEnd_ns = frameStart(n) + frame_ns * RETRACE_LINES / LINES_PER_FRAME + 1;
  portSteadyUntil(line < RETRACE_LINES ? retraceEnd_ns : frameStart(n + 1), STATUS_VERTICAL_RETRACE);
  bool shown = line >= FIRST_DISPLAY_LINE && line < FIRST_DISPLAY_LINE + DISPLAY_LINES && column < DISPLAY_DOTS;
  if (!shown) bits |= STATUS_DISPLAY_DISABLED;
  return bits;
}

// Input status 1 (VGA reference, external registers): bit 3 vertical retrace, bit 0 display
// disabled. Reading it also sends the attribute controller's flip-flop back to the index.
uint8_t readStatus1(void*, uint16_t port) {
  if ((port & 0x3F0) != vgaCrtcBase()) return 0xFF;
  vgaAttrResetFlipFlop();
  return statusBits(portReadTime());
}

// The same address takes the feature control register when written.
void writeFeatureControl(void*, uint16_t port, uint8_t value) {
  if ((port & 0x3F0) == vgaCrtcBase()) g_vga.featureControl = value;
}

} // namespace

bool g_vgaRetraceAsleep = false;

void vgaStatusInit() {
  claimPort(0x3DA, readStatus1, writeFeatureControl);
  claimPort(0x3BA, readStatus1, writeFeatureControl);
  g_vga.frameOrigin_ns = machineTime();
  g_vga.frameNumber = 0;
  g_vgaRetraceAsleep = false;
  g_vga.retraceEvent = retraceEventsWanted() ? scheduleEvent(frameStart(0), retraceStarts, nullptr) : NO_EVENT;
}

void vgaWatchRetrace(bool on) {
  g_retraceWatched = on;
  g_vgaRetraceAsleep = false;
  reconcileRetraceEvent();
}

void vgaFrameShown() {
  if (timeMode() == TimeMode::Virtual || !g_retraceWatched) return;
  g_vgaRetraceAsleep = true;
  reconcileRetraceEvent();
}

void vgaWakeRetrace() {
  g_vgaRetraceAsleep = false;
  reconcileRetraceEvent();
}

} // namespace pc
