#!/usr/bin/env python3
"""The real program as a process, each figure beside its floor, measured in
the same rounds:

- start to the mapped window (the MapNotify that bench/map_probe sees on the
  root window, on the same monotonic clock as the start), with an empty list,
  against a bare Qt window (bench/bare_window: QApplication, one widget,
  show) and, where it is installed, Audacious; the same with a 100,000-entry
  list against the empty start;
- the proportional set size (PSS, /proc/PID/smaps_rollup) and its private
  part (USS) as the window is mapped and one second later (GStreamer starts
  after the first frame), against the same programs;
- the quit (ctrl+q) with a 1,000,000-entry list until the process has ended,
  both state files written, synced and renamed, against `cp` of the same
  list file and `sync` of the copy; the quit with an empty list beside
  Audacious's (an empty list too);
- the CPU the idle window uses.

The programs run as on a desktop: a PulseAudio server (a null sink), a
session bus of their own, keys as XTEST input (as a keyboard's arrive; an
XSendEvent to a window may be dropped, and a dropped key would pass for a
slow one). Rounds are interleaved; medians are printed, the maxima in the
notes.

Usage: process_bench.py PROGRAM [--rounds N] [--baseline OTHER_PROGRAM] (the
start of another build in the same rounds). Needs DISPLAY; bare_window and
map_probe are taken from PROGRAM's build folder (bench/).
"""

import argparse
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from playback_bench import Pulse  # noqa: E402

ENV = {**os.environ, "LC_ALL": "C.UTF-8"}
TITLE = "PelmoPlayer Ver.1.01"
SETTINGS = (b"[SETTEI]\r\nRandom=0\r\nDirectory=\r\nPlayIndex=0\r\n\r\n"
            b"[FORM]\r\nHeight=405\r\nWidth=396\r\nTop=140\r\nLeft=193\r\n")


def report(name, value, unit, note=""):
    if value is None:
        print(f"{name:62s} {'-':>10s} {unit}   {note}", flush=True)
    else:
        print(f"{name:62s} {value:10.3f} {unit}   {note}", flush=True)


