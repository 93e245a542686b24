#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""How loud each output device plays the same notes: records one interval exercise (velocity 100)
on every device the output dialog offers, headless in virtual time, and prints the A-weighted RMS
of the sounding parts (50 ms blocks above -60 dBFS) over both channels, the peak and the DC of
each recording, and for a five-note chord its peak, DC and the RMS of everything below 20 Hz, and
the peak of a ten-note chord held in the chord editor (all in dBFS).

A device the dialog greys out (not there in this build) is skipped; every other one is measured
with its piano and its strings (FM and UltraSound wave programs 0 and 1, GM programs 0 and 48).
The GM synthesizer plays the host's default soundfont, or the one --soundfont names; its levels
are measured in a cache folder of the script's own, once for all the runs.
Usage: bench/measure_levels.py [path/to/vantor] [--soundfont FILE.sf2]
"""
import array
import math
import os
import subprocess
import sys
import tempfile
import wave
import zlib

RATE = 48000
# The output dialog's boxes, top to bottom, and the programs to try on each.
# The cards' own instruments take even programs for the piano and odd ones for the strings; the GM
# synthesizer behind the three MIDI ports has its piano at program 0 and its strings at 48.
CARD_PROGRAMS = [(0, "piano"), (1, "strings")]
GM_PROGRAMS = [(0, "piano"), (48, "strings")]
DEVICES = [
    ("speaker", 0, [(0, "")]),
    ("MPU-401 MIDI", 1, GM_PROGRAMS),
    ("SB MIDI", 2, GM_PROGRAMS),
    ("GUS MIDI", 3, GM_PROGRAMS),
    ("FM", 4, CARD_PROGRAMS),
    ("GUS wave", 5, CARD_PROGRAMS),
]


# A library of one chord, for the loudest things the program plays: a dominant ninth of five notes
# for chord training, and for the chord editor's Play, which holds a chord until Stop, the same
# chord doubled an octave up to all ten notes a chord may have.
def chord_library(offsets):
    name = b"Levels".ljust(20, b"\0")
    record = b"9".ljust(10, b"\0") + bytes([len(offsets)]) + bytes(offsets).ljust(10, b"\0")
    return b"\x0D\x45\x54\x0E" + name + bytes([1]) + record


FIVE_NOTES = [0, 4, 7, 10, 14]
TEN_NOTES = FIVE_NOTES + [12, 16, 19, 22, 26]


def script(box, program, exercise):
    """Chooses the device and program on the main screen, then plays `exercise`: "notes" (one
    interval exercise), "chord" (one chord exercise) or "editor" (the editor's Play held 3 s)."""
    lines = ["wait 2s", "key o", "wait 300ms", f"click 229 {167 + 20 * box}", "wait 200ms", "click 308 305",
             "wait 300ms"]
    if program:
        lines += ["click 362 65", "wait 200ms", "key Backspace", "key Backspace", "key Backspace",
                  f"type {program}", "key Enter", "wait 300ms"]
    if exercise == "editor":
        lines += ["key e", "wait 500ms", "key p", "wait 3s", "key p", "wait 1s", "key Esc", "wait 300ms", "quit"]
    elif exercise == "chord":
        lines += ["key c", "wait 300ms", "key Enter", "wait 500ms", "click 320 200 right", "move 600 470",
                  "wait 5s", "quit"]
    else:
        lines += ["key i", "wait 300ms", "key Enter", "wait 500ms", "key Enter", "wait 3500ms", "quit"]
    return "\n".join(lines) + "\n"


def read_png_rgb(path):
    """The pixels of an 8-bit RGB or RGBA PNG as rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 3
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            channels = 4 if body[9] == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def available_boxes(exe, root):
    """The output dialog's boxes whose labels are drawn black (the others are greyed out)."""
    with open(os.path.join(root, "dialog.txt"), "w") as f:
        f.write(f"wait 2s\nkey o\nwait 300ms\nshot {os.path.join(root, 'dialog.png')}\nquit\n")
    subprocess.run([exe, "--headless", "--virtual-time", "--install", "--drive", "C=" + os.path.join(root, "drive"),
                    "--script", os.path.join(root, "dialog.txt")], capture_output=True)
    rows = read_png_rgb(os.path.join(root, "dialog.png"))
    boxes = set()
    for box in range(6):
        y0 = 162 + 20 * box
        if any(rows[y][x] == (0, 0, 0) for y in range(y0, y0 + 14) for x in range(240, 315)):
            boxes.add(box)
    return boxes


def biquad(x, b, a):
    y = array.array("d", bytes(8 * len(x)))
    x1 = x2 = y1 = y2 = 0.0
    b0, b1, b2 = b
    _, a1, a2 = a
    for i, v in enumerate(x):
        out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, out
        y[i] = out
    return y


def a_weighting(x):
    """IEC 61672 A-weighting as four bilinear-transformed sections, normalised to 0 dB at 1 kHz."""
    f1, f2, f3, f4 = 20.598997, 107.65265, 737.86223, 12194.217
    fs = float(RATE)

    def warp(f):
        return 2 * fs * math.tan(math.pi * f / fs)

    def highpass2(f):  # double real pole at f with double zero at 0
        w = warp(f)
        k = 2 * fs
        d = (k + w) ** 2
        return ([k * k / d, -2 * k * k / d, k * k / d], [1, 2 * (w - k) * (k + w) / d, (k - w) ** 2 / d])

    def highpass1x2(fa, fb):  # single poles at fa and fb, two zeros at 0
        wa, wb, k = warp(fa), warp(fb), 2 * fs
        d = (k + wa) * (k + wb)
        return ([k * k / d, -2 * k * k / d, k * k / d],
                [1, ((wa - k) * (k + wb) + (k + wa) * (wb - k)) / d, (wa - k) * (wb - k) / d])

    def lowpass2(f):  # double pole at f
        w = warp(f)
        k = 2 * fs
        d = (k + w) ** 2
        return ([w * w / d, 2 * w * w / d, w * w / d], [1, 2 * (w - k) * (k + w) / d, (k - w) ** 2 / d])

    sections = [highpass2(f1), highpass1x2(f2, f3), lowpass2(f4)]

    def response(f):
        z = complex(math.cos(2 * math.pi * f / fs), math.sin(2 * math.pi * f / fs))
        h = 1
        for b, a in sections:
            h *= (b[0] + b[1] / z + b[2] / z / z) / (a[0] + a[1] / z + a[2] / z / z)
        return abs(h)

    gain = 1 / response(1000.0)
    y = x
    for b, a in sections:
        y = biquad(y, b, a)
    return [v * gain for v in y]


def measure(path):
    """Both channels count: their powers add (a soundfont's stereo samples may be far out of
    phase, which the ear does not hear as a cancellation); peak, DC and <20 Hz of the worse one."""
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
    channels = [[v / 32768.0 for v in data[c::2]] for c in (0, 1)]
    frames = len(channels[0])
    peak = max((abs(v) for x in channels for v in x), default=0.0)
    dc = max(abs(sum(x)) / frames for x in channels) if frames else 0.0
    weighted = [a_weighting(x) for x in channels]
    block = RATE // 20
    energy, blocks = 0.0, 0
    for i in range(0, frames - block, block):
        raw = sum(v * v for x in channels for v in x[i:i + block]) / (2 * block)
        if raw > 1e-6:  # -60 dBFS
            energy += sum(v * v for y in weighted for v in y[i:i + block]) / (2 * block)
            blocks += 1
    if blocks == 0:
        return None
    # What lies below 20 Hz (DC and any wobble): two one-pole low-passes at 20 Hz, then the RMS.
    pole = math.exp(-2 * math.pi * 20 / RATE)
    low = 0.0
    for x in channels:
        y1 = y2 = power = 0.0
        for v in x:
            y1 = (1 - pole) * v + pole * y1
            y2 = (1 - pole) * y1 + pole * y2
            power += y2 * y2
        low = max(low, power / frames)
    db = lambda v: 20 * math.log10(max(v, 1e-12))
    return db(math.sqrt(energy / blocks)), db(peak), db(dc), db(math.sqrt(low))


HOST_OPTIONS = []


def main():
    words = sys.argv[1:]
    if "--soundfont" in words:
        at = words.index("--soundfont")
        if at + 1 >= len(words):
            sys.exit("measure_levels.py: --soundfont needs a file")
        HOST_OPTIONS.extend(["--midi", "synth=" + words[at + 1]])
        del words[at:at + 2]
    exe = words[0] if words else os.path.join(os.path.dirname(__file__), "..", "build", "vantor")
    with tempfile.TemporaryDirectory() as cache:
        os.environ["XDG_CACHE_HOME"] = cache
        table(exe)


def table(exe):
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "drive"))
        available = available_boxes(exe, root)
    print("soundfont: " + (HOST_OPTIONS[1][len("synth="):] if HOST_OPTIONS else "the host's default"))
    print(f"{'device':<24} {'dB(A) RMS':>10} {'peak dBFS':>10} {'DC dBFS':>9} {'chord peak':>11} {'chord DC':>9} {'<20 Hz':>7} {'10 held pk':>11}")
    for name, box, programs in DEVICES:
        if box not in available:
            print(f"{name:<24} (not available in this build)")
            continue
        for program, instrument in programs:
            label = f"{name} {instrument}".strip()
            notes = record(exe, script(box, program, "notes"), FIVE_NOTES)
            chord = record(exe, script(box, program, "chord"), FIVE_NOTES)
            held = record(exe, script(box, program, "editor"), TEN_NOTES)
            if notes is None:
                print(f"{label:<24} (silent)")
                continue
            line = f"{label:<24} {notes[0]:10.1f} {notes[1]:10.1f} {notes[2]:9.1f}"
            if chord is not None:
                line += f" {chord[1]:11.1f} {chord[2]:9.1f} {chord[3]:7.1f}"
            if held is not None:
                line += f" {held[1]:11.1f}"
            print(line)


def record(exe, text, offsets):
    """Runs one script on a fresh drive holding a library of the one chord; the recording's figures."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "drive", "VANTOR"))
        with open(os.path.join(root, "drive", "VANTOR", "STANDARD.CRD"), "wb") as f:
            f.write(chord_library(offsets))
        with open(os.path.join(root, "script.txt"), "w") as f:
            f.write(text)
        wav = os.path.join(root, "sound.wav")
        run = subprocess.run([exe, "--headless", "--virtual-time", "--clock", "2026-01-01T10:00:00", "--install",
                              "--drive", "C=" + os.path.join(root, "drive"), "--script",
                              os.path.join(root, "script.txt"), "--record", wav] + HOST_OPTIONS,
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("vantor failed: " + run.stderr.strip())
        return measure(wav)

if __name__ == "__main__":
    main()
