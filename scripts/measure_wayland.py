"""velmora-wayland under a headless sway beside velmora-hack on Xvfb, side
by side; imported by measure.py.

At each screen size three run at once, each with a server of its own:
velmora-hack --root on an Xvfb of that size, velmora-wayland on a headless
sway with one output of that size, and the same sway with no client at all
(what the compositor costs by itself), and two floors of the picture on
sways of their own (bench/wayland_floor: boxes of the balls' sizes and
speeds moved as subsurfaces, or written into one surface with only their
boxes damaged: the least any client could make the compositor do). CPU is the program's (for
velmora-wayland its session and its output's process) and its server's,
as in measure.py. Frames a second are counted by bench/frame_counter
preloaded into both programs: velmora-wayland's requests for a frame
callback (one a frame it commits) and velmora-hack's sleeps (one a frame).

Then with the compositor stopped (SIGSTOP), so that no frame callback can
come: velmora-wayland's own CPU over the same time. sway runs as the user
nobody, as it will not run as root; the programs it runs are copies in a
folder of that user's.
"""

import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time

from measuring import Server, cpu_ns, rss_mib, span

SIZES = ["1920x1080", "3840x2160"]
USER = "nobody"
# The programs of a comparison, each with its server.
GROUP = (("velmora-hack + Xvfb", "x11"), ("velmora-wayland + sway", "wayland"), ("sway alone", "sway"),
         ("floor, subsurfaces + sway", "floor-subsurfaces"), ("floor, damage + sway", "floor-damage"))


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
                pass
    return found


class Home:
    """A folder of the user's with a runtime directory and copies of the programs."""

    def __init__(self, work, programs):
        account = pwd.getpwnam(USER)
        self.uid, self.gid = account.pw_uid, account.pw_gid
        self.path = tempfile.mkdtemp(dir=work)
        self.run = os.path.join(self.path, "run")
        os.mkdir(self.run, 0o700)
        self.copies = {}
        for program in programs:
            copy = os.path.join(self.path, os.path.basename(program))
            shutil.copy(program, copy)
            self.copies[program] = copy
        self.counter = os.path.join(self.path, "frames")
        with open(self.counter, "wb") as f:
            f.write(bytes(8))
        for root, dirs, files in os.walk(self.path):
            for name in dirs + files + ["."]:
                os.chown(os.path.join(root, name), self.uid, self.gid)
        os.chmod(self.path, 0o700)

    def command(self, argv, *env):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "env", "-i",
                "PATH=/usr/bin:/bin", f"HOME={self.path}", f"XDG_RUNTIME_DIR={self.run}", "WAYLAND_DISPLAY=wayland-1",
                *env, *argv]


def frames(path):
    with open(path, "rb") as f:
        return int.from_bytes(f.read(8), "little")


class Sway:
    """A headless sway of one output of the given size, as the user."""

    def __init__(self, size, home):
        with open(os.path.join(home.path, "config"), "w") as f:
            f.write(f"output HEADLESS-1 mode {size}\n")
        self.log = open(os.path.join(home.path, "sway.log"), "w")
        self.process = subprocess.Popen(
            home.command(["sway", "-c", os.path.join(home.path, "config")], "WLR_BACKENDS=headless",
                         "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"),
            stdout=self.log, stderr=self.log)
        socket = os.path.join(home.run, "wayland-1")
        for _ in range(400):
            if os.path.exists(socket):
                return
            time.sleep(0.05)
        raise RuntimeError(f"sway {size} did not start")

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.log.close()


