#!/usr/bin/env python3
"""The real program as a process: start to the first shown window with and
without a 100,000-entry auto-saved playlist, its peak memory, the close until
the process has ended, and the CPU it uses while idle. Needs DISPLAY (Xvfb)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

BINARY = os.path.abspath(sys.argv[1])
ENV = {**os.environ, "LC_ALL": "C.UTF-8"}


def visible_window(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                         capture_output=True, text=True, env=ENV).stdout.split()
    return out[-1] if out else None


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def program(entries):
    folder = tempfile.mkdtemp(prefix="pelmo-bench-")
    shutil.copy(BINARY, folder)
    if entries:
        with open(os.path.join(folder, "PelmoPlayer.pml"), "wb") as f:
            f.write(b"".join(b"[F]/home/user/Music/Artist/track %d.mp3\r\n" % i for i in range(entries)))
    return folder


def run_once(entries):
    folder = program(entries)
    start = time.perf_counter()
    proc = subprocess.Popen([os.path.join(folder, "PelmoPlayer")], cwd=folder, env={**ENV, "XDG_RUNTIME_DIR": folder},
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    while window is None and time.perf_counter() - start < 10:
        window = visible_window("PelmoPlayer Ver.1.01")
    shown = time.perf_counter() - start
    if window is None:
        proc.kill()
        raise RuntimeError("the window did not show")
    time.sleep(0.3)
    peak = status(proc.pid, "VmHWM") / 1024
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=ENV)
    closing = time.perf_counter()
    subprocess.run(["xdotool", "key", "ctrl+q"], env=ENV)
    proc.wait(timeout=20)
    closed = time.perf_counter() - closing
    shutil.rmtree(folder)
    return shown, peak, closed


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def report(name, value, unit, note=""):
    print(f"{name:58s} {value:10.3f} {unit}   {note}", flush=True)


def main():
    for entries, aim in ((0, 200), (100000, 400)):
        runs = [run_once(entries) for _ in range(5)]
        label = f"{entries:,} entries" if entries else "no playlist"
        report(f"Process start to shown window, {label}", median(r[0] for r in runs) * 1000, "ms", f"(aim <= {aim} ms)")
        report(f"Peak resident memory, {label}", median(r[1] for r in runs), "MB")
        report(f"Quit until the process has ended, {label}", median(r[2] for r in runs) * 1000, "ms",
               "(aim <= 300 ms)" if entries else "")

    folder = program(0)
    proc = subprocess.Popen([os.path.join(folder, "PelmoPlayer")], cwd=folder, env={**ENV, "XDG_RUNTIME_DIR": folder},
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while visible_window("PelmoPlayer Ver.1.01") is None:
        time.sleep(0.05)
    time.sleep(2)
    before, t0 = cpu_seconds(proc.pid), time.perf_counter()
    time.sleep(20)
    used = (cpu_seconds(proc.pid) - before) / (time.perf_counter() - t0) * 100
    report("Idle CPU of the window (ticks only)", used, "% of a core", "(aim under 0.2 %)")
    proc.terminate()
    proc.wait()
    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
