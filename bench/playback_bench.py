#!/usr/bin/env python3
"""What users hear and what it costs, through a real sound output: a
PulseAudio server with a null sink, started and stopped here.

- CPU seconds per minute of MP3 playback for PelmoPlayer (the real program
  under Xvfb), gst-launch-1.0 playbin, mpg123 -o pulse and, where it is
  installed, audacious --headless, in interleaved
  rounds, with the load average during them; and, as a second column, the
  program and playbin on a fake sink.
- The silence between tracks of an automatic run: ten 2 s tones play by
  themselves while the null sink's monitor is recorded; the gaps between
  tones are measured in the recording.

Usage: playback_bench.py PROGRAM [--rounds N] [--seconds S]. Needs DISPLAY.
"""

import argparse
import array
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave

ENV = {**os.environ, "LC_ALL": "C.UTF-8"}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


class Pulse:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pelmo-pulse-")
        self.socket = os.path.join(self.folder, "native")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "--load=module-null-sink sink_name=null", "--load=module-always-sink"],
            env={**ENV, "HOME": self.folder, "PULSE_RUNTIME_PATH": self.folder},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = {**ENV, "PULSE_SERVER": f"unix:{self.socket}"}
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("no PulseAudio server")

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def window(name, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                             capture_output=True, text=True, env=ENV).stdout.split()
        if out:
            return out[-1]
        time.sleep(0.05)
    return None