class Subject:
    """A program (or nothing) with its server; CPU of both, frames, resident memory."""

    def __init__(self, name, kind, size, build, work):
        self.name = name
        self.kind = kind
        self.process = None
        counter_lib = os.path.join(build, "bench", "libframe_counter.so")
        if kind == "x11":
            self.server = Server(size, work)
            self.counter = tempfile.mktemp(dir=work)
            with open(self.counter, "wb") as f:
                f.write(bytes(8))
            env = dict(os.environ, DISPLAY=self.server.display, XDG_RUNTIME_DIR=work, LD_PRELOAD=counter_lib,
                       FRAME_COUNTER=self.counter)
            self.process = subprocess.Popen([os.path.join(build, "velmora-hack"), "--root"], env=env,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            program = os.path.join(build, "velmora-wayland")
            self.home = Home(work, [program, counter_lib])
            self.server = Sway(size, self.home)
            self.counter = self.home.counter
            if kind == "wayland":
                self.process = subprocess.Popen(
                    self.home.command([self.home.copies[program]],
                                      f"LD_PRELOAD={self.home.copies[counter_lib]}", f"FRAME_COUNTER={self.counter}"),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            elif kind.startswith("floor"):
                floor = os.path.join(build, "bench", "wayland_floor")
                copy = os.path.join(self.home.path, "wayland_floor")
                shutil.copy(floor, copy)
                os.chown(copy, self.home.uid, self.home.gid)
                mode = "--damage" if kind == "floor-damage" else "--subsurfaces"
                self.process = subprocess.Popen(
                    self.home.command([copy, mode], f"LD_PRELOAD={self.home.copies[counter_lib]}",
                                      f"FRAME_COUNTER={self.counter}"),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def program_pids(self):
        if not self.process:
            return []
        return [self.process.pid] + children(self.process.pid)

    def snapshot(self):
        return (sum(cpu_ns(pid) for pid in self.program_pids()), cpu_ns(self.server.process.pid),
                frames(self.counter))

    def resident(self):
        """The program's own resident memory, and its largest process's (the output's)."""
        sizes = [rss_mib(pid) for pid in self.program_pids()]
        return (sum(sizes), max(sizes)) if sizes else (0.0, 0.0)

    def stop(self):
        rss = self.resident()
        alive = self.process is None or self.process.poll() is None
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.server.stop()
        return rss, alive


def measure(subjects, seconds):
    time.sleep(2)
    start = [s.snapshot() for s in subjects]
    began = time.monotonic()
    time.sleep(seconds)
    end = [s.snapshot() for s in subjects]
    elapsed = time.monotonic() - began
    scale = 100 / (elapsed * 1e9)
    return [((b[0] - a[0]) * scale, (b[1] - a[1]) * scale, (b[2] - a[2]) / elapsed) for a, b in zip(start, end)]


def run_group(size, seconds, build, work):
    subjects = []
    try:
        for name, kind in GROUP:
            subjects.append(Subject(name, kind, size, build, work))
        figures = measure(subjects, seconds)
    finally:
        stopped = [s.stop() for s in subjects]
    results = {}
    for s, f, (rss, alive) in zip(subjects, figures, stopped):
        if not alive:
            raise RuntimeError(f"{s.name} ended before it was measured")
        results[s.name] = f + rss
    return results


def run_stopped(size, seconds, build, work):
    """velmora-wayland's own CPU while its compositor is stopped."""
    subject = Subject("velmora-wayland, sway stopped", "wayland", size, build, work)
    try:
        time.sleep(2)
        subject.server.process.send_signal(signal.SIGSTOP)
        time.sleep(1)
        a = sum(cpu_ns(pid) for pid in subject.program_pids())
        began = time.monotonic()
        time.sleep(seconds)
        b = sum(cpu_ns(pid) for pid in subject.program_pids())
        elapsed = time.monotonic() - began
        subject.server.process.send_signal(signal.SIGCONT)
    finally:
        subject.stop()
    return (b - a) * 100 / (elapsed * 1e9)


def report(build, seconds, rounds, work, progress):
    rows = {size: {} for size in SIZES}
    stopped = []
    for round_number in range(rounds):
        for size in SIZES:
            progress(f"round {round_number + 1}/{rounds}: Wayland, {size}")
            for name, figures in run_group(size, seconds, build, work).items():
                rows[size].setdefault(name, []).append(figures)
        progress(f"round {round_number + 1}/{rounds}: Wayland, compositor stopped")
        stopped.append(run_stopped("1920x1080", seconds, build, work))

    print(f"Wayland beside X11, 10 balls: lowest–highest of {rounds} rounds of {seconds:g} s, the programs of a row"
          " at the same time, each with a server of its own. CPU in % of one core.")
    print()
    print("| screen | program | program + server | program | server | frames a second | resident (program, its"
          " output's process) |")
    print("|---|---|---|---|---|---|---|")
    for size in SIZES:
        for name, _ in GROUP:
            figures = rows[size][name]
            total = span([f[0] + f[1] for f in figures])
            program = span([f[0] for f in figures]) if name != "sway alone" else "–"
            shown = span([f[2] for f in figures], 1) if name != "sway alone" else "–"
            resident = (f"{max(f[3] for f in figures):.1f} MiB, {max(f[4] for f in figures):.1f} MiB"
                        if name == "velmora-wayland + sway" else
                        f"{max(f[3] for f in figures):.1f} MiB" if name != "sway alone" else "–")
            print(f"| {size.replace('x', ' × ')} | {name} | {total} | {program} | {span([f[1] for f in figures])} |"
                  f" {shown} | {resident} |")
    print()
    for size in SIZES:
        row = rows[size]
        ratio = [(w[0] + w[1]) / (x[0] + x[1]) for w, x in zip(row["velmora-wayland + sway"],
                                                                 row["velmora-hack + Xvfb"])]
        own = [w[0] / x[0] for w, x in zip(row["velmora-wayland + sway"], row["velmora-hack + Xvfb"])]
        floors = [min(row[f][r][0] + row[f][r][1] for f in ("floor, subsurfaces + sway", "floor, damage + sway")) /
                  (row["velmora-hack + Xvfb"][r][0] + row["velmora-hack + Xvfb"][r][1]) for r in range(rounds)]
        print(f"{size.replace('x', ' × ')}: velmora-wayland + sway over velmora-hack + Xvfb, round by round:"
              f" {span(ratio)}; the program's own share over the hack's: {span(own)}; the cheaper floor + sway"
              f" over velmora-hack + Xvfb: {span(floors)}")
    print()
    print(f"velmora-wayland with its compositor stopped (no frame callback can come), 1920 × 1080:"
          f" {span(stopped, 3)} % of one core")
