#!/usr/bin/env python3
"""Gapless playback and the wait for the first sound, heard through a real
sound output: a PulseAudio server with a null sink whose monitor is recorded
for the whole of each run.

- The silence between tracks of an automatic run of six 1.0 s tones (440,
  550, ... 990 Hz, so every boundary is known by its change of pitch), as
  WAV and as lame-encoded MP3 (lame's defaults: a LAME/Xing header telling
  the encoder delay and padding). Players: PelmoPlayer (the real program
  under Xvfb), gst-play-1.0 --gapless, mpg123 -o pulse (MP3 only), and as a
  deliberately gappy control one paplay per WAV.
- For PelmoPlayer, the time from the key press (ctrl+p) to the first sound,
  for the first play after start and for a play again after F4; beside it,
  where it is installed, the same for Audacious (its GTK window, the first
  tone enqueued, its play key ctrl+Return and its stop key ctrl+period), with
  the ratio of the two; then the time from process start to the first sound
  of gst-play-1.0, mpg123 and paplay, and the floor of the measurement itself
  (a write into a 5 ms PulseAudio stream until it is heard).

Every sample of the recording is put on the monotonic clock: each read from
parec is stamped on arrival, and the median lag between arrival and the
number of samples before it, over each half second of the recording, is
taken as the clock offset there, so parec's own delivery latency is not part
of any figure. The null sink renders in blocks of 10 ms (the recorder's
latency), each when the one before has played out, so the first sample of a
block is heard when the block is rendered; a sound that a player has handed
over waits up to one block for it. That block is the resolution of the times
to first sound; the pacat floor shows it. first_sound_bench.py samples those
times more often, in 2 ms blocks.

The players run interleaved, round by round; the medians over rounds are
printed with the maxima in the note. The figures are measured, not judged.

Usage: gapless_bench.py PROGRAM [--rounds N]. Needs DISPLAY.
"""

import argparse
import array
import bisect
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from playback_bench import Pulse, window  # noqa: E402

RATE = 44100
CHANNELS = 2
TONES = [440 + 110 * i for i in range(6)]
TONE_SECONDS = 1.0
AMPLITUDE = 0.5
# A sample is quiet below 1 % of full scale (the tones peak at 50 %); a
# 1 ms window is silent when its peak is. A sine at these pitches passes
# through the quiet band in under two samples, so a run of three quiet
# samples is silence, not a zero crossing.
QUIET = 328
QUIET_RUN = 3
VERBOSE = False


def report(name, value, unit, note=""):
    if value is None:
        print(f"{name:58s} {'-':>10s} {unit}   {note}", flush=True)
    else:
        print(f"{name:58s} {value:10.3f} {unit}   {note}", flush=True)