def key(w, keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", w], env=ENV, capture_output=True)
    subprocess.run(["xdotool", "key", keys], env=ENV, capture_output=True)


class Program:
    """A copy of PelmoPlayer in a folder of its own, playing its list."""

    def __init__(self, binary, entries, env):
        self.folder = tempfile.mkdtemp(prefix="pelmo-play-")
        shutil.copy(binary, self.folder)
        with open(os.path.join(self.folder, "PelmoPlayer.ini"), "wb") as f:
            f.write(b"[SETTEI]\r\nPlayIndex=0\r\n")
        with open(os.path.join(self.folder, "PelmoPlayer.pml"), "wb") as f:
            f.write(b"".join(b"[F]" + e.encode() + b"\r\n" for e in entries))
        self.proc = subprocess.Popen([os.path.join(self.folder, "PelmoPlayer")], cwd=self.folder,
                                     env={**env, "XDG_RUNTIME_DIR": self.folder},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = window("PelmoPlayer Ver.1.01")
        if not self.window:
            raise RuntimeError("no window")

    def play(self, first):
        key(self.window, "ctrl+p")
        if not window(f"PelmoPlayer ... {first}"):
            raise RuntimeError("did not play")

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def measure(proc, seconds):
    """CPU seconds per minute and context switches per second of a running process."""
    time.sleep(1.0)
    cpu0, cs0, t0 = cpu_seconds(proc.pid), context_switches(proc.pid), time.time()
    time.sleep(seconds)
    cpu1, cs1, t1 = cpu_seconds(proc.pid), context_switches(proc.pid), time.time()
    return (cpu1 - cpu0) / (t1 - t0) * 60, (cs1 - cs0) / (t1 - t0)


def cpu_round(binary, song, seconds, pulse):
    results = {}
    fake = "fakesink sync=true"

    def program(column, env):
        p = Program(binary, [song], env)
        try:
            p.play(song)
            results[column] = measure(p.proc, seconds)
        finally:
            p.stop()

    def command(column, args, env):
        proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            results[column] = measure(proc, seconds)
        finally:
            proc.kill()
            proc.wait()

    uri = "file://" + song
    program("PelmoPlayer", pulse.env)
    command("gst-launch-1.0 playbin", ["gst-launch-1.0", "-q", "playbin", f"uri={uri}"], pulse.env)
    command("mpg123 -o pulse", ["mpg123", "-q", "-o", "pulse", song], pulse.env)
    if shutil.which("audacious"):
        # Headless, in a home of its own, and without a display, whose bus
        # it would otherwise launch.
        home = tempfile.mkdtemp(prefix="pelmo-audacious-")
        env = {k: v for k, v in pulse.env.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        command("audacious --headless", ["audacious", "--headless", "--quit-after-play", song],
                {**env, "HOME": home, "XDG_CONFIG_HOME": f"{home}/config", "XDG_DATA_HOME": f"{home}/data",
                 "XDG_CACHE_HOME": f"{home}/cache"})
        shutil.rmtree(home, ignore_errors=True)
    program("PelmoPlayer (fake sink)", {**ENV, "PELMO_AUDIO_SINK": fake})
    command("gst-launch-1.0 playbin (fake sink)",
            ["gst-launch-1.0", "-q", "playbin", f"uri={uri}", f"audio-sink={fake}"], ENV)
    return results


def gaps(recording, tones):
    """Silences between tones in the recording, in milliseconds."""
    with wave.open(recording) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    window_frames = rate // 1000
    loud = []
    for start in range(0, len(samples) // channels - window_frames, window_frames):
        chunk = samples[start * channels:(start + window_frames) * channels]
        loud.append(max(abs(s) for s in chunk) > 1000)
    # Runs of quiet windows between the first and the last loud one.
    first, last = loud.index(True), len(loud) - 1 - loud[::-1].index(True)
    found, run = [], 0
    for is_loud in loud[first:last + 1]:
        if is_loud:
            if run:
                found.append(run)
            run = 0
        else:
            run += 1
    return [g for g in found if g >= 1][: tones - 1], (last - first)


def gap_run(binary, pulse, folder):
    tones = []
    for i in range(10):
        path = os.path.join(folder, f"tone{i}.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "2", "sine",
                        str(440 + 20 * i), "vol", "0.5"], check=True)
        tones.append(path)
    recording = os.path.join(folder, "heard.wav")
    # A low latency asked by the recorder keeps the null sink from rendering
    # seconds ahead, which a new stream cannot rewind on a monitor.
    recorder = subprocess.Popen(["parecord", "--device=null.monitor", "--latency-msec=10", "--file-format=wav",
                                 recording],
                                env=pulse.env)
    time.sleep(0.5)
    p = Program(binary, tones, pulse.env)
    try:
        p.play(tones[0])
        time.sleep(2 * len(tones) + 2.5)
    finally:
        p.stop()
        recorder.terminate()
        recorder.wait()
    return gaps(recording, len(tones))


def spread(values):
    return f"{min(values):.3f} / {statistics.median(values):.3f} / {max(values):.3f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    folder = tempfile.mkdtemp(prefix="pelmo-playback-")
    pulse = Pulse()
    try:
        wav, song = os.path.join(folder, "song.wav"), os.path.join(folder, "song.mp3")
        seconds = int(args.seconds) + 15
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", str(seconds), "pinknoise", "vol", "0.3"],
                       check=True)
        subprocess.run(["lame", "--quiet", "-b", "192", wav, song], check=True)

        columns = {}
        loads = []
        for _ in range(args.rounds):
            for column, value in cpu_round(binary, song, args.seconds, pulse).items():
                columns.setdefault(column, []).append(value)
            loads.append(os.getloadavg()[0])
        print(f"CPU s per minute of MP3 playback, min / median / max of {args.rounds} interleaved rounds "
              f"of {args.seconds:.0f} s (load average {min(loads):.2f}-{max(loads):.2f}):")
        floor = statistics.median(v[0] for v in columns["gst-launch-1.0 playbin"])
        cli = statistics.median(v[0] for v in columns["mpg123 -o pulse"])
        for column, values in columns.items():
            cpu = [v[0] for v in values]
            switches = statistics.median(v[1] for v in values)
            print(f"  {column:38s} {spread(cpu)}   {switches:6.0f} context switches/s")
        ours = statistics.median(v[0] for v in columns["PelmoPlayer"])
        print(f"  PelmoPlayer / playbin: {ours / floor:.2f}x (aim <= 1.0x); / mpg123: {ours / cli:.2f}x "
              f"(aim <= 1.5x)")
        if "audacious --headless" in columns:
            model = statistics.median(v[0] for v in columns["audacious --headless"])
            print(f"  PelmoPlayer with its window / audacious headless: {ours / model:.2f}x (aim <= 1.0x)")

        found, span = gap_run(binary, pulse, folder)
        print(f"Silence between tracks (10 tones of 2 s, recorded from the null sink), ms: "
              f"{', '.join(str(g) for g in found) or f'none in {span} ms of sound'}")
        if found:
            print(f"  median {statistics.median(found):.0f} ms, max {max(found)} ms (aim <= 50 / <= 100 ms)")
    finally:
        pulse.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
