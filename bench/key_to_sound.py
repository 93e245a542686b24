#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Key to sound at the sound server: the program in a window under Xvfb plays into a PulseAudio
daemon of its own (a null sink at 48 kHz); XTEST presses P in the chord editor (Play, then
Stop) twenty times on the speaker and on the GM synthesizer (MPU-401), and the time from each
press to the first sound the sink took is read off the sink's monitor, captured by parec.

The sink takes sample k at S0 + k / 48000; every block parec hands on arrives after the sink
took its samples, so S0 is at most the smallest (arrival - samples so far / 48000), and with
1 ms blocks that bound is within about a millisecond. The press goes through XTEST from this
process, timed when the X server has it. The figure is the whole way a user's key takes: X, SDL's event, the program's
own reaction, the ring, SDL's buffer and the server's.

Usage: bench/key_to_sound.py [PROGRAM] [none|busy] [PRESSES]
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

RATE = 48000
PROGRAM = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "vantor")
LOAD = sys.argv[2] if len(sys.argv) > 2 else "none"
PRESSES = int(sys.argv[3]) if len(sys.argv) > 3 else 20
SOUNDFONT = ["--midi", "synth=/usr/share/sounds/sf2/TimGM6mb.sf2"]
DEVICES = [("speaker", 0), ("GM", 1)]


def choose(box):
    return (f"wait 2s\nkey o\nwait 300ms\nclick 229 {167 + 20 * box}\nwait 200ms\nclick 308 305\n"
            "wait 300ms\nkey e\nwait 500ms\n")


class Keyboard:
    """Key presses through the XTEST extension from this process, timed at the moment they
    are flushed to the X server (xdotool's own start would add milliseconds)."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x.XOpenDisplay(display.encode())
        self.p = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(b"p"))

    def press(self, down):
        self.xtst.XTestFakeKeyEvent(self.display, self.p, 1 if down else 0, 0)
        self.x.XSync(self.display, 0)
        return time.monotonic()


class Capture:
    def __init__(self, env):
        self.data = bytearray()
        self.s0 = float("inf")
        self.proc = subprocess.Popen(["parec", "--device=heard.monitor", "--raw", "--format=s16le", "--rate=48000",
                                      "--channels=2", "--latency-msec=1"], stdout=subprocess.PIPE, env=env)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 4096)
            if not chunk:
                return
            now = time.monotonic()
            self.data += chunk
            self.s0 = min(self.s0, now - len(self.data) / 4 / RATE)

    def first_sound_after(self, t):
        frame = max(0, int((t - self.s0) * RATE))
        samples = memoryview(self.data)[frame * 4:].cast("h")
        for i in range(0, len(samples), 2):
            if abs(samples[i]) > 16 or abs(samples[i + 1]) > 16:
                return self.s0 + (frame + i // 2) / RATE
        return None

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait()


def wait_for(what, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if what():
            return True
        time.sleep(0.05)
    return what()


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else float("nan")


def measure(root, env, box):
    drive = os.path.join(root, f"drive{box}")
    os.makedirs(drive, exist_ok=True)
    script = os.path.join(root, f"real{box}.txt")
    with open(script, "w") as f:
        f.write(choose(box) + "wait 3600s\n")
    capture = Capture(env)
    wait_for(lambda: len(capture.data) > 0, 60)
    err = open(os.path.join(root, f"stderr{box}"), "w+")
    vantor = subprocess.Popen([PROGRAM, "--install", "--drive", "C=" + drive, "--script", script] + SOUNDFONT,
                              env=dict(env, VANTOR_TRACE_STARTUP="1"), stderr=err, stdout=subprocess.DEVNULL)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Vantor$"], env=env,
                            capture_output=True, text=True, timeout=120).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)
    wait_for(lambda: "first main-screen frame" in open(err.name).read(), 120)
    time.sleep(4)  # the script's device choice and the editor
    keys = Keyboard(env["DISPLAY"])
    delays = []
    for _ in range(PRESSES):
        pressed = keys.press(True)
        time.sleep(0.04)
        keys.press(False)
        time.sleep(0.6)
        heard = capture.first_sound_after(pressed)
        if heard is not None:
            delays.append((heard - pressed) * 1000)
        keys.press(True)  # Stop
        time.sleep(0.04)
        keys.press(False)
        time.sleep(2.0)  # the release dies away
    vantor.send_signal(signal.SIGTERM)
    vantor.wait(timeout=60)
    capture.stop()
    return delays


def main():
    root = tempfile.mkdtemp(prefix="vantor-key-to-sound-")
    server = display = stress = None
    try:
        pulse = os.path.join(root, "pulse")
        os.makedirs(pulse)
        with open(os.path.join(pulse, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        env = dict(os.environ, HOME=pulse, XDG_RUNTIME_DIR=pulse, PULSE_RUNTIME_PATH=pulse,
                   PULSE_SERVER="unix:" + pulse + "/native", PULSE_CLIENTCONFIG=pulse + "/client.conf",
                   SDL_AUDIODRIVER="pulseaudio")
        env.pop("SDL_VIDEODRIVER", None)
        server = subprocess.Popen(["pulseaudio", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "-n",
                                   "--load=module-null-sink sink_name=heard rate=48000 format=s16le channels=2",
                                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + pulse + "/native"],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(pulse + "/native"), 60)
        r, w = os.pipe()
        display = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                                   pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            number += os.read(r, 1)
        env["DISPLAY"] = ":" + number.decode().strip()
        if LOAD == "busy":
            stress = subprocess.Popen(["stress-ng", "--quiet", "--cpu", str(os.cpu_count()), "--timeout", "900"])
        for name, box in DEVICES:
            delays = measure(root, env, box)
            print(f"key to sound at the sink, {'every core busy' if LOAD == 'busy' else 'quiet'}, {name}: "
                  f"median {median(delays):.1f} ms, max {max(delays) if delays else float('nan'):.1f} ms "
                  f"({len(delays)} presses)", flush=True)
    finally:
        for p in (stress, display, server):
            if p:
                p.terminate()
                p.wait()
        shutil.rmtree(root, ignore_errors=True)


main()
