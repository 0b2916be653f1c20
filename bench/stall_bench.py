#!/usr/bin/env python3
"""The longest time the real program's window does not answer during each
large command, and the command's time.

    bench/stall_bench.py build-release/PelmoPlayer [ROUNDS] [PART]

Needs DISPLAY (an Xvfb of its own is best), xdotool and a C compiler (the
probe, bench/stall_probe.c, is built here). A probe sends the window a
_NET_WM_PING every 10 ms and times each reply, which the window's thread
gives: "stall" is the longest time between two replies while the command
runs. The command's time is from the key (or the second start) to the
change it makes: the window's title for Next, else the last change of the
window's pixels (the counter and the list). Keys go in as XTEST input, as a
keyboard's do (xdotool key without --window), so a key is never dropped.
Each figure is the median of ROUNDS runs (3 by default), each in a new
program folder. PART: only the operations whose name holds it."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.path.abspath(sys.argv[1])
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
PART = sys.argv[3] if len(sys.argv) > 3 else ""
ENV = {**os.environ, "LC_ALL": "C.UTF-8", "PELMO_AUDIO_SINK": "fakesink sync=true"}
MILLION = 1_000_000
FRAME_MS = 16


def build_probe(folder):
    probe = os.path.join(folder, "stall_probe")
    subprocess.run(["cc", "-O2", "-pthread", "-o", probe, os.path.join(HERE, "stall_probe.c"), "-lX11"], check=True)
    return probe


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(lines))


class Data:
    """The files every run reads: made once, shared."""

    def __init__(self, folder):
        self.folder = folder
        music = os.path.join(folder, "music")
        os.makedirs(music)
        self.existing = []
        for i in range(1000):
            path = os.path.join(music, "track %04d.mp3" % i).encode()
            open(path, "wb").close()
            self.existing.append(path)
        self.missing_folder = os.path.join(folder, "gone").encode()
        self.tones = []
        for i in range(10):
            path = os.path.join(music, "tone %d.wav" % i)
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", path, "synth", "30", "sine", str(300 + 40 * i),
                            "vol", "0.1"], check=True)
            self.tones.append(path.encode())
        self.m3u_existing = os.path.join(folder, "existing.m3u")
        write_lines(self.m3u_existing, (self.existing[i % 1000] + b"\r\n" for i in range(MILLION)))
        # Every line but the last names no file: the one that loads makes
        # the counter change, so the end of the command can be seen.
        self.m3u_missing = os.path.join(folder, "missing.m3u")
        write_lines(self.m3u_missing, [b"%s/track %d.mp3\r\n" % (self.missing_folder, i) for i in range(MILLION - 1)]
                    + [self.existing[0] + b"\r\n"])
        self.folder_of_mp3s = os.path.join(folder, "ten thousand")
        os.makedirs(self.folder_of_mp3s)
        for i in range(10000):
            open(os.path.join(self.folder_of_mp3s, "song %05d.mp3" % i), "wb").close()
        # A VBR MP3 without a frame count (no Xing header): its length is
        # measured at the open, off the window's thread.
        self.long_mp3 = os.path.join(folder, "sixty minutes.mp3")
        tone = subprocess.Popen(["sox", "-n", "-r", "44100", "-c", "2", "-t", "wav", "-", "synth", "3600", "sine",
                                 "440", "vol", "0.1"], stdout=subprocess.PIPE)
        subprocess.run(["lame", "--quiet", "-V", "4", "-t", "-", self.long_mp3], stdin=tone.stdout, check=True)
        tone.wait()
        self.pml = os.path.join(folder, "million.pml")
        write_lines(self.pml, (b"[F]/home/user/Music/Artist/track %d.mp3\r\n" % i for i in range(MILLION)))

    def missing_state(self):
        # One entry in ten exists.
        return [b"[F]%s\r\n" % (self.existing[i % 1000] if i % 10 == 0 else b"%s/track %d.mp3" % (
            self.missing_folder, i)) for i in range(MILLION)]

    def marked_state(self):
        return (b"[T]/home/user/Music/Artist/track %d.mp3\r\n" % i for i in range(MILLION))

    def long_mp3_state(self):
        return [b"[F]" + self.long_mp3.encode() + b"\r\n"]

    def random_state(self):
        lines = [b"[T]/home/user/Music/Artist/track %d.mp3\r\n" % i for i in range(MILLION)]
        for k, tone in enumerate(self.tones):
            lines[(k * 99_991 + 12_345) % MILLION] = b"[F]" + tone + b"\r\n"
        return lines


class Program:
    def __init__(self, state=None, random=False, play_index=-1):
        self.folder = tempfile.mkdtemp(prefix="pelmo-stall-")
        shutil.copy(BINARY, self.folder)
        if state is not None:
            write_lines(os.path.join(self.folder, "PelmoPlayer.pml"), state)
        lines = ["[SETTEI]", f"Random={1 if random else 0}", "Directory=", f"PlayIndex={play_index}", ""]
        with open(os.path.join(self.folder, "PelmoPlayer.ini"), "wb") as f:
            f.write("\r\n".join(lines).encode() + b"\r\n")
        self.env = {**ENV, "XDG_RUNTIME_DIR": self.folder}
        self.binary = os.path.join(self.folder, "PelmoPlayer")
        self.proc = subprocess.Popen([self.binary], cwd=self.folder, env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.window = None
        deadline = time.monotonic() + 30
        while self.window is None and time.monotonic() < deadline:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^PelmoPlayer"],
                                 capture_output=True, text=True, env=self.env).stdout.split()
            self.window = out[-1] if out else None
        if self.window is None:
            self.end()
            raise RuntimeError("the window did not show")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env)
        # Past the start's own work (the media device made ready).
        time.sleep(1.5)

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", *keys], env=self.env)

    def second_start(self, path):
        subprocess.Popen([self.binary, path], cwd=self.folder, env=self.env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)

    def end(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class Probe:
    def __init__(self, binary, window):
        self.proc = subprocess.Popen([binary, window], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def measure(self, trigger, quiet_ms):
        self.proc.stdin.write("mark\n")
        self.proc.stdin.flush()
        self.proc.stdout.readline()
        trigger()
        self.proc.stdin.write(f"wait {quiet_ms}\n")
        self.proc.stdin.flush()
        fields = dict(item.split("=") for item in self.proc.stdout.readline().split())
        return {k: float(v) for k, v in fields.items()}

    def end(self):
        self.proc.stdin.close()
        self.proc.wait()


def operations(data):
    """(name, state, random, trigger, which time, quiet ms); the state's
    first entry is selected."""
    return [
        ("open a 1,000,000-line m3u of existing files (second start)", None, False,
         lambda p: p.second_start(data.m3u_existing), "pixels", 1500),
        ("open a 1,000,000-line m3u of missing paths (1 exists; second start)", None, False,
         lambda p: p.second_start(data.m3u_missing), "pixels", 1500),
        ("open a 1,000,000-entry .pml (second start)", None, False,
         lambda p: p.second_start(data.pml), "pixels", 1500),
        ("remove missing on 1,000,000 entries (900,000 missing)", data.missing_state, False,
         lambda p: p.keys("alt+i", "x"), "pixels", 1500),
        ("unmark all on 1,000,000", data.marked_state, False,
         lambda p: p.keys("shift+Delete"), "pixels", 1500),
        ("random Next on 1,000,000 with 10 unplayed (to the caption)", data.random_state, True,
         lambda p: p.keys("ctrl+n"), "title", 400),
        ("add a folder of 10,000 MP3s (second start)", None, False,
         lambda p: p.second_start(data.folder_of_mp3s), "pixels", 1500),
        ("play a 60-minute VBR MP3 without a frame count (to the caption)", data.long_mp3_state, False,
         lambda p: p.keys("ctrl+p"), "title", 400),
    ]


def start(state, random):
    # A start that shows no window (seen once on a loaded machine) is tried again.
    for attempt in range(2):
        try:
            return Program(state() if state else None, random, 0 if state else -1)
        except RuntimeError:
            if attempt == 1:
                raise
    return None


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    work = tempfile.mkdtemp(prefix="pelmo-stall-data-")
    try:
        probe_binary = build_probe(work)
        data = Data(work)
        print(f"{'operation':70s} {'time':>9s} {'stall':>9s}  (median of {ROUNDS}; frame {FRAME_MS} ms)", flush=True)
        worst = 0.0
        for name, state, random, trigger, which, quiet in operations(data):
            if PART not in name:
                continue
            times, stalls = [], []
            for _ in range(ROUNDS):
                program = start(state, random)
                probe = Probe(probe_binary, program.window)
                try:
                    result = probe.measure(lambda: trigger(program), quiet)
                finally:
                    probe.end()
                    program.end()
                times.append(result[which])
                stalls.append(result["stall"])
            stall = median(stalls)
            worst = max(worst, stall)
            print(f"{name:70s} {median(times):7.1f}ms {stall:7.1f}ms  {stall / FRAME_MS:5.2f} frames "
                  f"(stalls {', '.join('%.0f' % s for s in stalls)})", flush=True)
        print(f"{'longest stall of all, against one frame':70s} {'':9s} {worst:7.1f}ms  "
              f"{worst / FRAME_MS:5.2f}x", flush=True)
        print(f"load average: {os.getloadavg()[0]:.2f}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
