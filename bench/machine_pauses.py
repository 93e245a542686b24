#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Whether the machine itself stands still: one spinning process on each of a few CPUs, each under
# SCHED_FIFO (nothing in the system preempts it but interrupts), reads the clock as fast as it can
# for SECONDS and notes every moment it did not get to for PAUSE_MS or more. A gap seen on two or
# more CPUs at once is the whole machine stopping (a virtual machine's host taking its CPUs away),
# which no priority inside it can ride through. A gap on one CPU alone is that CPU taken away, by
# the host or by the kernel itself (it lends a CPU held by a real-time task to those waiting there).
# Prints one line per pause: "pause at CLOCK s, MS ms, cpus A,B,..." (CLOCK_MONOTONIC, the clock
# the heard-sound test places its dropouts on), then a summary line.
# Usage: bench/machine_pauses.py SECONDS [CPUS, default the last three] [PAUSE_MS, default 1.5]
# SIGTERM ends the watch early, with the pauses seen so far printed.
# Needs the right to SCHED_FIFO (root, or an RLIMIT_RTPRIO above 0).
import os
import signal
import sys
import time

stopped = False


def stop(*_):
    global stopped
    stopped = True


def spin(cpu, seconds, pause_s, out):
    signal.signal(signal.SIGTERM, stop)
    os.sched_setaffinity(0, {cpu})
    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
    gaps = []
    now = time.monotonic
    start = last = now()
    end = start + seconds
    while last < end and not stopped:
        t = now()
        if t - last >= pause_s:
            gaps.append((last, t))
        last = t
    with os.fdopen(out, "w") as f:
        for a, b in gaps:
            f.write(f"{cpu} {a:.6f} {b:.6f}\n")


def main():
    seconds = float(sys.argv[1])
    cpus = sorted(os.sched_getaffinity(0))
    chosen = [int(c) for c in sys.argv[2].split(",")] if len(sys.argv) > 2 and sys.argv[2] else cpus[-3:]
    pause_s = (float(sys.argv[3]) if len(sys.argv) > 3 else 1.5) / 1000
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
        os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
    except PermissionError:
        sys.exit("machine_pauses: SCHED_FIFO is not allowed here (needs root or an RLIMIT_RTPRIO above 0)")
    readers, children = [], []
    for cpu in chosen:
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            spin(cpu, seconds, pause_s, w)
            os._exit(0)
        os.close(w)
        readers.append(r)
        children.append(pid)
    signal.signal(signal.SIGTERM, lambda *_: [os.kill(pid, signal.SIGTERM) for pid in children])
    gaps = []
    for r in readers:
        with os.fdopen(r) as f:
            for line in f:
                cpu, a, b = line.split()
                gaps.append((float(a), float(b), int(cpu)))
        os.wait()
    # Gaps that overlap in time are one pause.
    gaps.sort()
    pauses = []
    for a, b, cpu in gaps:
        if pauses and a < pauses[-1][1]:
            pauses[-1][1] = max(pauses[-1][1], b)
            pauses[-1][2].add(cpu)
        else:
            pauses.append([a, b, {cpu}])
    whole = [p for p in pauses if len(p[2]) > 1]
    for a, b, cs in pauses:
        print(f"pause at {a:.3f} s, {(b - a) * 1000:.1f} ms, cpus {','.join(map(str, sorted(cs)))}")
    longest = max(((b - a) * 1000 for a, b, _ in whole), default=0.0)
    print(f"machine_pauses: {len(whole)} of the whole machine (longest {longest:.1f} ms) and "
          f"{len(pauses) - len(whole)} of one CPU on cpus {','.join(map(str, chosen))}")


if __name__ == "__main__":
    main()
