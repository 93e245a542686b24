#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A month of scripted training with the journal on, and the report over it.

Every day of November 2026 runs build/vantor once in virtual time with --clock set to that
evening and --replay-seed fixing the training's seed, so the questions are known beforehand (the
program's generator: state = state * 22695477 + 1, values from bits 16..30). The script answers
them, right more and more often as the month goes on, on a device, answer mode and register that
change from day to day (set in VANTOR.CFG). Then `vantor --stats` reads the journal, and its figures
are checked against the answers given and against the journal's own lines; with chromium at hand
the report page is rendered to a PNG.

Usage: journal_month.py BUILD_DIR OUT_DIR [SHOT.png]
"""
import os, random, re, shutil, struct, subprocess, sys, tempfile

build, out = sys.argv[1], sys.argv[2]
shot = sys.argv[3] if len(sys.argv) > 3 else os.path.join(out, "journal_report.png")
here = os.path.dirname(os.path.abspath(__file__))
symbols = [l.split()[0] for l in open(os.path.join(here, "../../assets/chords/standard.txt"))
           if l.strip() and not l.startswith("#") and not l.startswith("group")]
# The interval names of the program's answer windows, which the report shows.
LABELS = ["Unison", "a Semitone/Minor 2nd", "a Major 2nd", "an Aug.2nd/Minor 3rd", "a Major 3rd", "a Perfect 4th",
          "an Aug.4th/Dim.5th", "a Perfect 5th", "an Aug.5th/Minor 6th", "a Major 6th", "an Aug.6th/Minor 7th",
          "a Major 7th", "One Octave", "Out Of Range"]
NAMES = ["c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"]
# Device number, the journal's word, the output-device dialog's name.
DEVICES = [(4, "fm", "SB/AdLib FM Synth"), (1, "mpu401", "MPU-401 MIDI Port"), (0, "speaker", "Internal speaker")]


class Generator:
    def __init__(self, seed): self.state = seed

    def below(self, n):
        self.state = (self.state * 22695477 + 1) & 0xFFFFFFFF
        return (((self.state >> 16) & 0x7FFF) * n) // 32768

    def note(self, low, high): return min(low, high) + self.below(abs(high - low) + 1)


def click_interval(s):
    right = [0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0][s]
    y = [35, 47, 61, 73, 87, 113, 125, 139, 151, 165, 177, 191, 217][s]
    return "click %d %d\n" % (340 if right else 210, 135 + y + 12 - 40)


def config(device, keyboard, low):
    path = b"c:\\vantor\\standard.crd"
    return struct.pack("<BBBBffBBBBBBBBBBB", device, 0 if keyboard else 1, 0, 100, 1.0, 1.0, 80, 80, 2, 2, 0,
                       low, low, low + 12, low + 7, 0, 0) + path + bytes(80 - len(path))


def fold(d): return d % 12 if d > 12 else d


drive = tempfile.mkdtemp(prefix="vantor-month-")
os.makedirs(os.path.join(drive, "VANTOR"))
for f in os.listdir(os.path.join(build, "data")):
    shutil.copy(os.path.join(build, "data", f), os.path.join(drive, "VANTOR", f))

expected = {"intervals": {}, "chords": {}, "devices": {}, "all": [0, 0], "last7": [0, 0]}
def count(table, key, right):
    t = table.setdefault(key, [0, 0]); t[0] += 1; t[1] += right

for day in range(1, 31):
    luck = random.Random(day)
    skill = 0.3 + 0.6 * day / 30
    device, device_word, device_name = DEVICES[day % 3]
    keyboard = day % 2 == 0
    low = [48, 60, 55][day % 3]
    seed = 1000 + 37 * day
    with open(os.path.join(drive, "VANTOR", "VANTOR.CFG"), "wb") as f:
        f.write(config(device, keyboard, low))
    g = Generator(seed)
    script = "wait 2s\n"
    def answer(d, right):
        a = abs(d) if right else (abs(d) + 1 if abs(d) < 12 else 11)
        if keyboard:
            return "type %d\nkey Enter\nwait 400ms\n" % (a if luck.random() < 0.5 else -a)
        return click_interval(a) + "wait 400ms\n"
    def judged(d, right):
        for key in ("all",) + (("last7",) if day > 23 else ()):
            expected[key][0] += 1; expected[key][1] += right
        count(expected["intervals"], min(abs(d), 13), right)
        count(expected["devices"], device_name, right)
    # Eight exercises of two intervals.
    script += "key i\nwait 300ms\nkey Enter\nwait 500ms\n"
    for _ in range(8):
        notes = [g.note(low, low + 12) for _ in range(3)]
        script += "key Enter\nwait 3500ms\n"
        for i in range(2):
            d = fold(notes[i + 1] - notes[i])
            # The tritone and the minor second stay hard.
            right = luck.random() < skill * (0.6 if abs(d) in (1, 6) else 1.0)
            script += answer(d, right)
            judged(d, right)
        script += "wait 1s\n"
    # Five exercises of two chords and the interval between their roots.
    # Ok seeds the generator again.
    script += "key c\nwait 300ms\nkey Enter\nwait 500ms\n"
    g = Generator(seed)
    for _ in range(5):
        roots = [g.note(low, low + 7) for _ in range(2)]
        slots = [g.below(len(symbols)) for _ in range(2)]
        script += "key Enter\nwait %s\n" % ("9500ms" if device == 0 else "3s")
        for i in range(2):
            right = luck.random() < skill * (0.7 if "#" in symbols[slots[i]] or "b" in symbols[slots[i]] else 1.0)
            chosen = slots[i] if right else (slots[i] + 1) % len(symbols)
            script += "key Down\n" * chosen + "key Enter\nwait 400ms\n"
            for key in ("all",) + (("last7",) if day > 23 else ()):
                expected[key][0] += 1; expected[key][1] += right
            count(expected["chords"], symbols[slots[i]], right)
            count(expected["devices"], device_name, right)
            if i == 1:
                d = fold(roots[1] - roots[0])
                right = luck.random() < skill
                script += answer(d, right)
                judged(d, right)
        script += "wait 1s\n"
    script += "quit\n"
    with open(os.path.join(drive, "script.txt"), "w") as f:
        f.write(script)
    run = subprocess.run([os.path.join(build, "vantor"), "--headless", "--virtual-time", "--drive", "C=" + drive,
                          "--clock", "2026-11-%02dT19:00:00" % day, "--midi", "none", "--timeout", "900",
                          "--script", os.path.join(drive, "script.txt"), "--journal", "--replay-seed", str(seed)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("day %d: exit %d %s" % (day, run.returncode, run.stderr))

os.makedirs(out, exist_ok=True)
shutil.copy(os.path.join(drive, "VANTOR", "JOURNAL.TXT"), os.path.join(out, "JOURNAL.TXT"))
page = os.path.join(out, "journal_report.html")
stats = subprocess.run([os.path.join(build, "vantor"), "--drive", "C=" + drive, "--clock", "2026-11-30T22:00:00",
                        "--stats", page], capture_output=True, text=True)
print(stats.stdout)
if stats.returncode != 0:
    sys.exit("--stats: exit %d %s" % (stats.returncode, stats.stderr))

# The report against the answers given, and against the journal's lines counted here.
problems = []
def expect_row(name, tally):
    m = re.search(r"^  %s  +(\d+) +(\d+) " % re.escape(name), stats.stdout, re.M)
    got = (int(m.group(1)), int(m.group(2))) if m else None
    if got != tuple(tally):
        problems.append("%s: report %s, answers %s" % (name, got, tally))
for row, tally in expected["intervals"].items():
    expect_row("%s %s" % (row if row < 13 else ">12", LABELS[row]), tally)
for symbol, tally in expected["chords"].items():
    expect_row(symbol, tally)
for name, tally in expected["devices"].items():
    expect_row(name, tally)
# Chords in the order of the library trained with (STANDARD.CRD here), as the report lists them.
listed = re.search(r"^  Chord, in library order .*?\n((?:  \S.*\n)+)", stats.stdout, re.M)
order = [l.split()[0] for l in listed.group(1).splitlines()] if listed else []
if order != [s for s in symbols if s in expected["chords"]]:
    problems.append("chords listed as %s" % order)
expect_row("All time", expected["all"])
expect_row("Last 7 days", expected["last7"])
lines = open(os.path.join(out, "JOURNAL.TXT")).read().splitlines()
verdicts = " ".join(l.split("\t")[11] for l in lines[1:]).split()
if [len(verdicts), verdicts.count("R")] != expected["all"]:
    problems.append("journal verdicts %d/%d, answers %s" % (len(verdicts), verdicts.count("R"), expected["all"]))
if len(lines) != 1 + 30 * 13:
    problems.append("journal has %d lines" % len(lines))
# The chords were chosen by keys, whatever the interval answer mode of the day.
modes = set(l.split("\t")[7] for l in lines[1:] if l.split("\t")[5] == "chords")
if modes != {"keyboard"}:
    problems.append("chord lines' modes %s" % sorted(modes))
print("\n".join(problems) if problems else "The report's figures match the answers and the journal.")

chromium = shutil.which("chromium")
if chromium:
    profile = tempfile.mkdtemp(prefix="vantor-chromium-")
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--hide-scrollbars",
             "--window-size=1150,4400", "--screenshot=" + os.path.abspath(shot)]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    subprocess.run([chromium] + flags + ["file://" + os.path.abspath(page)], capture_output=True)
    shutil.rmtree(profile, ignore_errors=True)
    print("screenshot", shot)
shutil.rmtree(drive, ignore_errors=True)
sys.exit(1 if problems else 0)