def median(values):
    values = sorted(v for v in values if v is not None)
    return values[len(values) // 2] if values else None


def memory_mb(pid):
    """PSS and the private part of it (USS): PSS shares each library's pages
    among every process that maps them, so it moves with what else runs on
    the machine; USS does not."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[1].isdigit():
                    fields[parts[0].rstrip(":")] = int(parts[1]) / 1024
    except OSError:
        return None, None
    return fields.get("Pss"), fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def xdo(*args, env):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, env=env).stdout.strip()


def press(window, keys, env):
    """Focus, then the keys as XTEST input; the time they had been sent
    (xdotool flushes them just before it ends)."""
    xdo("windowfocus", "--sync", window, env=env)
    subprocess.run(["xdotool", "key", "--delay", "0", keys], capture_output=True, env=env)
    return time.monotonic()


class MapProbe:
    """bench/map_probe: every top-level window mapped, with its moment."""

    def __init__(self, path, env):
        self.proc = subprocess.Popen([path], stdout=subprocess.PIPE, text=True, env=env)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("map_probe did not start")
        self.maps = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            window, ns = line.split()
            self.maps.put((window, int(ns) / 1e9))

    def drain(self):
        while not self.maps.empty():
            self.maps.get_nowait()

    def next_map(self, timeout=15):
        try:
            return self.maps.get(timeout=timeout)
        except queue.Empty:
            return None, None

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Desktop:
    """What a desktop session gives a player: a sound server and a session bus."""

    def __init__(self):
        self.pulse = Pulse()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, text=True, env=ENV)
        address = self.bus.stdout.readline().strip()
        self.env = {**self.pulse.env, "DBUS_SESSION_BUS_ADDRESS": address}
        self.env.pop("PELMO_AUDIO_SINK", None)

    def stop(self):
        self.bus.terminate()
        self.bus.wait()
        self.pulse.stop()


class Started:
    """A process started with its window awaited: the time to the mapping and
    its PSS then and one second later."""

    def __init__(self, probe, args, env, cwd=None, new_group=False):
        probe.drain()
        start = time.monotonic()
        self.proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=new_group)
        self.window, mapped = probe.next_map()
        if self.window is None:
            self.kill()
            raise RuntimeError(f"{args[0]} mapped no window")
        self.shown = mapped - start
        self.pid = self.proc.pid
        if new_group:
            # Through a bus launcher: the window's own process.
            self.pid = int(xdo("getwindowpid", self.window, env=env) or self.proc.pid)
        self.pss_mapped, self.uss_mapped = memory_mb(self.pid)
        time.sleep(1.0)
        self.pss_settled, self.uss_settled = memory_mb(self.pid)
        self.group = new_group

    def quit(self, keys, env):
        """The quit key until the process has ended."""
        sent = press(self.window, keys, env)
        try:
            if self.group:
                while os.path.exists(f"/proc/{self.pid}") and not open(f"/proc/{self.pid}/stat").read().split(
                        ")")[-1].split()[0] == "Z":
                    time.sleep(0.0005)
                    if time.monotonic() - sent > 20:
                        return None
            else:
                # A blocking wait: Popen.wait with a time-out polls at
                # doubling intervals, which would round every figure up.
                watchdog = threading.Timer(20, self.proc.kill)
                watchdog.start()
                self.proc.wait()
                watchdog.cancel()
        except OSError:
            return None
        return time.monotonic() - sent

    def kill(self):
        if self.group:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        else:
            self.proc.kill()
        self.proc.wait()


def program_folder(binary, entries):
    folder = tempfile.mkdtemp(prefix="pelmo-process-bench-")
    shutil.copy(binary, folder)
    with open(os.path.join(folder, "PelmoPlayer.ini"), "wb") as f:
        f.write(SETTINGS)
    if entries:
        with open(os.path.join(folder, "PelmoPlayer.pml"), "wb") as f:
            for start in range(0, entries, 100000):
                f.write(b"".join(b"[F]/home/user/Music/Artist %d/Album/track %d.mp3\r\n" % (i // 12, i)
                                 for i in range(start, min(entries, start + 100000))))
    return folder


def pelmo(probe, desktop, binary, entries):
    folder = program_folder(binary, entries)
    run = Started(probe, [os.path.join(folder, "PelmoPlayer")], {**desktop.env, "XDG_RUNTIME_DIR": folder},
                  cwd=folder)
    return run, folder


def pelmo_quit(probe, desktop, binary, entries):
    """Start with `entries`, let it settle, quit; the time and whether both
    files were left whole (the list byte for byte as it was read)."""
    run, folder = pelmo(probe, desktop, binary, entries)
    list_path = os.path.join(folder, "PelmoPlayer.pml")
    before = open(list_path, "rb").read() if entries else b""
    time.sleep(1.0)
    took = run.quit("ctrl+q", desktop.env)
    if took is None:
        run.kill()
    whole = (open(list_path, "rb").read() if entries else b"") == before
    settings = open(os.path.join(folder, "PelmoPlayer.ini"), "rb").read()
    whole = whole and settings.startswith(b"[SETTEI]") and b"Left=" in settings
    leftovers = [n for n in os.listdir(folder) if n.startswith(".")]
    shutil.rmtree(folder, ignore_errors=True)
    return run, took, whole and not leftovers


def copy_floor(binary, entries):
    """`cp` of the list file the quit writes, then `sync` of the copy."""
    folder = program_folder(binary, entries)
    source = os.path.join(folder, "PelmoPlayer.pml")
    copy = os.path.join(folder, "copy.pml")
    subprocess.run(["sync", source])
    start = time.monotonic()
    subprocess.run(["cp", source, copy], check=True)
    subprocess.run(["sync", copy], check=True)
    took = time.monotonic() - start
    size = os.path.getsize(copy)
    shutil.rmtree(folder, ignore_errors=True)
    return took, size


def audacious(probe, desktop):
    home = tempfile.mkdtemp(prefix="pelmo-process-bench-audacious-")
    env = {**desktop.env, "HOME": home, "XDG_CONFIG_HOME": f"{home}/config", "XDG_DATA_HOME": f"{home}/data",
           "XDG_CACHE_HOME": f"{home}/cache", "XDG_RUNTIME_DIR": home}
    # Its own bus, or its second start would go to the first.
    run = Started(probe, ["dbus-run-session", "--", "audacious", "--gtk"], env, new_group=True)
    return run, home


def idle_cpu(probe, desktop, binary):
    run, folder = pelmo(probe, desktop, binary, 0)
    time.sleep(1)
    before, t0 = cpu_seconds(run.pid), time.monotonic()
    time.sleep(10)
    used = (cpu_seconds(run.pid) - before) / (time.monotonic() - t0) * 100
    run.kill()
    shutil.rmtree(folder, ignore_errors=True)
    return used


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--entries", type=int, default=1000000, help="the list of the quit")
    parser.add_argument("--baseline", help="another build of the program whose start is measured in the same "
                                           "rounds (before and after a change)")
    args = parser.parse_args()
    tools = os.path.join(os.path.dirname(os.path.abspath(args.binary)), "bench")
    bare_binary = os.path.join(tools, "bare_window")
    have_audacious = shutil.which("audacious") is not None
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="pelmo-process-bench-")
    # Every round measures the same build, even when it is rebuilt meanwhile.
    binary = os.path.join(work, "PelmoPlayer")
    shutil.copy(args.binary, binary)
    baseline = None
    if args.baseline:
        os.mkdir(os.path.join(work, "baseline"))
        baseline = os.path.join(work, "baseline", "PelmoPlayer")
        shutil.copy(args.baseline, baseline)
    built = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.stat(args.binary).st_mtime))
    desktop = Desktop()
    probe = MapProbe(os.path.join(tools, "map_probe"), desktop.env)
    figures = {}

    def keep(name, value):
        figures.setdefault(name, []).append(value)

    try:
        def baseline_start():
            run, folder = pelmo(probe, desktop, baseline, 0)
            keep("baseline start", run.shown)
            run.kill()
            shutil.rmtree(folder, ignore_errors=True)

        for round_number in range(args.rounds):
            # The two builds take turns at coming first after the last
            # round's large writes.
            if baseline and round_number % 2:
                baseline_start()
            run, folder = pelmo(probe, desktop, binary, 0)
            keep("start", run.shown)
            keep("pss mapped", run.pss_mapped)
            keep("pss settled", run.pss_settled)
            keep("uss mapped", run.uss_mapped)
            keep("uss settled", run.uss_settled)
            keep("quit empty", run.quit("ctrl+q", desktop.env))
            run.kill()
            shutil.rmtree(folder, ignore_errors=True)

            if baseline and not round_number % 2:
                baseline_start()

            bare = Started(probe, [bare_binary], desktop.env)
            keep("bare start", bare.shown)
            keep("bare pss mapped", bare.pss_mapped)
            keep("bare pss settled", bare.pss_settled)
            keep("bare uss mapped", bare.uss_mapped)
            keep("bare uss settled", bare.uss_settled)
            bare.kill()

            if have_audacious:
                peer, home = audacious(probe, desktop)
                keep("peer start", peer.shown)
                keep("peer pss mapped", peer.pss_mapped)
                keep("peer pss settled", peer.pss_settled)
                keep("peer uss mapped", peer.uss_mapped)
                keep("peer uss settled", peer.uss_settled)
                keep("peer quit empty", peer.quit("ctrl+q", desktop.env))
                peer.kill()
                shutil.rmtree(home, ignore_errors=True)

            run, folder = pelmo(probe, desktop, binary, 100000)
            keep("start 100k", run.shown)
            run.kill()
            shutil.rmtree(folder, ignore_errors=True)

            run, took, whole = pelmo_quit(probe, desktop, binary, args.entries)
            keep("quit big", took)
            keep("quit big whole", whole)
            took, size = copy_floor(binary, args.entries)
            keep("copy floor", took)
            keep("copy size", size)
        figures["idle"] = [idle_cpu(probe, desktop, binary)]
    finally:
        probe.stop()
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"{os.path.abspath(args.binary)} (built {built}), {args.rounds} interleaved rounds, "
          f"{time.monotonic() - started:.0f} s, load average {os.getloadavg()[0]:.2f}; "
          "values are medians over rounds, notes give the maxima")
    m = {name: median(values) for name, values in figures.items()}
    top = {name: max((v for v in values if v is not None), default=None) for name, values in figures.items()}

    def ms(name):
        return None if m[name] is None else m[name] * 1000

    def note(name, unit_scale=1000, extra=""):
        return f"(max {top[name] * unit_scale:.1f}{extra})" if top[name] is not None else "(none)"

    def ratio(name, ours, theirs, aim):
        value = ours / theirs if ours is not None and theirs else None
        report(name, value, "x", f"(of the medians; aim {aim})" if aim else "(of the medians)")

    report("PelmoPlayer start to mapped window, empty list", ms("start"), "ms", note("start"))
    report("Bare Qt window start to mapped window", ms("bare start"), "ms", note("bare start"))
    ratio("PelmoPlayer / bare Qt window, start", m["start"], m["bare start"], "<= 1.3x")
    if baseline:
        report(f"Baseline {os.path.abspath(args.baseline)} start", ms("baseline start"), "ms",
               note("baseline start"))
        ratio("Baseline / bare Qt window, start", m["baseline start"], m["bare start"], "")
        ratio("PelmoPlayer / baseline, start", m["start"], m["baseline start"], "")
    if have_audacious:
        report("Audacious (--gtk) start to mapped window", ms("peer start"), "ms", note("peer start"))
        ratio("PelmoPlayer / Audacious, start", m["start"], m["peer start"], "")
    for when, key in (("as the window is mapped", "mapped"), ("1 s after the mapping", "settled")):
        for kind, aim in (("PSS", "<= 2x"), ("USS", "")):
            k = f"{kind.lower()} {key}"
            report(f"PelmoPlayer {kind} {when}", m[k], "MB", note(k, 1))
            report(f"Bare Qt window {kind} {when}", m["bare " + k], "MB", note("bare " + k, 1))
            ratio(f"PelmoPlayer / bare Qt window, {kind} {when}", m[k], m["bare " + k], aim)
            if have_audacious:
                report(f"Audacious {kind} {when}", m["peer " + k], "MB", note("peer " + k, 1))
                ratio(f"PelmoPlayer / Audacious, {kind} {when}", m[k], m["peer " + k], "")
    report("PelmoPlayer start to mapped window, 100,000 entries", ms("start 100k"), "ms", note("start 100k"))
    ratio("PelmoPlayer 100,000 entries / empty list, start", m["start 100k"], m["start"], "")
    entries = f"{args.entries:,}"
    whole = all(figures["quit big whole"])
    report(f"PelmoPlayer quit until ended, {entries} entries", ms("quit big"), "ms",
           note("quit big", extra="; both files whole" if whole else "; A FILE WAS NOT LEFT WHOLE"))
    report(f"Floor: cp + sync of the same {m['copy size'] / 1e6:.1f} MB", ms("copy floor"), "ms", note("copy floor"))
    ratio(f"PelmoPlayer quit / cp + sync, {entries} entries", m["quit big"], m["copy floor"], "<= 1.5x")
    report("PelmoPlayer quit until ended, empty list", ms("quit empty"), "ms", note("quit empty"))
    if have_audacious:
        report("Audacious quit until ended, empty list", ms("peer quit empty"), "ms", note("peer quit empty"))
        ratio("PelmoPlayer / Audacious, quit, empty list", m["quit empty"], m["peer quit empty"], "")
    else:
        print("audacious not found (Debian package audacious); its lines are left out")
    report("Idle CPU of the window (ticks only)", m["idle"], "% of a core", "(aim under 0.2 %)")


if __name__ == "__main__":
    sys.exit(main())
