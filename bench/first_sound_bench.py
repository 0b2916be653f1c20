#!/usr/bin/env python3
"""The time from a key press to the first sound, sampled often enough to tell
a difference of a millisecond or two, through the same real sound output and
the same recorder as gapless_bench.py (a PulseAudio null sink whose monitor
is recorded, each sample placed on the monotonic clock).

Cases, each for the same 1 s WAV and MP3 tones as gapless_bench.py:
- first play: a fresh process each time; it starts, its window shows, a
  second later the play key, 0.4 s recorded, the process killed. PelmoPlayer
  (ctrl+p) with a list of six tones and with a list of the first tone alone
  (nothing to follow it), and Audacious (ctrl+Return) with that tone
  enqueued.
- play again: one process of each player, open side by side, and many play /
  stop pairs (ctrl+p / F4, ctrl+Return / ctrl+period), the players taking
  turns pair by pair in a new random order each round, every play key 0.3 s
  after the stop before it (its own or, mostly, the other player's) and
  0.4 s recorded; each player's first pair is not counted.

The first plays run session by session in a new random order in every round,
so that a change of the machine's load falls on every player alike. Each row
gives the median, the quartiles, the count and the presses that brought no
sound within 0.4 s; each comparison the ratio of the medians and their
difference, with 95 % bootstrap intervals (2000 draws, each side resampled).
With --baseline another build of the program runs in the same rounds, and
every PelmoPlayer row is compared with its row.

The recorder asks the null sink for blocks of --block-ms (default 2 ms): a
sound handed over waits for the next block, so the block is the noise of
each sample; gapless_bench.py keeps 10 ms. The floor row (a write into an
idle 5 ms pacat stream until it is heard) is what the measurement itself adds
and stands in every figure alike: it weighs on the ratios, and the
differences are free of it.

Runtime with the defaults (25 samples): about 5 minutes (310 s on an idle
machine), about 8.5 with --baseline (500 s).

Usage: first_sound_bench.py PROGRAM [--samples N] [--baseline OTHER_PROGRAM]
[--block-ms MS]. Needs DISPLAY.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gapless_bench import Audacious, Program, Recorder, chain_floor, make_tones, press  # noqa: E402
from playback_bench import Pulse  # noqa: E402

LISTEN = 0.4  # seconds recorded after a play key
PAUSE = 0.3  # seconds between a stop key and the play key after it
DRAWS = 2000


class Pelmo:
    """A build of the program with a list of files, entry 0 played."""

    play, stop = "ctrl+p", "F4"

    def __init__(self, name, binary, files):
        self.name, self.binary, self.files = name, binary, files

    def start(self, env):
        return Program(self.binary, self.files, env)


class Peer:
    """Audacious with one file enqueued."""

    play, stop = "ctrl+Return", "ctrl+period"

    def __init__(self, name, path):
        self.name, self.path = name, path

    def start(self, env):
        return Audacious(self.path, env)


def first_play(player, pulse, block_ms, spreads):
    """Seconds from the play key of a fresh process to its first sound (None
    for none within LISTEN), or "no window"."""
    rec = Recorder(pulse.env, block_ms)
    try:
        try:
            running = player.start(pulse.env)
        except RuntimeError:
            return "no window"
        try:
            time.sleep(1.0)  # a person presses a key a second after the window shows, at the soonest
            pressed = press(running.window, player.play)
            time.sleep(LISTEN)
        finally:
            running.close()
    finally:
        recording = rec.stop()
    spreads.append(recording.spread)
    return recording.first_sound_after(pressed, pressed + LISTEN)


def play_again(players, pulse, block_ms, samples, spreads):
    """All players open at once, then rounds of one play / stop pair each, in
    a new random order every round, every play PAUSE after the last stop:
    for each player, the seconds from each counted play key to the first
    sound."""
    running = []
    try:
        for player in players:
            running.append(player.start(pulse.env))
        time.sleep(1.0)
        rec = Recorder(pulse.env, block_ms)
        presses = {player.name: [] for player in players}
        try:
            for round_number in range(samples + 1):
                pairs = list(zip(players, running))
                random.shuffle(pairs)
                for player, process in pairs:
                    time.sleep(PAUSE)
                    pressed = press(process.window, player.play)
                    if round_number:  # the first play of the process is not a play again
                        presses[player.name].append(pressed)
                    time.sleep(LISTEN)
                    press(process.window, player.stop)
        finally:
            recording = rec.stop()
    finally:
        for process in running:
            process.close()
    spreads.append(recording.spread)
    return {name: [recording.first_sound_after(t, t + LISTEN) for t in times] for name, times in presses.items()}


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def bootstrap(ours, theirs, rng):
    """The ratio and the difference of the medians, each with a 95 % interval
    from DRAWS resamplings of both sides."""
    ratios, differences = [], []
    for _ in range(DRAWS):
        a = statistics.median(rng.choices(ours, k=len(ours)))
        b = statistics.median(rng.choices(theirs, k=len(theirs)))
        ratios.append(a / b if b else float("inf"))
        differences.append(a - b)
    ratios.sort()
    differences.sort()
    low, high = DRAWS * 25 // 1000, DRAWS * 975 // 1000 - 1
    a, b = statistics.median(ours), statistics.median(theirs)
    return (a / b if b else float("inf"), ratios[low], ratios[high]), (a - b, differences[low], differences[high])


def print_row(name, values):
    heard = [v * 1000 for v in values if isinstance(v, float)]
    silent = sum(v is None for v in values)
    failed = sum(v == "no window" for v in values)
    tail = f"n {len(heard):3d}  without sound {silent}" + (f"  no window {failed}" if failed else "")
    if not heard:
        print(f"  {name:44s} {'-':>7s} ms                       {tail}", flush=True)
        return
    q1, q3 = quartiles(heard)
    print(f"  {name:44s} {statistics.median(heard):7.2f} ms  quartiles {q1:6.2f} {q3:6.2f}  {tail}", flush=True)


def print_comparison(name, ours, theirs, rng):
    ours = [v * 1000 for v in ours if isinstance(v, float)]
    theirs = [v * 1000 for v in theirs if isinstance(v, float)]
    if not ours or not theirs:
        print(f"  {name:44s} -  (a side made no sound)", flush=True)
        return
    (r, r_low, r_high), (d, d_low, d_high) = bootstrap(ours, theirs, rng)
    print(f"  {name:44s} {r:5.3f}x [{r_low:5.3f}, {r_high:5.3f}]   difference {d:+6.2f} ms "
          f"[{d_low:+6.2f}, {d_high:+6.2f}]", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--samples", type=int, default=25, help="samples per player, kind and case")
    parser.add_argument("--baseline", help="another build of the program, measured in the same rounds")
    parser.add_argument("--block-ms", type=int, default=2, help="the null sink's block while nothing plays")
    args = parser.parse_args()
    have_peer = shutil.which("audacious") is not None
    started, load = time.monotonic(), os.getloadavg()[0]
    folder = tempfile.mkdtemp(prefix="pelmo-first-sound-")
    # Every round measures the same builds, even when one is rebuilt while
    # the bench runs.
    builds = {"PelmoPlayer": args.binary}
    if args.baseline:
        builds["baseline"] = args.baseline
    for name, path in builds.items():
        os.mkdir(os.path.join(folder, name))
        shutil.copy(path, os.path.join(folder, name, "PelmoPlayer"))
    pulse = Pulse()
    pulse.env.pop("PELMO_AUDIO_SINK", None)
    # Between recordings the null sink would go back to its 2 s blocks, and a
    # recorder would wait up to one of them for its first samples.
    keeper = subprocess.Popen(["parec", "--device=null.monitor", f"--latency-msec={args.block_ms}"],
                              env=pulse.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rng = random.Random(1)
    try:
        tones = dict(zip(("WAV", "MP3"), make_tones(folder)))
        first, again, floors, spreads = {}, {}, [], []
        players = {}
        for kind, files in tones.items():
            row = []
            for name in builds:
                binary = os.path.join(folder, name, "PelmoPlayer")
                row.append(Pelmo(f"{name}, 6 tones", binary, files))
                row.append(Pelmo(f"{name}, 1 tone", binary, files[:1]))
            if have_peer:
                row.append(Peer("Audacious, 1 tone enqueued", files[0]))
            players[kind] = row
        for round_number in range(args.samples):
            if round_number % 5 == 0:
                floors.append(chain_floor(pulse, args.block_ms))
            sessions = [(kind, player) for kind, row in players.items() for player in row]
            random.shuffle(sessions)
            for kind, player in sessions:
                first.setdefault((kind, player.name), []).append(first_play(player, pulse, args.block_ms, spreads))
        for kind, row in players.items():
            side_by_side = [p for p in row if isinstance(p, Peer) or p.name.endswith("6 tones")]
            for name, values in play_again(side_by_side, pulse, args.block_ms, args.samples, spreads).items():
                again[(kind, name)] = values

        print(f"{os.path.abspath(args.binary)}" + (f" against {os.path.abspath(args.baseline)}" if args.baseline
                                                   else "") +
              f", {args.samples} samples per row, null sink block {args.block_ms} ms, "
              f"{time.monotonic() - started:.0f} s, load average {load:.2f} at the start, "
              f"{os.getloadavg()[0]:.2f} at the end")
        floor = [v for v in floors if v is not None]
        print("Floor: write into an idle 5 ms pacat stream to heard: " +
              (f"median {statistics.median(floor) * 1000:.2f} ms of {len(floor)}" if floor else "no sound") +
              f"; 5-95 % spread of parec's delivery lag {max(spreads) * 1000:.2f} ms at most")
        peer = "Audacious, 1 tone enqueued"
        for kind in tones:
            print(f"== Key press to first sound, first play (fresh process), {kind}")
            for player in players[kind]:
                print_row(player.name, first[(kind, player.name)])

            def compare(name, a, b):
                if (kind, a) in first and (kind, b) in first:
                    print_comparison(name, first[(kind, a)], first[(kind, b)], rng)

            compare("PelmoPlayer 6 tones / Audacious", "PelmoPlayer, 6 tones", peer)
            compare("PelmoPlayer 1 tone / Audacious", "PelmoPlayer, 1 tone", peer)
            compare("PelmoPlayer 6 tones / 1 tone", "PelmoPlayer, 6 tones", "PelmoPlayer, 1 tone")
            if args.baseline:
                compare("baseline 6 tones / 1 tone", "baseline, 6 tones", "baseline, 1 tone")
                compare("PelmoPlayer / baseline, 6 tones", "PelmoPlayer, 6 tones", "baseline, 6 tones")
                compare("PelmoPlayer / baseline, 1 tone", "PelmoPlayer, 1 tone", "baseline, 1 tone")
            print(f"== Key press to first sound, play again after a stop (one process), {kind}")
            for (k, name), values in again.items():
                if k == kind:
                    print_row(name, values)
            if (kind, peer) in again:
                print_comparison("PelmoPlayer / Audacious", again[(kind, "PelmoPlayer, 6 tones")],
                                 again[(kind, peer)], rng)
            if args.baseline:
                print_comparison("PelmoPlayer / baseline", again[(kind, "PelmoPlayer, 6 tones")],
                                 again[(kind, "baseline, 6 tones")], rng)
        if not have_peer:
            print("audacious not found (Debian package audacious); its rows are left out")
    finally:
        keeper.terminate()
        keeper.wait()
        pulse.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