class Recorder:
    """The null sink's monitor as raw samples, each read stamped on arrival."""

    def __init__(self, env, block_ms=10):
        self.data = bytearray()
        self.stamps = []
        # The latency the recorder asks for is the length of the null sink's
        # blocks while no player asks for less.
        self.proc = subprocess.Popen(
            ["parec", "--device=null.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             f"--channels={CHANNELS}", f"--latency-msec={block_ms}"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        # Until the first samples are in, nothing can be placed in time.
        end = time.monotonic() + 5
        while not self.stamps and time.monotonic() < end:
            time.sleep(0.01)
        if not self.stamps:
            raise RuntimeError("parec delivers nothing")

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            now = time.monotonic()
            if not chunk:
                return
            # parec writes each block of the sink in one piece, below the
            # pipe's atomic size, so a read starts at a block's start.
            self.stamps.append((now, len(self.data)))
            self.data += chunk

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.thread.join(timeout=2)
        frame_bytes = 2 * CHANNELS
        usable = len(self.data) // frame_bytes * frame_bytes
        samples = array.array("h")
        samples.frombytes(bytes(self.data[:usable]))
        return Recording(samples, [(n // frame_bytes, t - n / frame_bytes / RATE) for t, n in self.stamps])


class Recording:
    """Interleaved stereo samples; frame n was rendered at offset(n) + n / RATE."""

    def __init__(self, samples, lags):
        self.samples = samples
        self.frames = len(samples) // CHANNELS
        self._windows = None
        # Most blocks arrive one block period apart, each as it is rendered;
        # around a stream's start or end the sink renders some early or in
        # pieces. The median lag is the steady one. With blocks shorter than
        # 10 ms the sink's frames run ahead of the monotonic clock by some
        # hundred parts per million (2 ms blocks: 0.4 ms a second), so the
        # lag is taken for each half second, at its median frame, and
        # followed on a line between.
        self.knots = []
        half = RATE // 2
        frames = [f for f, _ in lags]  # in the order read
        for start in range(0, lags[-1][0] + 1, half):
            part = lags[bisect.bisect_left(frames, start):bisect.bisect_left(frames, start + half)]
            if part:
                self.knots.append((statistics.median(f for f, _ in part), statistics.median(v for _, v in part)))
        residuals = sorted(v - self.offset(f) for f, v in lags)
        # 5th to 95th percentile of parec's delivery lag about the steady one, s
        self.spread = residuals[len(residuals) * 95 // 100] - residuals[len(residuals) * 5 // 100]

    def offset(self, frame):
        """The clock offset at a frame: between knots on the line through them."""
        knots = self.knots
        k = bisect.bisect_left(knots, (frame,))
        if k == 0:
            return knots[0][1]
        if k == len(knots):
            return knots[-1][1]
        (f0, v0), (f1, v1) = knots[k - 1], knots[k]
        return v0 + (v1 - v0) * (frame - f0) / (f1 - f0)

    def frame_at(self, t):
        frame = (t - self.knots[0][1]) * RATE
        for _ in range(2):  # the second step moves the offset by well under a frame
            frame = (t - self.offset(frame)) * RATE
        return max(0, min(self.frames, int(round(frame))))

    def time_of(self, frame):
        return self.offset(frame) + frame / RATE

    def window_bounds(self, k):
        return int(round(k * RATE / 1000)), int(round((k + 1) * RATE / 1000))

    def loud_windows(self):
        """For each 1 ms window, whether its peak reaches the quiet threshold."""
        if self._windows is None:
            loud = []
            s = self.samples
            for k in range(self.frames * 1000 // RATE):
                a, b = self.window_bounds(k)
                chunk = s[a * CHANNELS:b * CHANNELS]
                loud.append(max(chunk) >= QUIET or -min(chunk) >= QUIET)
            self._windows = loud
        return self._windows

    def window_of(self, frame):
        return frame * 1000 // RATE

    def first_loud_frame(self, k):
        """The first frame of loud window k that reaches the quiet threshold."""
        a, b = self.window_bounds(k)
        s = self.samples
        return next(n for n in range(a, b) if max(abs(s[2 * n]), abs(s[2 * n + 1])) >= QUIET)

    def first_sound_after(self, t, until=None):
        """Seconds from t to the first loud sample after it (found through
        the first loud window), provided the output was silent at t (else
        None: the sound had not stopped)."""
        loud = self.loud_windows()
        k = self.window_of(self.frame_at(t))
        end = len(loud) if until is None else self.window_of(self.frame_at(until))
        if k >= len(loud) or any(loud[max(0, k - 5):k + 1]):
            return None
        for j in range(k, end):
            if loud[j]:
                return self.time_of(self.first_loud_frame(j)) - t
        return None

    def silence_after(self, t, quiet_ms=20):
        """Seconds from t until the output falls silent for quiet_ms, provided
        it was sounding at t (else None)."""
        loud = self.loud_windows()
        k = self.window_of(self.frame_at(t))
        if k >= len(loud) or not any(loud[max(0, k - 5):k + 1]):
            return None
        for j in range(k, len(loud) - quiet_ms):
            if not any(loud[j:j + quiet_ms]):
                return self.time_of(self.window_bounds(j)[0]) - t
        return None

    def quiet_runs(self, a, b):
        """Silence between frames a and b at sample resolution: the lengths of
        runs of at least QUIET_RUN frames quiet on both channels."""
        s, runs, run = self.samples, [], 0
        for n in range(a, b):
            if -QUIET < s[2 * n] < QUIET and -QUIET < s[2 * n + 1] < QUIET:
                run += 1
            else:
                if run >= QUIET_RUN:
                    runs.append(run)
                run = 0
        if run >= QUIET_RUN:
            runs.append(run)
        return runs

    def pitch(self, a, b):
        """The pitch of frames a..b of the left channel from its zero
        crossings, or None when there are too few."""
        s, crossings = self.samples, []
        prev = s[2 * a]
        for n in range(a + 1, b):
            cur = s[2 * n]
            if (prev < 0) != (cur < 0) and max(abs(prev), abs(cur)) >= QUIET:
                crossings.append(n - 1 + prev / (prev - cur) if prev != cur else n)
            prev = cur
        if len(crossings) < 4:
            return None
        return (len(crossings) - 1) / (2 * (crossings[-1] - crossings[0]) / RATE)

    def run_between(self, t0, t1):
        """The automatic run heard between t0 and t1: silent 1 ms windows
        between the first and the last tone, the silence at each boundary
        (ms, at sample resolution) and the tones heard, in order."""
        loud = self.loud_windows()
        k0, k1 = self.window_of(self.frame_at(t0)), self.window_of(self.frame_at(t1))
        heard = [k for k in range(k0, min(k1, len(loud))) if loud[k]]
        if not heard:
            return None
        first, last = heard[0], heard[-1]
        silent = sum(1 for k in range(first, last + 1) if not loud[k])
        # Label 10 ms blocks by their tone; a boundary lies between the last
        # block of one tone and the first block of the next.
        a0, a1 = self.window_bounds(first)[0], self.window_bounds(last)[1]
        block = RATE // 100
        labels = []
        for a in range(a0, a1 - block, block):
            f = self.pitch(a, a + block)
            tone = None
            if f is not None:
                best = min(range(len(TONES)), key=lambda i: abs(TONES[i] - f))
                if abs(TONES[best] - f) < 40:
                    tone = best
            labels.append((a, tone))
        segments = []  # [tone, first frame, last frame + 1]
        for a, tone in labels:
            if tone is None:
                continue
            if segments and segments[-1][0] == tone:
                segments[-1][2] = a + block
            else:
                segments.append([tone, a, a + block])
        # A tone split by a dropout, or a stray label, must not make a boundary.
        merged = []
        for seg in segments:
            if merged and merged[-1][0] == seg[0]:
                merged[-1][2] = seg[2]
            elif seg[2] - seg[1] >= 3 * block or seg is segments[0] or seg is segments[-1]:
                merged.append(seg)
        boundaries = []
        for prev, nxt in zip(merged, merged[1:]):
            a, b = max(a0, prev[2] - block), min(a1, nxt[1] + block)
            boundaries.append((prev[0], nxt[0], sum(self.quiet_runs(a, b)) * 1000 / RATE))
        tones = [seg[0] for seg in merged]
        return {"silent": silent, "boundaries": [b[2] for b in boundaries], "tones": tones,
                "length": (a1 - a0) * 1000 / RATE,
                "segments": [round((seg[2] - seg[1]) * 1000 / RATE) for seg in merged]}


def xdo(*args):
    subprocess.run(["xdotool", *args], capture_output=True)


def press(w, keys):
    """The key press as the user's: focus, then the keys as XTEST input, as a
    keyboard's arrive (an XSendEvent to the window may be dropped, and a
    dropped key would pass for a slow one); returns the time the key events
    had been sent (xdotool flushes them just before it ends). The press
    comes at a random moment of the sound output's 10 ms block, so that no
    player's times lock to one phase of it."""
    xdo("windowfocus", "--sync", w)
    time.sleep(random.uniform(0.0, 0.010))
    subprocess.run(["xdotool", "key", "--delay", "0", keys], capture_output=True)
    return time.monotonic()


class Program:
    """A copy of PelmoPlayer in a folder of its own (its state files live
    beside it), with a list of the given files, entry 0 current and selected."""

    SETTINGS = (b"[SETTEI]\r\nRandom=0\r\nDirectory=\r\nPlayIndex=0\r\n\r\n"
                b"[FORM]\r\nHeight=405\r\nWidth=396\r\nTop=140\r\nLeft=193\r\n")

    def __init__(self, binary, entries, env):
        self.folder = tempfile.mkdtemp(prefix="pelmo-gapless-")
        shutil.copy(binary, self.folder)
        with open(os.path.join(self.folder, "PelmoPlayer.ini"), "wb") as f:
            f.write(self.SETTINGS)
        with open(os.path.join(self.folder, "PelmoPlayer.pml"), "wb") as f:
            f.write(b"".join(b"[F]" + e.encode() + b"\r\n" for e in entries))
        env = {k: v for k, v in env.items() if k != "PELMO_AUDIO_SINK"}
        self.proc = subprocess.Popen([os.path.join(self.folder, "PelmoPlayer")], cwd=self.folder,
                                     env={**env, "XDG_RUNTIME_DIR": self.folder},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = window("PelmoPlayer Ver.1.01")
        if not self.window:
            self.close()
            raise RuntimeError("PelmoPlayer showed no window")

    def close(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class Audacious:
    """Audacious with its GTK window, in a home of its own and on a session bus
    of its own (on the user's bus the files would go to a running Audacious),
    with the file enqueued: it waits, stopped, for its play key."""

    def __init__(self, path, env):
        self.home = tempfile.mkdtemp(prefix="pelmo-gapless-audacious-")
        home = self.home
        env = {**env, "HOME": home, "XDG_CONFIG_HOME": f"{home}/config", "XDG_DATA_HOME": f"{home}/data",
               "XDG_CACHE_HOME": f"{home}/cache", "XDG_RUNTIME_DIR": home, "NO_AT_BRIDGE": "1"}
        # A process group of its own: closing ends the bus with the player.
        self.proc = subprocess.Popen(["dbus-run-session", "--", "audacious", "--gtk", "--enqueue", path], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.window = window("Audacious")
        if not self.window:
            self.close()
            raise RuntimeError("Audacious showed no window")

    def close(self):
        os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def audacious_session(path, pulse):
    """Start with one tone enqueued, wait as for PelmoPlayer, press play: the
    tone plays to its end; then twice stop and play again."""
    rec = Recorder(pulse.env)
    presses = {}
    try:
        player = Audacious(path, pulse.env)
        try:
            time.sleep(1.0)
            presses["first"] = press(player.window, "ctrl+Return")
            time.sleep(TONE_SECONDS + 0.5)
            presses["end"] = time.monotonic()
            presses["again"] = []
            for _ in range(2):
                press(player.window, "ctrl+period")
                time.sleep(0.3)
                presses["again"].append(press(player.window, "ctrl+Return"))
                time.sleep(0.4)
            press(player.window, "ctrl+period")
            time.sleep(0.2)
        finally:
            player.close()
    finally:
        recording = rec.stop()
    return {
        "first": recording.first_sound_after(presses["first"], presses["end"]),
        "again": [recording.first_sound_after(t, t + 0.4) for t in presses["again"]],
        "spread": recording.spread,
    }


def pelmo_session(binary, files, pulse):
    """Start, wait until the program is idle, ctrl+p: the automatic run of all
    files; then twice F4 and ctrl+p again."""
    rec = Recorder(pulse.env)
    presses = {}
    try:
        program = Program(binary, files, pulse.env)
        try:
            time.sleep(1.0)  # a person presses a key a second after the window shows, at the soonest
            presses["first"] = press(program.window, "ctrl+p")
            time.sleep(len(files) * TONE_SECONDS + 0.5)
            presses["end"] = time.monotonic()
            presses["again"] = []
            # The stops that come while a play again sounds.
            presses["stop"] = []
            for i in range(2):
                stopped = press(program.window, "F4")
                if i:
                    presses["stop"].append(stopped)
                time.sleep(0.3)
                presses["again"].append(press(program.window, "ctrl+p"))
                time.sleep(0.4)
            presses["stop"].append(press(program.window, "F4"))
            time.sleep(0.2)
        finally:
            program.close()
    finally:
        recording = rec.stop()
    run = recording.run_between(presses["first"], presses["end"])
    return {
        "run": run,
        "first": recording.first_sound_after(presses["first"], presses["end"]),
        "again": [recording.first_sound_after(t, t + 0.4) for t in presses["again"]],
        "stop": [recording.silence_after(t) for t in presses["stop"]],
        "spread": recording.spread,
    }


def command_session(args, pulse, gappy_files=None):
    """One command playing the files (or, for the gappy control, one paplay
    per file); the run and the time from the (first) process start to sound."""
    rec = Recorder(pulse.env)
    try:
        time.sleep(0.2)
        started = time.monotonic()
        if gappy_files:
            for f in gappy_files:
                subprocess.run(["paplay", f], env=pulse.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            proc = subprocess.Popen(args, env=pulse.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                proc.wait(timeout=len(TONES) * TONE_SECONDS + 10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        time.sleep(0.2)
        ended = time.monotonic()
    finally:
        recording = rec.stop()
    return {"run": recording.run_between(started, ended),
            "first": recording.first_sound_after(started, ended)}


def chain_floor(pulse, block_ms=10):
    """A 50 ms tone written at a known time into an idle 5 ms pacat stream:
    seconds until it is heard (the measurement's own floor)."""
    rec = Recorder(pulse.env, block_ms)
    try:
        cat = subprocess.Popen(["pacat", "--raw", "--format=s16le", f"--rate={RATE}", f"--channels={CHANNELS}",
                                "--latency-msec=5"], env=pulse.env, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        burst = array.array("h", [16000, 16000, -16000, -16000] * (RATE // 20 // 2)).tobytes()
        written = time.monotonic()
        cat.stdin.write(burst)
        cat.stdin.flush()
        time.sleep(0.3)
        cat.stdin.close()
        cat.wait(timeout=5)
    finally:
        recording = rec.stop()
    return recording.first_sound_after(written, written + 0.3)


def make_tones(folder):
    wavs, mp3s = [], []
    for i, freq in enumerate(TONES):
        wav, mp3 = os.path.join(folder, f"tone{i}_{freq}.wav"), os.path.join(folder, f"tone{i}_{freq}.mp3")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", str(CHANNELS), "-b", "16", wav,
                        "synth", str(TONE_SECONDS), "sine", str(freq), "vol", str(AMPLITUDE)], check=True)
        subprocess.run(["lame", "--quiet", wav, mp3], check=True)
        wavs.append(wav)
        mp3s.append(mp3)
    return wavs, mp3s


def median_max(values):
    values = [v for v in values if v is not None]
    if not values:
        return None, None
    return statistics.median(values), max(values)


def print_runs(title, results, aims):
    """One line per figure and player; the value is the median over rounds,
    the note the maximum and how many tones were heard in order."""
    print(f"== {title}")
    for figure, unit, pick, aim in (
            ("silent 1 ms windows", "windows", lambda r: r["silent"], aims[0]),
            ("silence per boundary, median", "ms", lambda r: statistics.median(r["boundaries"] or [0]), aims[1]),
            ("silence per boundary, max", "ms", lambda r: max(r["boundaries"] or [0]), aims[2]),
            ("run length minus 6 x 1.0 s", "ms", lambda r: r["length"] - len(TONES) * TONE_SECONDS * 1000,
             aims[3])):
        for player, runs in results.items():
            good = [r for r in runs if r]
            med, top = median_max([pick(r) for r in good])
            orders = sorted({"".join(str(t) for t in r["tones"]) for r in good})
            heard = "tones heard " + ("012345" if orders == ["012345"] else "/".join(orders) or "none")
            note = f"(max {top:.1f}; {heard}; {aim})" if top is not None else "(no sound)"
            report(f"{figure}, {player}", med, unit, note)
    if VERBOSE:
        for player, runs in results.items():
            for r in runs:
                print(f"   {player}: " + ("no sound" if not r else
                      f"silent windows {r['silent']}, boundaries ms {[round(b, 1) for b in r['boundaries']]}, "
                      f"tones {r['tones']} of ms {r['segments']}, length {r['length']:.1f} ms"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--verbose", action="store_true", help="every run's boundaries and tones")
    args = parser.parse_args()
    global VERBOSE
    VERBOSE = args.verbose
    have = {tool: shutil.which(tool) is not None for tool in ("gst-play-1.0", "mpg123", "audacious")}
    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="pelmo-gapless-bench-")
    # Every round measures the same build, even when the binary is rebuilt
    # while the bench runs.
    binary = os.path.join(folder, "PelmoPlayer")
    shutil.copy(args.binary, binary)
    built = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.stat(args.binary).st_mtime))
    pulse = Pulse()
    pulse.env.pop("PELMO_AUDIO_SINK", None)
    try:
        wavs, mp3s = make_tones(folder)
        wav_runs, mp3_runs = {}, {}
        pelmo_first, pelmo_again, spread = {"WAV": [], "MP3": []}, {"WAV": [], "MP3": []}, []
        pelmo_stop = {"WAV": [], "MP3": []}
        audacious_first, audacious_again = {"WAV": [], "MP3": []}, {"WAV": [], "MP3": []}
        starts = {}
        floors = []
        gst = ["gst-play-1.0", "--gapless", "--no-interactive", "-q"]
        for _ in range(args.rounds):
            floors.append(chain_floor(pulse))
            for kind, files, runs in (("WAV", wavs, wav_runs), ("MP3", mp3s, mp3_runs)):
                s = pelmo_session(binary, files, pulse)
                runs.setdefault("PelmoPlayer", []).append(s["run"])
                pelmo_first[kind].append(s["first"])
                pelmo_again[kind] += s["again"]
                pelmo_stop[kind] += s["stop"]
                if VERBOSE:
                    print(f"   PelmoPlayer {kind}: first {s['first']}, again {s['again']} s", flush=True)
                spread.append(s["spread"])
                if have["audacious"]:
                    a = audacious_session(files[0], pulse)
                    audacious_first[kind].append(a["first"])
                    audacious_again[kind] += a["again"]
                    spread.append(a["spread"])
                if have["gst-play-1.0"]:
                    c = command_session(gst + files, pulse)
                    runs.setdefault("gst-play-1.0 --gapless", []).append(c["run"])
                    starts.setdefault(f"gst-play-1.0, {kind}", []).append(c["first"])
            if have["mpg123"]:
                c = command_session(["mpg123", "-q", "-o", "pulse", *mp3s], pulse)
                mp3_runs.setdefault("mpg123 -o pulse", []).append(c["run"])
                starts.setdefault("mpg123 -o pulse, MP3", []).append(c["first"])
            c = command_session(None, pulse, gappy_files=wavs)
            wav_runs.setdefault("paplay per file (gappy control)", []).append(c["run"])
            starts.setdefault("paplay, WAV", []).append(c["first"])

        print(f"{os.path.abspath(args.binary)} (built {built}), {args.rounds} interleaved rounds, "
              f"{time.monotonic() - started:.0f} s, load average {os.getloadavg()[0]:.2f}; "
              "values are medians over rounds, notes give the maxima")
        aims = ("aim 0", "aim 0 ms", "aim <= 5 ms", "first to last tone sample heard")
        print_runs(f"Silence between tracks, 6 WAV tones of {TONE_SECONDS:.1f} s", wav_runs, aims)
        print_runs(f"Silence between tracks, 6 MP3 tones of {TONE_SECONDS:.1f} s (lame defaults)", mp3_runs, aims)

        print("== Key press to first sound (the recording placed on the monotonic clock by parec's steady "
              f"delivery lag; 5-95 % spread of that lag {max(spread) * 1000:.1f} ms at most)")
        ms = lambda v: None if v is None else v * 1000  # noqa: E731

        def ratio(name, ours, theirs):
            value = ours / theirs if ours is not None and theirs else None
            report(name, value, "x", "(of the medians; below 1 PelmoPlayer sounds sooner)" if value is not None
                   else "(a player made no sound)")

        for kind in ("WAV", "MP3"):
            med, top = median_max([ms(v) for v in pelmo_first[kind]])
            again, again_top = median_max([ms(v) for v in pelmo_again[kind]])
            missing = sum(v is None for v in pelmo_first[kind] + pelmo_again[kind])
            gone = f"; {missing} presses without a sound" if missing else ""
            report(f"PelmoPlayer ctrl+p to first sound, first play, {kind}", med,
                   "ms", f"(max {top:.1f}; aim <= play again, <= 20 ms{gone})" if top is not None else "(no sound)")
            if have["audacious"]:
                peer, peer_top = median_max([ms(v) for v in audacious_first[kind]])
                peer_again, peer_again_top = median_max([ms(v) for v in audacious_again[kind]])
                missing = sum(v is None for v in audacious_first[kind] + audacious_again[kind])
                gone = f"; {missing} presses without a sound" if missing else ""
                report(f"Audacious ctrl+Return to first sound, first play, {kind}", peer, "ms",
                       f"(max {peer_top:.1f}; one tone enqueued{gone})" if peer_top is not None else "(no sound)")
                ratio(f"PelmoPlayer / Audacious, first play, {kind}", med, peer)
            report(f"PelmoPlayer ctrl+p to first sound, play again, {kind}", again,
                   "ms", f"(max {again_top:.1f}; after F4)" if again_top is not None else "(no sound)")
            if have["audacious"]:
                report(f"Audacious ctrl+Return to first sound, play again, {kind}", peer_again, "ms",
                       f"(max {peer_again_top:.1f}; after ctrl+period)" if peer_again_top is not None else "(no sound)")
                ratio(f"PelmoPlayer / Audacious, play again, {kind}", again, peer_again)
            stop, stop_top = median_max([ms(v) for v in pelmo_stop[kind]])
            report(f"PelmoPlayer F4 while playing to silence, {kind}", stop,
                   "ms", f"(max {stop_top:.1f}; aim <= 20 ms)" if stop_top is not None else "(no sound to stop)")
        for name, values in starts.items():
            med, top = median_max([ms(v) for v in values])
            report(f"{name}: process start to first sound", med, "ms",
                   f"(max {top:.1f}; includes its start-up)" if top is not None else "(no sound)")
        med, top = median_max([ms(v) for v in floors])
        report("Floor: write into a 5 ms pacat stream to heard", med, "ms",
               f"(max {top:.1f}; what the measurement adds; resolution a 10 ms block)" if top is not None else "(no sound)")
        if not have["gst-play-1.0"]:
            print("gst-play-1.0 not found (Debian package gstreamer1.0-plugins-base-apps); its lines are left out")
        if not have["audacious"]:
            print("audacious not found (Debian package audacious); its lines are left out")
    finally:
        pulse.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
