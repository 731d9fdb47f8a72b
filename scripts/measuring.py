"""What both measuring scripts use: a process's time on a processor and
its resident memory, read from /proc; an Xvfb of its own; a range of
figures as the tables print it. Imported by measure.py and
measure_wayland.py, and importing neither."""

import os
import subprocess
import time


def cpu_ns(pid):
    """Time on a processor of every live thread of pid, in nanoseconds."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Server:
    """An Xvfb of the given screen size on a display number it picks."""

    def __init__(self, size, work):
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(work, f"xvfb-{os.getpid()}-{time.monotonic_ns()}.log"), "w")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=self.log, stderr=self.log)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb {size} did not start")
        self.display = f":{number}"
        env = dict(os.environ, DISPLAY=self.display)
        for _ in range(400):
            if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.05)
        raise RuntimeError(f"Xvfb on {self.display} does not answer")

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.log.close()


def span(values, digits=2):
    return f"{min(values):.{digits}f}–{max(values):.{digits}f}"
