#!/usr/bin/env python3
"""The cost of Velmora's runs beside Debian's own hacks, side by side.

Usage: measure.py BUILD_DIR HACKS_DIR SECONDS ROUNDS [SIZE,...]

With sizes (such as 1920x1080,preview,wayland), only those comparisons
run: a quick look while working, not figures to keep.

Each program runs on an X server of its own (Xvfb, 24-bit), so that the
server's share is its alone. The programs of one comparison (one screen
size, or the preview's window) run at the same time for SECONDS, after two
seconds of settling, and the comparisons follow one another; ROUNDS times
over. CPU is the program's and its server's time on a processor, from each
thread's /proc schedstat (nanoseconds), in per cent of one core. Prints
one table for the hosted run and one for the preview, each a range over
the rounds, with the ratio of Velmora to the cheapest peer of the same
round; then the resident memory, the highest seen.

Beside them at each screen size runs the floor (bench/copy_floor): balls
of the same sizes and speeds with nothing done a frame but one wake-up and
each moved ball's box copied, about the least this picture can cost. Its
ratio to the cheapest peer shows how far below the peers the picture allows.

Last, velmora-wayland under a headless sway beside velmora-hack on Xvfb
(measure_wayland.py).
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import measure_wayland
from measuring import Server, cpu_ns, rss_mib, span

SIZES = ["3840x2160", "2560x1440", "1920x1080", "640x480", "320x240"]
PEERS = ["attraction", "grav", "bouboule"]
PREVIEW_PEER = "shadebobs"
PREVIEW_SIZE = (152, 112)


class Subject:
    """A program on its own server; with a window size, inside a host window of that size."""

    def __init__(self, name, command, screen, window, build, work):
        self.name = name
        self.server = Server(screen, work)
        self.env = dict(os.environ, DISPLAY=self.server.display, XDG_RUNTIME_DIR=work)
        self.host = None
        if window:
            self.host = subprocess.Popen([os.path.join(build, "tests", "hostwin"), str(window[0]), str(window[1])],
                                         env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            window_id = self.host.stdout.readline().strip()
            command = [part.replace("HOST", window_id) for part in command]
        self.process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def snapshot(self):
        return cpu_ns(self.process.pid), cpu_ns(self.server.process.pid)

    def stop(self):
        rss = rss_mib(self.process.pid) if self.process.poll() is None else float("nan")
        alive = self.process.poll() is None
        self.process.kill()
        self.process.wait()
        if self.host:
            self.host.kill()
            self.host.wait()
        self.server.stop()
        return rss, alive


def run_group(entries, seconds, build, work):
    """Runs the subjects of one comparison at once; returns name -> (client %, server %, MiB)."""
    subjects = []
    try:
        for entry in entries:
            subjects.append(Subject(*entry, build=build, work=work))
        time.sleep(2)
        start = [s.snapshot() for s in subjects]
        began = time.monotonic()
        time.sleep(seconds)
        end = [s.snapshot() for s in subjects]
        elapsed = time.monotonic() - began
    finally:
        stopped = [s.stop() for s in subjects]
    results = {}
    for s, a, b, (rss, alive) in zip(subjects, start, end, stopped):
        if not alive:
            raise RuntimeError(f"{s.name} ended before it was measured")
        scale = 100 / (elapsed * 1e9)
        results[s.name] = ((b[0] - a[0]) * scale, (b[1] - a[1]) * scale, rss)
    return results


def main():
    build, hacks, seconds, rounds = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
    only = sys.argv[5].split(",") if len(sys.argv) > 5 else None
    sizes = [size for size in SIZES if not only or size in only]
    hack = os.path.join(build, "velmora-hack")
    floor = os.path.join(build, "bench", "copy_floor")
    groups = []
    for size in sizes:
        entries = [("velmora-hack, 10 balls", [hack, "--root"], size, None), ("floor, 10 balls", [floor], size, None)]
        if size == "1920x1080":
            entries.append(("velmora-hack, 100 balls", [hack, "--root", "--count", "100"], size, None))
            entries.append(("floor, 100 balls", [floor, "--count", "100"], size, None))
        entries += [(peer, [os.path.join(hacks, peer), "-root"], size, None) for peer in PEERS]
        groups.append((size, entries))
    preview = f"{PREVIEW_SIZE[0]} × {PREVIEW_SIZE[1]}"
    groups.append((preview, [] if only and "preview" not in only else [
        ("velmora /p", [os.path.join(build, "velmora"), "/p", "HOST"], "640x480", PREVIEW_SIZE),
        (PREVIEW_PEER, [os.path.join(hacks, PREVIEW_PEER), "-window-id", "HOST"], "640x480", PREVIEW_SIZE),
    ]))

    # rows[group][name] = list over rounds of (client, server, rss)
    groups = [group for group in groups if group[1]]
    rows = {label: {} for label, _ in groups}
    with tempfile.TemporaryDirectory() as work:
        for round_number in range(rounds):
            for label, entries in groups:
                print(f"round {round_number + 1}/{rounds}: {label}", file=sys.stderr, flush=True)
                for name, figures in run_group(entries, seconds, build, work).items():
                    rows[label].setdefault(name, []).append(figures)

    total = lambda f: f[0] + f[1]
    print(f"CPU, client + X server, in % of one core: lowest–highest of {rounds} rounds of {seconds:g} s,"
          " each program on its own Xvfb, the programs of a row at the same time.")
    print("Ratio: Velmora's total over the cheapest peer's in the same round; the floor's likewise.")
    print()
    print("| screen | velmora-hack, 10 balls | " + " | ".join(PEERS) + " | ratio to the cheapest | floor | floor's ratio |")
    print("|---|---|" + "---|" * len(PEERS) + "---|---|---|")
    # The machine's speed moves every figure: over the cheapest peer of the
    # same round, the cost compares across runs.
    over = lambda row, name: span([total(row[name][r]) / min(total(row[p][r]) for p in PEERS) for r in range(rounds)])
    for size in sizes:
        row = rows[size]
        cells = [span([total(f) for f in row["velmora-hack, 10 balls"]])]
        cells += [span([total(f) for f in row[p]]) for p in PEERS]
        cells += [over(row, "velmora-hack, 10 balls"), span([total(f) for f in row["floor, 10 balls"]]),
                  over(row, "floor, 10 balls")]
        print(f"| {size.replace('x', ' × ')} | " + " | ".join(cells) + " |")
    print()
    if "1920x1080" in rows:
        row = rows["1920x1080"]
        for name in ("velmora-hack, 100 balls", "floor, 100 balls"):
            hundred = row[name]
            print(f"{name}, 1920 × 1080: {span([total(f) for f in hundred])} %"
                  f" (client {span([f[0] for f in hundred])}, server {span([f[1] for f in hundred])}),"
                  f" over the cheapest peer of the same round: {over(row, name)}")
        print()
    row = rows.get(preview)
    if row:
        print_preview(row, preview, rounds, groups, rows)
    if not only or "wayland" in only:
        # sway runs as another user, who must reach its folder.
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            print()
            measure_wayland.report(build, seconds, rounds, work,
                                   lambda text: print(text, file=sys.stderr, flush=True))


def print_preview(row, preview, rounds, groups, rows):
    total = lambda f: f[0] + f[1]
    mine, peer = row["velmora /p"], row[PREVIEW_PEER]
    ratios = [total(mine[r]) / total(peer[r]) for r in range(rounds)]
    print(f"| window | velmora /p | {PREVIEW_PEER} | ratio |")
    print("|---|---|---|---|")
    print(f"| {preview} | {span([total(f) for f in mine])} | {span([total(f) for f in peer])} | {span(ratios)} |")
    print()
    print("Client and server shares, and resident memory (highest):")
    print()
    print("| program | screen | client | server | resident |")
    print("|---|---|---|---|---|")
    for label, entries in groups:
        for entry in entries:
            figures = rows[label][entry[0]]
            print(f"| {entry[0]} | {label.replace('x', ' × ')} | {span([f[0] for f in figures])} |"
                  f" {span([f[1] for f in figures])} | {max(f[2] for f in figures):.1f} MiB |")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
