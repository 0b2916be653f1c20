#!/usr/bin/env python3
"""End-to-end tests: the real PelmoPlayer binary under Xvfb, driven with
xdotool, each run in a throw-away program folder (a copy of the executable),
checked by the state files it writes, by what reaches the sound output and
by what a D-Bus client sees. Time-outs here only end a hung run: each is ten
times and more what a busy machine needs, and no test judges speed (the
benchmarks under bench/ do)."""

import atexit
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

BINARY = None
DISPLAY = None
OUT_DIR = None
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def cost(seconds):
    """About how long a case takes alone: the longest start first."""
    def mark(test):
        test.cost = seconds
        return test
    return mark


def shares(resource):
    """A case that uses something outside its own folders (the fixed
    fall-back folder in /tmp): no two such cases run at once."""
    def mark(test):
        test.shares = resource
        return test
    return mark


def start_xvfb():
    """An Xvfb of this run's own: Xvfb takes the first free display and
    names it (several runs start side by side)."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-ac", "-noreset",
                             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as named:
        number = named.readline().strip()
    if not number:
        proc.kill()
        raise RuntimeError("no display for Xvfb")
    return proc, f":{number}"


def xdo(*args, check=True):
    return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": DISPLAY},
                          capture_output=True, text=True, check=check, timeout=60).stdout.strip()


def search_windows(*criteria, timeout=60.0):
    """The ids of the visible windows that xdotool's search `criteria` match.
    A window that goes away in the middle of a search (a popup closing) ends
    it with an X error and nothing listed: the search is then made again."""
    end = time.time() + timeout
    while True:
        run = subprocess.run(["xdotool", "search", "--onlyvisible", *criteria], env={**os.environ, "DISPLAY": DISPLAY},
                             capture_output=True, text=True, timeout=60)
        if "X Error" not in run.stderr:
            return run.stdout.split()
        if time.time() > end:
            raise RuntimeError(f"xdotool search {' '.join(criteria)}: {run.stderr.strip()}")
        time.sleep(0.01)


# Running the program as another user (setpriv) needs root.
needs_root = unittest.skipUnless(os.geteuid() == 0, "runs the program as user 65534 through setpriv, which needs root")


def wait_until(done, timeout=60.0, step=0.05):
    """done()'s last value, polled until it is true or the time is up."""
    end = time.time() + timeout
    while True:
        value = done()
        if value or time.time() > end:
            return value
        time.sleep(step)


def find_window(name, timeout=60.0):
    """The id of the window whose caption is exactly `name`."""
    end = time.time() + timeout
    while time.time() < end:
        found = visible_windows(name)
        if found:
            return found[-1]
        time.sleep(0.1)
    return None


def eventually(read, expected, timeout=20.0):
    """What read() gives once it gives `expected`, or its last answer when
    the time runs out (for the caller's assertion to show)."""
    end = time.time() + timeout
    value = read()
    while value != expected and time.time() < end:
        time.sleep(0.05)
        value = read()
    return value


CRLF = "\r\n"


def tone(path, seconds, hertz=440):
    """A WAVE file of a tone."""
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", path, "synth", str(seconds), "sine", str(hertz)], check=True)


class Shot:
    """The pixels of a window as the X server holds them: what a user sees."""

    def __init__(self, window):
        data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                              env={**os.environ, "DISPLAY": DISPLAY}, capture_output=True, check=True, timeout=60).stdout
        magic, size, maxval, self.pixels = data.split(b"\n", 3)
        assert (magic, maxval) == (b"P6", b"255"), (magic, maxval)
        self.width, self.height = map(int, size.split())

    def __eq__(self, other):
        return (self.width, self.height, self.pixels) == (other.width, other.height, other.pixels)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def dark(self, left, top, right, bottom):
        """How many pixels of the rectangle are dark enough to be text or a tick."""
        return sum(1 for y in range(top, bottom) for x in range(left, right) if sum(self.pixel(x, y)) < 250)

    def colours(self, left, top, right, bottom):
        return {self.pixel(x, y) for y in range(top, bottom) for x in range(left, right)}


def contrast(a, b):
    """The contrast ratio of two colours (r, g, b), 1 to 21."""
    def luminance(c):
        def channel(v):
            v /= 255
            return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2])
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def settled_shot(window):
    """A shot once two in a row agree: the window has painted what it has to."""
    last = Shot(window)
    for _ in range(300):
        time.sleep(0.2)
        shot = Shot(window)
        if shot == last:
            return shot
        last = shot
    return last


# The designed client area, and where its parts are, in pixels from its top
# left corner (below the menu bar) with the window's fonts.
CLIENT = (386, 357)
LIST_ROW_TOP, LIST_ROW_HEIGHT = 211, 12
TICK_COLUMN, TEXT_COLUMN = (4, 22), (24, 200)


def menu_bar_height(shot):
    return shot.height - CLIENT[1]


def list_row(shot, row):
    """The tick column's and the text column's rectangles of a list row, in window pixels."""
    top = menu_bar_height(shot) + LIST_ROW_TOP + row * LIST_ROW_HEIGHT
    return (TICK_COLUMN[0], top, TICK_COLUMN[1], top + LIST_ROW_HEIGHT), \
        (TEXT_COLUMN[0], top, TEXT_COLUMN[1], top + LIST_ROW_HEIGHT)


def zero_crossings_per_second(samples, rate):
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    return crossings * rate / max(len(samples), 1)


def settings_text(random="0", directory="", play_index="-1", height=405, width=396, top=140, left=193):
    lines = ["[SETTEI]", f"Random={random}", f"Directory={directory}", f"PlayIndex={play_index}", "",
             "[FORM]", f"Height={height}", f"Width={width}", f"Top={top}", f"Left={left}", ""]
    return CRLF.join(lines) + CRLF


def start_session_bus():
    """A D-Bus session bus of the test's own: its process, and the
    environment that names it. What the bus starts (the accessibility bus)
    keeps its sockets in folders of the bus's own, apart from the buses of
    cases that run beside it."""
    private = tempfile.mkdtemp(prefix="pelmo-bus-")
    atexit.register(shutil.rmtree, private, ignore_errors=True)
    folders = {"XDG_RUNTIME_DIR": private, "XDG_CACHE_HOME": os.path.join(private, "cache")}
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           env={**os.environ, **folders}, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True)
    return bus, {**os.environ, "DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip()}


def mpris_call(env, method):
    """Calls an MPRIS method of the player on the bus that `env` names."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.PelmoPlayer",
                           "--object-path", "/org/mpris/MediaPlayer2", "--method", method],
                          env=env, capture_output=True, text=True, timeout=20)


def hand_over_name(state_folder):
    """The name of the lock and socket of the player that holds `state_folder`."""
    digest = 14695981039346656037
    for byte in state_folder.encode():
        digest = ((digest ^ byte) * 1099511628211) % (1 << 64)
    return f"PelmoPlayer-{digest:016x}"


def mpris_invoke(env, method, *args):
    """Calls an MPRIS method (or a property method) with arguments given as
    GVariant texts; gives gdbus's run."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.PelmoPlayer",
                           "--object-path", "/org/mpris/MediaPlayer2", "--method", method, *args],
                          env=env, capture_output=True, text=True, timeout=20)


def mpris_property(env, name):
    """A property of the player interface as gdbus prints it ("(<true>,)")."""
    return mpris_invoke(env, "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player", name).stdout.strip()


class BusMonitor:
    """What the player sends on the bus, line by line, as it comes."""

    def __init__(self, env):
        self.lines = []
        self.proc = subprocess.Popen(["gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.PelmoPlayer"],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def seeked(self):
        """The positions of the Seeked signals so far, in microseconds."""
        found = []
        for line in list(self.lines):
            if ".Seeked (" in line:
                found.append(int(line.split(".Seeked (")[1].split(",")[0].replace("int64", "").strip()))
        return found

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.reader.join(timeout=10)
        self.proc.stdout.close()


def visible_windows(name):
    """The ids of the visible windows whose caption is exactly `name`."""
    return search_windows("--name", f"^{name}$")


def windows_of(pid):
    """The ids of the visible windows of process `pid` (a menu that is open is one)."""
    return search_windows("--pid", str(pid))


class Program:
    """A copy of the executable in a folder of its own, run by root or, with
    `user` ("nobody" or a uid), by that user."""

    def __init__(self, user=None):
        self.folder = tempfile.mkdtemp(prefix="pelmo-e2e-")
        os.chmod(self.folder, 0o777)
        self.exe = os.path.join(self.folder, "PelmoPlayer")
        shutil.copy(BINARY, self.exe)
        self.user = user
        self.uid = 65534 if user == "nobody" else user
        # The user's runtime folder, as a desktop session gives it: theirs alone.
        self.runtime = tempfile.mkdtemp(prefix="pelmo-run-")
        if user:
            os.chown(self.runtime, self.uid, self.uid)
        self.proc = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def text(self, name):
        """The file's text; None while there is no such file."""
        try:
            return self.read(name).decode()
        except FileNotFoundError:
            return None

    def queue(self, *songs):
        """A list of unplayed songs, the first of them the current entry."""
        self.write("PelmoPlayer.ini", settings_text(play_index="0"))
        self.write("PelmoPlayer.pml", "".join(f"[F]{song}\r\n" for song in songs))

    def start(self, env=None, args=(), caption="PelmoPlayer Ver.1.01"):
        env = {**os.environ, "DISPLAY": DISPLAY, "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
               "PELMO_AUDIO_SINK": "fakesink sync=true", **(env or {})}
        env = {k: v for k, v in env.items() if v is not None}
        cmd = self.command(*args)
        if self.proc:
            self.log.close()
        self.log = open(os.path.join(self.folder, "stderr.log"), "ab")
        self.proc = subprocess.Popen(cmd, env=env, cwd=self.folder, stdout=subprocess.DEVNULL, stderr=self.log)
        self.window = find_window(caption) if caption else None
        if caption and self.window is None:
            sys.stderr.write(f"no window; exit code {self.proc.poll()}; stderr:\n")
            with open(os.path.join(self.folder, "stderr.log"), errors="replace") as log:
                sys.stderr.write(log.read())
        return self.window

    def command(self, *args):
        """The program with `args`, as the program's user."""
        cmd = [self.exe, *args]
        if self.user:
            cmd = ["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups", *cmd]
        return cmd

    def run_again(self, *args, env=None, timeout=60):
        """Starts the program once more and waits for it: its exit code (None
        when it was still running at the time-out, and was killed) and its
        standard error."""
        env = {**os.environ, "DISPLAY": DISPLAY, "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
               "PELMO_AUDIO_SINK": "fakesink sync=true", **(env or {})}
        env = {k: v for k, v in env.items() if v is not None}
        proc = subprocess.Popen(self.command(*args), env=env, cwd=self.folder, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        try:
            err = proc.communicate(timeout=timeout)[1]
            return proc.returncode, err.decode(errors="replace")
        except subprocess.TimeoutExpired:
            proc.kill()
            return None, proc.communicate()[1].decode(errors="replace")

    def key(self, keys, window=None):
        w = window or self.window or find_window("PelmoPlayer Ver.1.01")
        xdo("windowfocus", "--sync", w)
        xdo("key", *keys.split())

    def menu_item(self, menu_keys, item_key):
        """Opens a menu with its keys and, once it shows, chooses the item
        with its key (sent to the menu: focusing the window would close it).
        The window stands alone first: the popup of a dialog that has just
        closed (its file name completer) goes a moment after the dialog, and
        while it shows it takes the keys."""
        window = self.window or find_window("PelmoPlayer Ver.1.01")
        if not wait_until(lambda: windows_of(self.proc.pid) == [window], timeout=20):
            raise AssertionError(f"more than the window is shown: {windows_of(self.proc.pid)}")
        self.key(menu_keys, window)
        menus = wait_until(lambda: [w for w in windows_of(self.proc.pid) if w != window], timeout=20)
        if not menus:
            raise AssertionError(f"the menu of {menu_keys} did not show")
        xdo("key", item_key)
        if not wait_until(lambda: not set(menus) & set(windows_of(self.proc.pid)), timeout=20):
            raise AssertionError(f"the menu of {menu_keys} did not close after {item_key}")

    def wait(self, timeout=60):
        return self.proc.wait(timeout=timeout)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc:
            self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


class Listener:
    """A local socket of another user (the test's, root) at `path`: what
    reaches it, answered as the player answers."""

    def __init__(self, path):
        self.path = path
        self.received = b""
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        os.chmod(path, 0o777)
        self.sock.listen(8)
        self.sock.settimeout(0.1)
        self.stopped = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopped:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            with conn:
                conn.settimeout(10)
                try:
                    while True:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        self.received += chunk
                        if self.received.endswith(b"\0\0") or self.received == b"\0":
                            conn.sendall(b"OK\n")
                            break
                except OSError:
                    pass

    def close(self):
        self.stopped = True
        self.thread.join()
        self.sock.close()
        if os.path.exists(self.path):
            os.unlink(self.path)


def processes_with(mark):
    """The processes whose environment holds PELMO_E2E_MARK=`mark`: the
    program's and whatever it started, also after they left it."""
    needle = f"PELMO_E2E_MARK={mark}".encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    with open(f"/proc/{pid}/comm") as c:
                        found.append((int(pid), c.read().strip()))
        except OSError:
            pass
    return found


class PulseServer:
    """A PulseAudio server of its own with a null sink: a real sound output
    that plays nowhere, for as long as the test needs it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pelmo-pulse-")
        self.socket = os.path.join(self.folder, "native")
        self.env = {"PULSE_SERVER": f"unix:{self.socket}", "PELMO_AUDIO_SINK": None}
        self.start()

    def start(self):
        """Starts the server, again on the same socket after a kill."""
        env = {**os.environ, "HOME": self.folder, "PULSE_RUNTIME_PATH": self.folder}
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "--load=module-null-sink sink_name=null", "--load=module-always-sink"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if self.pactl("info", check=False).returncode == 0:
                return
            time.sleep(0.05)
        raise RuntimeError("no PulseAudio server")

    def pactl(self, *args, check=True):
        return subprocess.run(["pactl", *args], env={**os.environ, "PULSE_SERVER": f"unix:{self.socket}"},
                              capture_output=True, text=True, check=check, timeout=10)

    def kill(self):
        """Ends the server as a crash or `kill -9` does."""
        self.proc.kill()
        self.proc.wait()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.program = Program()

    def tearDown(self):
        self.program.close()

    def test_first_start_and_quit_write_both_files(self):
        p = self.program
        self.assertIsNotNone(p.start(), "the window is found by its caption")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        text = p.read("PelmoPlayer.ini").decode()
        lines = text.split(CRLF)
        self.assertEqual(lines[:5], ["[SETTEI]", "Random=0", "Directory=", "PlayIndex=-1", ""])
        self.assertEqual(lines[5], "[FORM]")
        self.assertEqual([l.split("=")[0] for l in lines[6:10]], ["Height", "Width", "Top", "Left"])
        self.assertEqual(lines[10:], ["", ""], "11 lines, each with CR LF")
        self.assertEqual(lines[8:10], ["Top=140", "Left=193"])
        self.assertEqual(p.read("PelmoPlayer.pml"), b"")

    def test_restores_and_writes_back_unchanged(self):
        p = self.program
        ini = settings_text(random="1", directory="/music", play_index="1", height=420, width=500, top=60, left=70)
        pml = "[T]/music/a.mp3\r\n[F]/music/b.wav\r\n[T]/music/c.mid\r\n"
        p.write("PelmoPlayer.ini", ini)
        p.write("PelmoPlayer.pml", pml)
        w = p.start()
        self.assertIsNotNone(w)
        geometry = xdo("getwindowgeometry", w)
        self.assertIn("Position: 70,60", geometry)
        self.assertIn("Geometry: 500x420", geometry)
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.ini").decode(), ini)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), pml)

    def test_index_beyond_the_list_is_kept(self):
        p = self.program
        p.write("PelmoPlayer.ini", settings_text(play_index="7"))
        p.write("PelmoPlayer.pml", "[F]/a.mp3\r\n")
        p.start()
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertIn("PlayIndex=7\r\n", p.read("PelmoPlayer.ini").decode())

    def test_sigterm_writes_both_files(self):
        p = self.program
        p.write("PelmoPlayer.pml", "[T]/x.mp3\r\n")
        p.start()
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        self.assertTrue(p.read("PelmoPlayer.ini").startswith(b"[SETTEI]\r\nRandom=0\r\n"))
        self.assertEqual(p.read("PelmoPlayer.pml"), b"[T]/x.mp3\r\n")

    def test_a_long_list_is_written_whole_at_the_end_and_the_folder_is_left_free(self):
        """The program ends without taking apart what the kernel frees anyway,
        but only after both files are on disk: the close and the end of the
        session leave every byte, no temporary file and no lock behind."""
        ini = settings_text(random="1", directory="/music", play_index="1", height=420, width=500, top=60, left=70)
        pml = b"".join(b"[%s]/music/artist %d/track %d.mp3\r\n" % (b"T" if i % 3 == 0 else b"F", i // 10, i)
                       for i in range(300000))
        for how in ("ctrl+q", "SIGTERM"):
            with self.subTest(how):
                p = Program()
                try:
                    p.write("PelmoPlayer.ini", ini)
                    p.write("PelmoPlayer.pml", pml)
                    before = {name: os.stat(p.path(name)).st_ino for name in ("PelmoPlayer.ini", "PelmoPlayer.pml")}
                    self.assertIsNotNone(p.start())
                    if how == "ctrl+q":
                        p.key("ctrl+q")
                    else:
                        p.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(p.wait(), 0)
                    self.assertEqual(p.read("PelmoPlayer.ini").decode(), ini)
                    self.assertTrue(p.read("PelmoPlayer.pml") == pml, "the list, byte for byte")
                    for name, inode in before.items():
                        self.assertNotEqual(os.stat(p.path(name)).st_ino, inode, f"{name} was written at the end")
                    self.assertEqual(sorted(os.listdir(p.folder)),
                                     ["PelmoPlayer", "PelmoPlayer.ini", "PelmoPlayer.pml", "stderr.log"],
                                     "no temporary file and no lock file are left")
                    self.assertEqual([n for n in os.listdir(p.runtime) if n.startswith("PelmoPlayer")], [],
                                     "the hand-over socket and its lock are gone")
                finally:
                    p.close()

    @needs_root
    def test_read_only_settings_keep_the_window_open(self):
        p = Program(user="nobody")
        try:
            p.write("PelmoPlayer.ini", settings_text())
            os.chmod(p.path("PelmoPlayer.ini"), 0o444)
            os.chmod(p.folder, 0o777)
            w = p.start()
            self.assertIsNotNone(w)
            p.key("ctrl+q")
            box = find_window("PelmoPlayer")
            self.assertIsNotNone(box, "the error box")
            self.assertIsNone(p.proc.poll(), "the program still runs")
            self.assertIsNotNone(find_window("PelmoPlayer"), "caption reset by Quit")
            self.assertFalse(os.path.exists(p.path("PelmoPlayer.pml")), "the playlist is not written")
        finally:
            p.close()

    @needs_root
    def test_unreadable_settings_at_start_show_the_error_box_and_the_window(self):
        p = Program(user="nobody")
        try:
            p.write("PelmoPlayer.ini", settings_text(random="1"))
            os.chmod(p.path("PelmoPlayer.ini"), 0o600)
            p.write("PelmoPlayer.pml", "[T]/a.mp3\r\n")
            # The box comes first, the window only after it.
            p.start(caption=None)
            box = find_window("PelmoPlayer")
            self.assertIsNotNone(box, "the error box")
            p.key("Return", window=box)
            self.assertIsNotNone(find_window("PelmoPlayer Ver.1.01"), "the main window is shown all the same")
            self.assertIsNone(p.proc.poll())
        finally:
            p.close()

    @needs_root
    def test_a_list_unreadable_at_start_keeps_the_window_open_at_quit_and_is_kept(self):
        p = Program(user="nobody")
        try:
            stored = b"[T]/music/a.mp3\r\n[F]/music/b.mp3\r\n"
            p.write("PelmoPlayer.pml", stored)
            os.chown(p.path("PelmoPlayer.pml"), 65534, 65534)
            os.chmod(p.path("PelmoPlayer.pml"), 0o200)
            p.start(caption=None)
            box = find_window("PelmoPlayer")
            self.assertIsNotNone(box, "the start's error box")
            p.key("Return", window=box)
            main = find_window("PelmoPlayer Ver.1.01")
            self.assertIsNotNone(main)
            # Quit resets the caption to the box's own: the box is the other
            # one. A key the window took before it was ready is given again;
            # while the box is up the window takes none.
            for _ in range(3):
                p.key("ctrl+q", window=main)
                boxes = wait_until(lambda: [w for w in visible_windows("PelmoPlayer") if w != main], timeout=20)
                if boxes or p.proc.poll() is not None:
                    break
            self.assertTrue(boxes, "the close's error box")
            self.assertIsNone(p.proc.poll(), "the window stays open")
            self.assertIn(main, visible_windows("PelmoPlayer"))
            p.key("Return", window=boxes[0])
            self.assertTrue(wait_until(lambda: visible_windows("PelmoPlayer") == [main]))
            os.chmod(p.path("PelmoPlayer.pml"), 0o600)
            self.assertEqual(p.read("PelmoPlayer.pml"), stored)
            # Mended: the close goes through; the session changed nothing
            # of the list, so the stored one is kept as it is.
            p.key("ctrl+q", window=main)
            self.assertEqual(p.wait(), 0)
            self.assertEqual(p.read("PelmoPlayer.pml"), stored)
            self.assertTrue(p.read("PelmoPlayer.ini").startswith(b"[SETTEI]\r\n"))
        finally:
            p.close()

    def test_a_track_plays_through_the_real_media_layer(self):
        p = self.program
        song = p.path("song.wav")
        tone(song, 1)
        p.queue(song)
        p.start()
        p.key("ctrl+p")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {song}"), "the caption names the track")
        # The track plays to its end, and past it.
        time.sleep(1.5)
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{song}\r\n")
        self.assertIn("PlayIndex=0\r\n", p.read("PelmoPlayer.ini").decode())

    def test_extreme_stored_numbers_give_a_window_on_the_screen(self):
        p = self.program
        for big in (2147483647, -2147483648):
            with self.subTest(big=big):
                p.write("PelmoPlayer.ini", settings_text(height=big, width=big, top=big, left=big))
                self.assertIsNotNone(p.start())
                p.key("ctrl+q")
                self.assertEqual(p.wait(), 0)
                numbers = dict(line.split("=") for line in form_section(p).split("\r\n")[1:5])
                height, width, top, left = (int(numbers[k]) for k in ("Height", "Width", "Top", "Left"))
                self.assertTrue(0 <= left and left + width <= 1024 and 0 <= top and top + height <= 768, numbers)

    def test_relative_entries_of_an_opened_list_are_the_files_beside_it(self):
        # The program runs in its own folder; the list and its song lie elsewhere.
        p = self.program
        os.mkdir(p.path("lists"))
        tone(p.path("lists/a.wav"), 1)
        p.write("lists/l.pml", "[F]a.wav\r\n[F]gone.wav\r\n")
        p.start()
        p.key("ctrl+l")
        dialog = find_window("リストを開く")
        self.assertIsNotNone(dialog)
        xdo("windowfocus", "--sync", dialog)
        xdo("type", "--delay", "20", p.path("lists/l.pml"))
        xdo("key", "Return")
        self.assertTrue(wait_until(lambda: not visible_windows("リストを開く")), "the dialog closes")
        # リスト › 存在しないｱｲﾃﾑ削除, then the next track.
        p.menu_item("alt+i", "x")
        p.key("ctrl+n")
        self.assertIsNotNone(find_window("PelmoPlayer ... a.wav"), "the entry beside the list plays")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), "[T]a.wav\r\n")

    def test_a_track_plays_to_a_pulseaudio_sink_and_names_itself(self):
        p = self.program
        song = p.path("song.wav")
        tone(song, 3)
        p.queue(song)
        pulse = PulseServer()
        try:
            p.start(env=pulse.env)
            p.key("ctrl+p")
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {song}"))

            def sink_inputs():
                out = pulse.pactl("list", "sink-inputs").stdout
                return out if "media.role" in out else ""

            inputs = wait_until(sink_inputs)
            self.assertIn('application.name = "PelmoPlayer"', inputs)
            self.assertIn('media.role = "music"', inputs)
            p.key("ctrl+q")
            self.assertEqual(p.wait(), 0)
        finally:
            pulse.stop()
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{song}\r\n")

    @cost(3)
    def test_a_sound_server_that_goes_away_is_told_once_and_play_plays_again(self):
        p = self.program
        song = p.path("song.wav")
        tone(song, 60)
        p.queue(song)
        pulse = PulseServer()

        def playing():
            return "PelmoPlayer" in pulse.pactl("list", "sink-inputs", check=False).stdout

        try:
            p.start(env={**pulse.env, "ALSA_CONFIG_PATH": "/nonexistent"})
            p.key("ctrl+p")
            self.assertTrue(wait_until(playing))
            pulse.kill()
            box = find_window("PelmoPlayer")
            self.assertIsNotNone(box, "the error box")
            # Time for a second box, which must not come.
            time.sleep(1.5)
            self.assertEqual(len(visible_windows("PelmoPlayer")), 1, "one box")
            p.key("Return", window=box)
            self.assertTrue(wait_until(lambda: box not in visible_windows("PelmoPlayer")), "the box closes")
            self.assertIsNone(find_window("PelmoPlayer", timeout=2), "told once")
            self.assertIsNone(p.proc.poll())
            pulse.start()
            p.key("ctrl+p")
            self.assertTrue(wait_until(playing), "plays again, on the server that came back")
            p.key("ctrl+q")
            self.assertEqual(p.wait(), 0)
        finally:
            pulse.stop()

    def test_a_picture_named_like_a_song_fails_to_open(self):
        p = self.program
        picture = p.path("picture.mp3")
        subprocess.run(["convert", "-size", "64x64", "xc:red", f"png:{picture}"], check=True)
        p.queue(picture)
        # The desktop's own output, as a user has it; this also tries a
        # frame-buffer video output if anything plugs one.
        pulse = PulseServer()
        try:
            p.start(env=pulse.env)
            p.key("ctrl+p")
            box = find_window("PelmoPlayer")
            self.assertIsNotNone(box, "the error box")
            self.assertIsNone(p.proc.poll(), "still running")
            p.key("Return", window=box)
            self.assertTrue(wait_until(lambda: box not in visible_windows("PelmoPlayer")), "the box closes")
            p.key("ctrl+q")
            self.assertEqual(p.wait(), 0)
        finally:
            pulse.stop()
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{picture}\r\n")
        with open(p.path("stderr.log"), encoding="utf-8", errors="replace") as log:
            self.assertIn(f"PelmoPlayer: {picture}: ", log.read(), "the media layer's own text, on stderr")

    def test_no_sound_output_is_an_open_failure(self):
        p = self.program
        song = p.path("song.wav")
        tone(song, 1)
        p.queue(song)
        p.start(env={"PELMO_AUDIO_SINK": None, "PULSE_SERVER": "unix:/nonexistent", "ALSA_CONFIG_PATH": "/nonexistent"})
        p.key("ctrl+p")
        box = find_window("PelmoPlayer")
        self.assertIsNotNone(box, "the error box")
        p.key("Return", window=box)
        self.assertTrue(wait_until(lambda: box not in visible_windows("PelmoPlayer")), "the box closes")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{song}\r\n", "nobody heard it: not marked")
        with open(p.path("stderr.log"), errors="replace") as log:
            self.assertNotIn("AL lib", log.read(), "only the desktop's sound outputs are tried")

    def test_a_mark_survives_kill_9(self):
        p = self.program
        song = p.path("song.wav")
        tone(song, 60)
        p.queue(song)
        p.start()
        p.key("ctrl+p")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {song}"))
        # Saved without a close while the song plays (within seconds; a minute ends a hung run).
        wait_until(lambda: p.read("PelmoPlayer.pml") == f"[T]{song}\r\n".encode(), timeout=60, step=0.2)
        p.proc.kill()
        p.proc.wait()
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{song}\r\n", "the mark reached the disk")
        self.assertIn("PlayIndex=0\r\n", p.read("PelmoPlayer.ini").decode())

    def test_a_signal_in_the_first_moments_ends_with_0_and_writes_both_files(self):
        # Sent as soon as the program has taken its folder's lock, before
        # the window system is opened.
        p = self.program
        p.start(caption=None)
        self.assertTrue(wait_until(lambda: os.path.exists(p.path("PelmoPlayer.lock")), step=0.001, timeout=60))
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        self.assertTrue(os.path.exists(p.path("PelmoPlayer.ini")))
        self.assertTrue(os.path.exists(p.path("PelmoPlayer.pml")))

    @needs_root
    def test_sigterm_during_the_start_up_box_ends_with_0_and_writes_nothing(self):
        p = Program(user="nobody")
        try:
            p.write("PelmoPlayer.ini", settings_text(random="1"))
            os.chmod(p.path("PelmoPlayer.ini"), 0o600)
            p.write("PelmoPlayer.pml", "[T]/a.mp3\r\n")
            p.start(caption=None)
            self.assertIsNotNone(find_window("PelmoPlayer"), "the start-up error box")
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(), 0)
            self.assertEqual(p.read("PelmoPlayer.pml"), b"[T]/a.mp3\r\n", "the unread list is left alone")
            self.assertEqual(p.read("PelmoPlayer.ini"), settings_text(random="1").encode())
        finally:
            p.close()

    def test_a_fifo_as_the_list_file_does_not_keep_the_window_away(self):
        p = self.program
        os.mkfifo(p.path("PelmoPlayer.pml"))
        p.start(caption=None)
        box = find_window("PelmoPlayer")
        self.assertIsNotNone(box, "the error box, not a start blocked on the FIFO")
        p.key("Return", window=box)
        main = find_window("PelmoPlayer Ver.1.01")
        self.assertIsNotNone(main, "then the window")
        # A list start-up could not read fails the close (the session's work
        # stays), without blocking on the FIFO, until the file is moved away.
        p.key("ctrl+q", window=main)
        boxes = wait_until(lambda: [w for w in visible_windows("PelmoPlayer") if w != main])
        self.assertTrue(boxes, "the close's error box")
        self.assertIsNone(p.proc.poll())
        p.key("Return", window=boxes[0])
        self.assertTrue(wait_until(lambda: visible_windows("PelmoPlayer") == [main]))
        os.remove(p.path("PelmoPlayer.pml"))
        p.key("ctrl+q", window=main)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml"), b"")

    def test_pasting_an_empty_clipboard_into_the_lyrics(self):
        p = self.program
        wav, song = p.path("song.wav"), p.path("song.mp3")
        tone(wav, 2)
        subprocess.run(["lame", "--quiet", wav, song], check=True)
        p.write("song.txt", "歌詞\r\n")
        p.queue(song)
        p.start()
        p.key("ctrl+p")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {song}"))
        # To the page tabs, the lyrics page, its editor; then paste.
        p.key("Tab Tab Tab Tab Tab Tab Tab Right Tab ctrl+v ctrl+v")
        # Time for the pastes to bring the player down, which they must not.
        time.sleep(0.5)
        self.assertIsNone(p.proc.poll(), "the player is still running")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)

    def test_leftovers_of_killed_saves_are_removed_and_nothing_else(self):
        p = self.program
        for name in (".PelmoPlayer.pml.a1B2c3", ".PelmoPlayer.ini.XyZ789", ".PelmoPlayer.pml.short",
                     ".PelmoPlayer.pml.a1B2c!", "PelmoPlayer.pml.a1B2c3", ".other.pml.a1B2c3"):
            p.write(name, "x")
        p.start()
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        left = sorted(n for n in os.listdir(p.folder) if ".PelmoPlayer" in n or n.startswith(("PelmoPlayer.pml.", ".other")))
        self.assertEqual(left, [".PelmoPlayer.pml.a1B2c!", ".PelmoPlayer.pml.short", ".other.pml.a1B2c3",
                                "PelmoPlayer.pml.a1B2c3"])

    def test_screenshot_at_the_designed_size(self):
        p = self.program
        p.write("PelmoPlayer.pml", "[T]/music/一曲目.mp3\r\n[F]/music/二曲目.wav\r\n[T]/music/three.mid\r\n")
        w = p.start()
        xdo("mousemove", "0", "0")
        shot = settled_shot(w)
        path = os.path.join(OUT_DIR, "pelmoplayer-window.png")
        subprocess.run(["import", "-window", w, path], env={**os.environ, "DISPLAY": DISPLAY}, check=True, timeout=60)
        # The designed client area under a menu bar of one line.
        self.assertEqual(shot.width, CLIENT[0])
        menu = menu_bar_height(shot)
        self.assertTrue(14 <= menu <= 30, f"a menu bar of {menu} pixels")
        self.assertGreater(shot.dark(0, 0, 240, menu), 100, "the menu titles are drawn in the menu bar")
        self.assertGreater(shot.dark(0, menu, CLIENT[0], menu + 55), 200, "the two rows of buttons carry text")
        # The list: each entry's name, a tick where it is played, none where not.
        for row, played in enumerate((True, False, True)):
            tick, text = list_row(shot, row)
            self.assertGreater(shot.dark(*text), 60, f"entry {row + 1}'s name")
            self.assertEqual(shot.dark(*tick) > 10, played, f"entry {row + 1}'s tick")
        below = (2, menu + LIST_ROW_TOP + 3 * LIST_ROW_HEIGHT + 2, CLIENT[0] - 20, menu + 331)
        self.assertEqual(len(shot.colours(*below)), 1, "nothing but the list's background below the last entry")
        # The status bar: the played count at its right end, nothing at its left.
        self.assertGreater(shot.dark(330, menu + 337, CLIENT[0] - 2, menu + 355), 20, "the counter 2/3")
        self.assertEqual(shot.dark(2, menu + 337, 300, menu + 355), 0)

    def test_the_window_gets_the_program_icon_at_every_size(self):
        p = self.program
        w = p.start()

        def icon():
            """The sizes the window's _NET_WM_ICON holds, once it has one."""
            out = subprocess.run(["xprop", "-id", w, "_NET_WM_ICON"], env={**os.environ, "DISPLAY": DISPLAY},
                                 capture_output=True, text=True, timeout=60).stdout
            return re.findall(r"Icon \((\d+) x (\d+)\)", out)

        # The program gives it once the first frame is painted.
        self.assertEqual(wait_until(icon), [(str(n), str(n)) for n in (16, 24, 32, 48, 64, 128)])

    def test_unmark_all_clears_the_ticks_on_screen(self):
        p = self.program
        p.write("PelmoPlayer.pml", "[T]/music/a.mp3\r\n[T]/music/b.mp3\r\n")
        w = p.start()
        xdo("mousemove", "0", "0")
        xdo("windowfocus", "--sync", w)
        before = settled_shot(w)
        for row in (0, 1):
            self.assertGreater(before.dark(*list_row(before, row)[0]), 10, f"entry {row + 1} is ticked at first")
        p.key("shift+Delete")
        # The list file follows within seconds; then the screen must agree with it.
        wait_until(lambda: p.read("PelmoPlayer.pml") == b"[F]/music/a.mp3\r\n[F]/music/b.mp3\r\n", step=0.2)
        self.assertEqual(p.read("PelmoPlayer.pml"), b"[F]/music/a.mp3\r\n[F]/music/b.mp3\r\n")
        after = settled_shot(w)
        for row in (0, 1):
            tick, text = list_row(after, row)
            self.assertEqual(after.dark(*tick), 0, f"entry {row + 1}'s tick is gone from the screen")
            self.assertGreater(after.dark(*text), 40, f"entry {row + 1}'s name is still shown")

    @cost(2)
    def test_two_tracks_play_through_the_device_one_after_the_other(self):
        """Played, not just marked: what the sound output received, in order."""
        p = self.program
        one, two = p.path("one.wav"), p.path("two.wav")
        tone(one, 1, hertz=300)
        tone(two, 1, hertz=1200)
        p.queue(one, two)
        received = p.path("received.raw")
        rate = 8000
        # A clocked output that keeps what reaches it: 16-bit mono samples, appended track after track.
        sink = (f"audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate={rate} "
                f"! filesink sync=true append=true location={received}")
        p.start(env={"PELMO_AUDIO_SINK": sink})
        started = time.time()
        p.key("ctrl+p")
        # The second track comes by itself; a minute ends a hung run.
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {two}"), "the second track's caption")
        wait_until(lambda: os.path.exists(received) and os.path.getsize(received) >= 2 * rate * 2 * 0.95, step=0.2)
        # Time for more than the two tracks to reach the output, which must not.
        time.sleep(0.5)
        took = time.time() - started
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        with open(received, "rb") as f:
            data = f.read()
        samples = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data) - 1, 2)]
        self.assertAlmostEqual(len(samples) / rate, 2.0, delta=0.1, msg="both tracks whole, nothing more")
        self.assertGreaterEqual(took, 1.9, "played in real time, not faster")
        # Each tenth of a second is one tone or the other: first 300 Hz, then 1200 Hz.
        tones = []
        for start in range(0, len(samples) - rate // 10 + 1, rate // 10):
            hertz = zero_crossings_per_second(samples[start:start + rate // 10], rate) / 2
            tones.append("one" if 250 < hertz < 350 else "two" if 1100 < hertz < 1300 else "?")
        heard = [t for t in tones if t != "?"]
        self.assertEqual(heard, sorted(heard, key=["one", "two"].index), f"the first, then the second: {tones}")
        self.assertGreaterEqual(heard.count("one"), 9, tones)
        self.assertGreaterEqual(heard.count("two"), 9, tones)
        self.assertLessEqual(tones.count("?"), 2, tones)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{one}\r\n[T]{two}\r\n")


class DesktopProgram(unittest.TestCase):
    """The program as a desktop starts it: with files, twice, from a menu or
    a media key, installed."""

    def setUp(self):
        self.program = Program()

    def tearDown(self):
        self.program.close()

    def wav(self, name, seconds=1):
        path = self.program.path(name)
        tone(path, seconds)
        return path

    def test_file_arguments_open_add_and_ignore_qt_options(self):
        p = self.program
        one, two = self.wav("one.wav"), self.wav("two.wav")
        p.write("list.pml", "[T]/m/a.mp3\r\n[F]/m/b.mp3\r\n")
        p.write("other.m3u", one + "\r\n")
        args = ["one.wav", "-qwindowtitle", "Hijacked", "-reverse", "list.pml", "missing.wav", "other.m3u",
                two]
        w = p.start(args=args)
        self.assertIsNotNone(w, "the caption is the program's own")
        box = find_window("PelmoPlayer")
        self.assertIsNotNone(box, "the missing file's error box")
        p.key("Return", window=box)
        self.assertTrue(wait_until(lambda: box not in visible_windows("PelmoPlayer")), "the box closes")
        self.assertIsNone(find_window("Hijacked", timeout=0.5))
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(),
                         f"[T]/m/a.mp3\r\n[F]/m/b.mp3\r\n[F]{one}\r\n[F]{two}\r\n",
                         "the playlist first, then the files in order, made absolute; one playlist only")
        self.assertIn("Top=140\r\nLeft=193\r\n", p.read("PelmoPlayer.ini").decode())

    @cost(3)
    def test_idle_connections_to_the_hand_over_socket_are_closed_and_bounded(self):
        p = self.program
        song = self.wav("song.wav")
        self.assertIsNotNone(p.start())
        path = os.path.join(p.runtime, f"{hand_over_name(p.folder)}.socket")
        # The player listens once its window has painted (a second start
        # waits for the socket as long); these connections are made at once.
        self.assertTrue(wait_until(lambda: os.path.exists(path)), "the hand-over socket")
        idle = []
        try:
            for _ in range(300):
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                idle.append(s)

            def closed(s):
                """Whether the player has closed this connection."""
                s.setblocking(False)
                try:
                    return s.recv(1) == b""
                except BlockingIOError:
                    return False
                except ConnectionResetError:
                    return True

            # The player has taken every connection once it has closed all those beyond the ones it keeps.
            self.assertTrue(wait_until(lambda: all(closed(s) for s in idle[16:])), "the connections beyond the bound")
            fds = len(os.listdir(f"/proc/{p.proc.pid}/fd"))
            self.assertLess(fds, 150, "idle connections do not pile up in the player")
            # Once a sender's own time is over, the ones kept are closed, and a hand-over works.
            for s in idle[:16]:
                s.settimeout(30)
                self.assertEqual(s.recv(1), b"", "closed by the player")
            env = {**os.environ, "DISPLAY": DISPLAY, "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": p.runtime}
            second = subprocess.run([p.exe, song], env=env, cwd=p.folder, capture_output=True, timeout=120)
            self.assertEqual(second.returncode, 0, second.stderr)
        finally:
            for s in idle:
                s.close()
        # Taken once the list file names it (the player opens it after its answer).
        self.assertEqual(eventually(lambda: p.text("PelmoPlayer.pml"), f"[F]{song}\r\n"), f"[F]{song}\r\n")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{song}\r\n")

    def test_a_second_start_hands_its_files_to_the_first(self):
        p = self.program
        songs = [self.wav(name) for name in ("song.wav", "b.wav", "c.wav")]
        self.assertIsNotNone(p.start())
        env = {**os.environ, "DISPLAY": DISPLAY, "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": p.runtime}
        # A second start that kept running would run into the time-out.
        second = subprocess.run([p.exe, *songs], env=env, cwd=p.folder, capture_output=True, timeout=120)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertFalse(os.path.exists(p.path("PelmoPlayer.ini")), "the second start wrote no state file")
        pids = subprocess.run(["pgrep", "-f", p.exe], capture_output=True, text=True).stdout.split()
        self.assertEqual(len(pids), 1, "one program remains")
        # The first opens what it was handed from its event loop, after its
        # answer: it has taken the files once its list file names them.
        handed = "".join(f"[F]{song}\r\n" for song in songs)
        self.assertEqual(eventually(lambda: p.text("PelmoPlayer.pml"), handed), handed)
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), "".join(f"[F]{song}\r\n" for song in songs),
                         "the first gained every entry, in order")

    def test_a_list_from_outside_asks_before_it_replaces_a_list_with_entries(self):
        p = self.program
        state = "[T]/m/a.mp3\r\n[T]/m/b.mp3\r\n[F]/m/c.mp3\r\n[F]/m/d.mp3\r\n"
        p.write("PelmoPlayer.pml", state)
        song = self.wav("song.wav")
        p.write("other.m3u", song + "\r\n")
        env = {**os.environ, "DISPLAY": DISPLAY, "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": p.runtime}
        # No is the default: Escape and Return keep the list, only a Yes replaces it.
        for answer, expected in (("Escape", state), ("Return", state), ("alt+y", f"[F]{song}\r\n")):
            with self.subTest(answer):
                self.assertIsNotNone(p.start())
                # As a file manager opens it: a second start hands it over.
                second = subprocess.run([p.exe, p.path("other.m3u")], env=env, cwd=p.folder, capture_output=True,
                                        timeout=120)
                self.assertEqual(second.returncode, 0, second.stderr)
                box = find_window("確認")
                self.assertIsNotNone(box, "the clear question comes first")
                p.key(answer, window=box)
                self.assertTrue(wait_until(lambda: not visible_windows("確認")))
                p.key("ctrl+q")
                self.assertEqual(p.wait(), 0)
                self.assertEqual(p.read("PelmoPlayer.pml").decode(), expected)

    @cost(2)
    def test_an_m3u8_list_and_a_folder_on_the_command_line(self):
        p = self.program
        song = self.wav("song.wav")
        os.mkdir(p.path("music"))
        tracks = {self.wav(os.path.join("music", name)) for name in ("x.wav", "y.wav")}
        p.write("music/notes.txt", "not media")
        p.write("list.m3u8", f"#EXTM3U\n#EXTINF:1,song\n{song}\n")
        self.assertIsNotNone(p.start(args=["list.m3u8", "music"]))
        self.assertIsNone(find_window("PelmoPlayer", timeout=2.0), "no error box")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        lines = p.read("PelmoPlayer.pml").decode().split("\r\n")
        self.assertEqual(lines[0], f"[F]{song}", "the list's entry first")
        self.assertEqual({line[3:] for line in lines[1:] if line}, tracks, "then the folder's media files")
        self.assertEqual(len(lines), 4)

    def test_a_stale_lock_and_socket_do_not_stop_the_next_start(self):
        p = self.program
        # A lock of a process that is gone, and its socket file.
        dead = subprocess.Popen(["true"])
        dead.wait()
        p.write("PelmoPlayer.lock", f"{dead.pid}\nPelmoPlayer\n{os.uname().nodename}\n")
        with open(os.path.join(p.runtime, f"{hand_over_name(p.folder)}.socket"), "w") as f:
            f.write("left by a crash")
        self.assertIsNotNone(p.start(), "the window opens")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertFalse(os.path.exists(p.path("PelmoPlayer.lock")), "the lock file goes at exit")
        self.assertEqual([n for n in os.listdir(p.runtime) if n.endswith(".lock")], [], "and the runtime one")

    def test_a_lock_file_of_any_content_does_not_stop_a_start(self):
        # Empty (a power cut while it was written), damaged, or written on
        # another machine (a program folder on a stick or a synced folder).
        p = self.program
        for content in (b"", b"\xff\xfe garbage", b"4242\nPelmoPlayer\nanother-machine\n"):
            with self.subTest(content):
                p.write("PelmoPlayer.lock", content)
                self.assertIsNotNone(p.start(), "the window opens")
                p.key("ctrl+q")
                self.assertEqual(p.wait(), 0)

    def test_without_a_runtime_folder_another_users_tmp_folder_does_not_stop_a_start(self):
        """su, cron, some remote logins: no XDG_RUNTIME_DIR, but a home of the user's own."""
        uid = 65531
        private = f"/tmp/PelmoPlayer-{uid}"
        shutil.rmtree(private, ignore_errors=True)
        p = Program(user=uid)
        home = tempfile.mkdtemp(prefix="pelmo-home-")
        os.chown(home, uid, uid)
        name = hand_over_name(p.folder)
        listeners = []
        env = {"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": None, "HOME": home}
        try:
            song = p.path("song.wav")
            tone(song, 1)
            # Another user was there first: the user's folder in /tmp, open to all, with a socket in it.
            os.mkdir(private)
            os.chmod(private, 0o777)
            listeners = [Listener(f"{private}/{name}.socket")]
            self.assertIsNotNone(p.start(env=env), "the player starts")
            folder = os.path.join(home, ".cache", "PelmoPlayer")
            info = os.stat(folder)
            self.assertEqual((info.st_uid, info.st_mode & 0o777), (uid, 0o700), "the lock and socket are in the home")
            code, err = p.run_again(song, env=env)
            self.assertEqual(code, 0, err)
            # Taken once the list file names it (the player opens it after its answer).
            self.assertEqual(eventually(lambda: p.text("PelmoPlayer.pml"), f"[F]{song}\r\n"), f"[F]{song}\r\n")
            p.key("ctrl+q")
            self.assertEqual(p.wait(), 0)
            self.assertEqual(listeners[0].received, b"", "nothing went to the other user's socket")
            self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{song}\r\n", "the second start reached it")
        finally:
            for listener in listeners:
                listener.close()
            p.close()
            shutil.rmtree(private, ignore_errors=True)
            shutil.rmtree(home, ignore_errors=True)

    def test_a_hand_over_needs_no_display(self):
        """From a terminal without a display (ssh, a console) to the player on the desktop."""
        p = self.program
        song = self.wav("song.wav")
        self.assertIsNotNone(p.start())
        code, err = p.run_again(song, env={"DISPLAY": None, "WAYLAND_DISPLAY": None, "QT_QPA_PLATFORM": None})
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        # Taken once the list file names it (the player opens it after its answer).
        self.assertEqual(eventually(lambda: p.text("PelmoPlayer.pml"), f"[F]{song}\r\n"), f"[F]{song}\r\n")
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{song}\r\n", "the player took the file")

    @needs_root
    def test_a_read_only_state_folder_keeps_one_player(self):
        p = Program(user="nobody")
        config = tempfile.mkdtemp(prefix="pelmo-config-")
        try:
            song = self.wav("song.wav")
            # The program's folder and the config folder's PelmoPlayer are not the user's to write.
            os.chmod(p.folder, 0o755)
            os.chmod(config, 0o755)
            os.mkdir(os.path.join(config, "PelmoPlayer"), 0o755)
            env = {"XDG_CONFIG_HOME": config, "HOME": config}
            self.assertIsNotNone(p.start(env=env))
            code, err = p.run_again(song, env=env)
            self.assertEqual(code, 0, f"handed over, not a second player: {err}")
            self.assertEqual(len(visible_windows("PelmoPlayer Ver.1.01")), 1)
        finally:
            p.close()
            shutil.rmtree(config, ignore_errors=True)

    @needs_root
    def test_two_users_on_one_state_folder_keep_one_player(self):
        """Root's player holds a copied folder that all may write; the user's start on it stays out."""
        p = self.program
        self.assertIsNotNone(p.start())
        other = Program(user="nobody")
        own_copy = other.folder
        try:
            other.folder, other.exe = p.folder, p.exe
            code, err = other.run_again(env={"DISPLAY": None})
            self.assertEqual(code, 1, err)
            self.assertIn(f"別の PelmoPlayer がフォルダ {p.folder} を使っています", err)
            self.assertEqual(len(visible_windows("PelmoPlayer Ver.1.01")), 1)
        finally:
            shutil.rmtree(own_copy, ignore_errors=True)
            shutil.rmtree(other.runtime, ignore_errors=True)
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)

    @needs_root
    @shares("tmp-fallback")
    def test_without_a_runtime_folder_files_go_to_no_other_users_socket(self):
        """su, cron, some remote logins: no XDG_RUNTIME_DIR."""
        uid = 65532
        private = f"/tmp/PelmoPlayer-{uid}"
        shutil.rmtree(private, ignore_errors=True)
        p = Program(user=uid)
        name = hand_over_name(p.folder)
        listeners = []
        no_runtime = {"XDG_RUNTIME_DIR": None}
        try:
            song = self.wav("song.wav")
            # Another user was there first: the user's folder in /tmp, open to all, and a socket
            # where the player's would be, in it and in /tmp itself.
            os.mkdir(private)
            os.chmod(private, 0o777)
            listeners = [Listener(f"{private}/{name}.socket"), Listener(f"/tmp/{name}.socket")]
            p.start(env=no_runtime, caption=None)
            self.assertIsNotNone(find_window("PelmoPlayer"), "a box says the folder is another user's")
            self.assertEqual(visible_windows("PelmoPlayer Ver.1.01"), [], "no player that nobody can reach")
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(), 0)
            self.assertEqual([listener.received for listener in listeners], [b"", b""])
            for listener in listeners:
                listener.close()
            listeners = []
            shutil.rmtree(private)

            # The player makes the folder its user's alone; a socket of another user put in
            # its place later is not told the files.
            self.assertIsNotNone(p.start(env=no_runtime))
            info = os.stat(private)
            self.assertEqual((info.st_uid, info.st_mode & 0o777), (uid, 0o700))
            socket_path = f"{private}/{name}.socket"
            self.assertTrue(wait_until(lambda: os.path.exists(socket_path)))
            os.unlink(socket_path)
            listeners = [Listener(socket_path)]
            code, err = p.run_again(song, env=no_runtime)
            self.assertEqual(code, 1, err)
            self.assertIn("別のユーザー", err)
            self.assertEqual(listeners[0].received, b"")
            p.key("ctrl+q")
            self.assertEqual(p.wait(), 0)
        finally:
            for listener in listeners:
                listener.close()
            p.close()
            shutil.rmtree(private, ignore_errors=True)

    def test_without_a_session_bus_no_bus_is_started(self):
        p = self.program
        # A display of its own: no bus that an earlier start left on it to be found instead.
        xvfb, display = start_xvfb()
        try:
            mark = f"{os.getpid()}-{time.monotonic_ns()}"
            env = {"DBUS_SESSION_BUS_ADDRESS": None, "HOME": p.folder, "PELMO_E2E_MARK": mark, "DISPLAY": display}
            p.start(env=env, caption=None)

            def window():
                return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^PelmoPlayer Ver.1.01$"],
                                      env={**os.environ, "DISPLAY": display}, capture_output=True, text=True,
                                      timeout=60).stdout.strip()

            self.assertTrue(wait_until(window, step=0.1), "the window shows")
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(), 0)
            left = processes_with(mark)
            for pid, _ in left:
                os.kill(pid, signal.SIGKILL)
            self.assertEqual(left, [], "nothing the player started outlives it")
        finally:
            xvfb.terminate()
            xvfb.wait()

    def test_the_manual_page_names_every_option_of_help(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        help_text = subprocess.run([self.program.exe, "--help"], env=env, capture_output=True, text=True,
                                   timeout=60, check=True).stdout
        version = subprocess.run([self.program.exe, "--version"], env=env, capture_output=True, text=True,
                                 timeout=60, check=True).stdout.strip()
        options = re.findall(r"^\s+(-[^\s,]*)(?:, (--\S+))?", help_text, re.MULTILINE)
        self.assertIn(("-h", "--help"), options)
        # The English page and the Japanese one.
        for name in ("PelmoPlayer.en.1", "PelmoPlayer.1"):
            with open(os.path.join(SOURCE_DIR, "data", name), encoding="utf-8") as f:
                page = f.read().replace("\\-", "-")
            for option in (o for pair in options for o in pair if o):
                self.assertRegex(page, rf'(?m)^\.(B|BR) (.* )?"?{re.escape(option)}(?=[\s",]|$)', f"{name}: {option}")
            title = next(line for line in page.splitlines() if line.startswith(".TH "))
            self.assertIn(f'"{version}"', title, f"{name} is of this version")
        # Read where no Japanese can be shown, the English page loses nothing.
        shown = subprocess.run(["man", "--warnings", "-l", os.path.join(SOURCE_DIR, "data", "PelmoPlayer.en.1")],
                               env={**env, "LANG": "C", "LC_ALL": "C", "MANPAGER": "cat"}, capture_output=True,
                               text=True, timeout=60)
        self.assertEqual(shown.stderr, "")
        self.assertIn("play a playlist", shown.stdout)

    def test_the_program_configures_without_a_test_framework(self):
        """What a packager configures: the program alone, with no GoogleTest on the machine."""
        tree = tempfile.mkdtemp(prefix="pelmo-configure-")
        try:
            run = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", tree, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                                 capture_output=True, text=True, timeout=600)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(tree, "CMakeCache.txt")) as f:
                self.assertIn("PELMO_TESTS:BOOL=OFF", f.read())
        finally:
            shutil.rmtree(tree, ignore_errors=True)

    def test_help_and_version_need_no_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for option, text in (("--help", "使い方: PelmoPlayer"), ("--version", "PelmoPlayer 1.01")):
            run = subprocess.run([self.program.exe, option], env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0)
            self.assertIn(text, run.stdout)
        # An option it does not know: the usage on stderr and 2, as tools do, before any window.
        run = subprocess.run([self.program.exe, "--bogus", "a.mp3"], env=env, capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(run.returncode, 2)
        self.assertIn("--bogus", run.stderr)
        self.assertIn("使い方: PelmoPlayer", run.stderr)
        self.assertEqual(run.stdout, "")
        self.assertFalse(os.path.exists(self.program.path("PelmoPlayer.pml")), "no player started")
        run = subprocess.run([self.program.exe], env=env, capture_output=True, text=True, timeout=60)
        self.assertNotEqual(run.returncode, 0)
        self.assertGreater(run.returncode, 0, "an exit, not a crash")
        self.assertEqual(len(run.stderr.strip().splitlines()), 1, run.stderr)

    def test_mpris_controls_act_as_the_buttons(self):
        p = self.program
        one, two = self.wav("one.wav", 20), self.wav("two.wav", 20)
        p.queue(one, two)
        bus, env = start_session_bus()
        address = env["DBUS_SESSION_BUS_ADDRESS"]
        monitor = None
        try:

            def playerctl(*args):
                return subprocess.run(["playerctl", "-p", "PelmoPlayer", *args], env=env, capture_output=True,
                                      text=True, timeout=10).stdout.strip()

            monitor = BusMonitor(env)
            p.start(env={"DBUS_SESSION_BUS_ADDRESS": address})

            def players():
                out = subprocess.run(["playerctl", "-l"], env=env, capture_output=True, text=True).stdout
                return out if "PelmoPlayer" in out else ""

            listed = wait_until(players, step=0.1)
            self.assertIn("PelmoPlayer", listed)
            self.assertEqual(playerctl("status"), "Stopped")
            playerctl("play")
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {one}"), "Play is the play button")
            self.assertEqual(eventually(lambda: playerctl("status"), "Playing"), "Playing")
            self.assertEqual(playerctl("metadata", "title"), "one")
            self.assertEqual(playerctl("metadata", "xesam:url"), f"file://{one}")
            playerctl("pause")
            self.assertEqual(eventually(lambda: playerctl("status"), "Paused"), "Paused")
            # Paused, it stays so: Next moves to the next entry, Play plays it.
            playerctl("next")
            time.sleep(0.5)  # nothing may start meanwhile
            self.assertEqual(playerctl("status"), "Paused", "paused, it remains so")
            self.assertIsNone(find_window(f"PelmoPlayer ... {two}", timeout=0.5), "nothing starts")
            playerctl("play")
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {two}"), "Play plays the entry Next moved to")
            self.assertEqual(eventually(lambda: playerctl("status"), "Playing"), "Playing")
            playerctl("stop")
            self.assertEqual(eventually(lambda: playerctl("status"), "Stopped"), "Stopped")
            # The monitor prints the signals as they come to it, after playerctl has had its answers.
            wait_until(lambda: all(word in "".join(monitor.lines) for word in ("PropertiesChanged", "PlaybackStatus")))
            monitor.stop()
            seen = "".join(monitor.lines)
            self.assertIn("PropertiesChanged", seen)
            self.assertIn("PlaybackStatus", seen)
            playerctl("-a", "--no-messages", "status")
            mpris_call(env, "org.mpris.MediaPlayer2.Quit")
            self.assertEqual(p.wait(), 0, "Quit is a normal close")
            self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{one}\r\n[T]{two}\r\n")
        finally:
            if monitor:
                monitor.stop()
            bus.terminate()
            bus.wait()

    @cost(2)
    def test_mpris_play_pause_resumes_and_each_track_is_announced(self):
        """What a desktop's media keys and its player widget rely on."""
        p = self.program
        one, two = self.wav("one.wav", 60), self.wav("two.wav", 60)
        p.queue(one, two)
        bus, env = start_session_bus()
        address = env["DBUS_SESSION_BUS_ADDRESS"]
        monitor = None
        try:

            def playerctl(*args):
                return subprocess.run(["playerctl", "-p", "PelmoPlayer", *args], env=env, capture_output=True,
                                      text=True, timeout=60).stdout.strip()

            def position():
                text = playerctl("position")
                return float(text) if text else -1.0

            monitor = BusMonitor(env)
            p.start(env={"DBUS_SESSION_BUS_ADDRESS": address})
            self.assertTrue(wait_until(lambda: playerctl("status") == "Stopped", step=0.1), "on the bus")
            playerctl("play")
            self.assertTrue(wait_until(lambda: playerctl("status") == "Playing"))
            self.assertTrue(wait_until(lambda: position() >= 1.0), "the track plays on")
            playerctl("pause")
            self.assertTrue(wait_until(lambda: playerctl("status") == "Paused"))
            held = position()
            self.assertGreaterEqual(held, 1.0)
            playerctl("play-pause")
            self.assertTrue(wait_until(lambda: playerctl("status") == "Playing"), "PlayPause resumes a pause")
            self.assertGreaterEqual(position(), held - 0.05, "from where it was held, not from the start")
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {one}"), "still the first track")
            playerctl("play-pause")
            self.assertTrue(wait_until(lambda: playerctl("status") == "Paused"), "PlayPause pauses a play")
            playerctl("next")
            playerctl("play")
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {two}"))
            self.assertTrue(wait_until(lambda: playerctl("metadata", "xesam:url") == f"file://{two}"))
            playerctl("stop")
            self.assertTrue(wait_until(lambda: playerctl("status") == "Stopped"))
            # The monitor prints the signals as they come to it, after playerctl has had its answers;
            # the player's signals keep their order: all it told before the stop is in once the stop is.
            wait_until(lambda: any("PropertiesChanged" in line and "'PlaybackStatus': <'Stopped'>" in line
                                   for line in monitor.lines))
            monitor.stop()
            seen = "".join(monitor.lines)
            # A client that keeps what it was told (a panel widget) learns each new track from the signal.
            announced = [line for line in seen.splitlines()
                         if "PropertiesChanged" in line and "'Metadata'" in line]
            urls = [url for line in announced for url in (f"file://{one}", f"file://{two}") if url in line]
            self.assertEqual(urls[:1], [f"file://{one}"], seen)
            self.assertIn(f"file://{two}", urls, seen)
            self.assertLess(urls.index(f"file://{one}"), urls.index(f"file://{two}"))
            # Each new track is told once, as it plays, with its own length.
            for url in (f"file://{one}", f"file://{two}"):
                told = [line for line in announced if url in line]
                self.assertEqual(len(told), 1, told)
                self.assertIn("'PlaybackStatus': <'Playing'>", told[0])
            p.key("ctrl+q")
            self.assertEqual(p.wait(), 0)
        finally:
            if monitor:
                monitor.stop()
            bus.terminate()
            bus.wait()

    @needs_root
    def start_and_quit(self, command, env, folder):
        """Starts the program as `command`, waits for its window, quits it with
        ctrl+q and checks that it ends with 0."""
        proc = subprocess.Popen(command, env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            w = find_window("PelmoPlayer Ver.1.01")
            self.assertIsNotNone(w)
            xdo("windowfocus", "--sync", w)
            xdo("key", "ctrl+q")
            self.assertEqual(proc.wait(timeout=60), 0)
        finally:
            if proc.poll() is None:
                proc.kill()

    @shares("tmp-fallback")
    def test_installed_tree_keeps_state_in_the_users_config_folder(self):
        build = os.path.dirname(BINARY)
        root = tempfile.mkdtemp(prefix="pelmo-install-")
        home = tempfile.mkdtemp(prefix="pelmo-home-")
        root_home = tempfile.mkdtemp(prefix="pelmo-root-home-")
        try:
            subprocess.run(["cmake", "--install", build, "--prefix", "/opt/pelmo"], env={**os.environ, "DESTDIR": root},
                           check=True, capture_output=True)
            prefix = root + "/opt/pelmo"
            app_id = "io.github.pelmoplayer.PelmoPlayer"
            for path in ("bin/PelmoPlayer", f"share/applications/{app_id}.desktop",
                         f"share/metainfo/{app_id}.metainfo.xml", f"share/mime/packages/{app_id}.xml",
                         f"share/icons/hicolor/scalable/apps/{app_id}.svg", "share/man/man1/PelmoPlayer.1",
                         "share/man/ja/man1/PelmoPlayer.1", "share/doc/PelmoPlayer/LICENSE"):
                self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
            for size in (16, 24, 32, 48, 64, 128, 256):
                with open(f"{prefix}/share/icons/hicolor/{size}x{size}/apps/{app_id}.png", "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual((int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")),
                                 (size, size))
            with open(f"{prefix}/share/metainfo/{app_id}.metainfo.xml") as f:
                self.assertIn("<project_license>MIT</project_license>", f.read())
            page = subprocess.run(["man", "-l", f"{prefix}/share/man/man1/PelmoPlayer.1"], capture_output=True,
                                  text=True, env={**os.environ, "MANPAGER": "cat"}, timeout=60)
            self.assertEqual(page.returncode, 0, page.stderr)
            self.assertIn("--version", page.stdout)
            subprocess.run(["desktop-file-validate", f"{prefix}/share/applications/{app_id}.desktop"], check=True)
            subprocess.run(["appstreamcli", "validate", "--no-net", f"{prefix}/share/metainfo/{app_id}.metainfo.xml"],
                           check=True, capture_output=True)
            os.chmod(home, 0o777)
            for folder in (root, root + "/opt", prefix, prefix + "/bin"):
                os.chmod(folder, 0o755)
            env = {**os.environ, "DISPLAY": DISPLAY, "LC_ALL": "C.UTF-8", "HOME": home, "XDG_RUNTIME_DIR": home,
                   "PELMO_AUDIO_SINK": "fakesink sync=true"}
            env.pop("XDG_CONFIG_HOME", None)
            self.start_and_quit(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 prefix + "/bin/PelmoPlayer"], env, home)
            config = os.path.join(home, ".config", "PelmoPlayer")
            self.assertTrue(os.path.isfile(os.path.join(config, "PelmoPlayer.ini")))
            self.assertTrue(os.path.isfile(os.path.join(config, "PelmoPlayer.pml")))
            self.assertFalse(os.path.exists(prefix + "/bin/PelmoPlayer.ini"))

            # Root, who may write the program's folder (/usr/local/bin), or a user's own
            # ~/.local/bin: installed, the state goes to the config folder all the same.
            env = {**env, "HOME": root_home, "XDG_RUNTIME_DIR": None, "XDG_CONFIG_HOME": root_home + "/xdg"}
            self.start_and_quit([prefix + "/bin/PelmoPlayer"], {k: v for k, v in env.items() if v}, root_home)
            self.assertEqual(sorted(os.listdir(prefix + "/bin")), ["PelmoPlayer"], "nothing beside the program")
            self.assertEqual(sorted(os.listdir(root_home + "/xdg/PelmoPlayer")),
                             ["PelmoPlayer.ini", "PelmoPlayer.pml"])
        finally:
            shutil.rmtree(root, ignore_errors=True)
            shutil.rmtree(home, ignore_errors=True)
            shutil.rmtree(root_home, ignore_errors=True)


class MediaKeys(unittest.TestCase):
    """The player as media keys, headsets and desktop applets drive it,
    through real clients (playerctl, gdbus) on a bus of the test's own."""

    def setUp(self):
        self.program = Program()
        self.bus, self.env = start_session_bus()
        self.monitor = None

    def tearDown(self):
        if self.monitor:
            self.monitor.stop()
        self.program.close()
        self.bus.terminate()
        self.bus.wait()
        self.bus.stdout.close()

    def wav(self, name, seconds):
        path = self.program.path(name)
        tone(path, seconds)
        return path

    def start(self, env=None):
        self.monitor = BusMonitor(self.env)
        self.program.start(env={"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"], **(env or {})})
        self.assertTrue(wait_until(lambda: self.playerctl("status") != "", step=0.1), "on the bus")

    def playerctl(self, *args):
        return subprocess.run(["playerctl", "-p", "PelmoPlayer", *args], env=self.env, capture_output=True,
                              text=True, timeout=60).stdout.strip()

    def position(self):
        text = self.playerctl("position")
        return float(text) if text else -1.0

    @cost(2)
    def test_volume_is_the_sound_streams_both_ways(self):
        p = self.program
        song = self.wav("song.wav", 30)
        p.queue(song)
        pulse = PulseServer()
        try:
            self.start(env=pulse.env)
            self.playerctl("play")
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {song}"))

            def stream():
                out = pulse.pactl("list", "short", "sink-inputs").stdout.split()
                return out[0] if out else ""

            index = wait_until(stream)
            self.assertTrue(index, "the stream is on the server")
            # The mixer sets the stream to half: the player reads it and tells it.
            pulse.pactl("set-sink-input-volume", index, "50%")
            self.assertTrue(wait_until(lambda: abs(float(self.playerctl("volume") or -1) - 0.5) < 0.02, timeout=20),
                            self.playerctl("volume"))
            self.assertTrue(wait_until(lambda: any("'Volume'" in line for line in list(self.monitor.lines)), timeout=20),
                            "announced")
            # A client sets it: the stream on the server follows.
            self.playerctl("volume", "0.25")
            self.assertTrue(wait_until(lambda: " 25%" in pulse.pactl("list", "sink-inputs").stdout, timeout=20),
                            pulse.pactl("list", "sink-inputs").stdout)
            self.assertTrue(wait_until(lambda: abs(float(self.playerctl("volume") or -1) - 0.25) < 0.02))
            mpris_call(self.env, "org.mpris.MediaPlayer2.Quit")
            self.assertEqual(p.wait(), 0)
        finally:
            pulse.stop()

    @cost(2)
    def test_play_resumes_a_pause_and_first_starts_the_current_entry(self):
        p = self.program
        one, two, three = (self.wav(name, 60) for name in ("one.wav", "two.wav", "three.wav"))
        # As after a list was opened: no current entry, nothing selected.
        p.write("PelmoPlayer.ini", settings_text(play_index="-1"))
        p.write("PelmoPlayer.pml", f"[T]{one}\r\n[F]{two}\r\n[F]{three}\r\n")
        self.start()
        self.assertEqual(mpris_property(self.env, "CanPlay"), "(<true>,)")
        self.playerctl("play")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {two}"), "the first unplayed entry starts")
        self.assertTrue(wait_until(lambda: self.position() >= 1.5), "it plays on")
        before = self.position()
        self.playerctl("play")
        # Time for a restart, which must not come.
        time.sleep(0.3)
        self.assertGreaterEqual(self.position(), before, "Play while playing changes nothing")
        self.playerctl("pause")
        self.assertTrue(wait_until(lambda: self.playerctl("status") == "Paused"))
        held = self.position()
        self.playerctl("play")
        self.assertTrue(wait_until(lambda: self.playerctl("status") == "Playing"))
        self.assertGreaterEqual(self.position(), held - 0.05, "resumed where it was held, not from 0:00")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {two}"), "the same track")
        mpris_call(self.env, "org.mpris.MediaPlayer2.Quit")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{one}\r\n[T]{two}\r\n[F]{three}\r\n")

    @cost(4)
    def test_seeks_from_the_window_are_told_and_seeks_past_the_end_are_refused_or_go_next(self):
        p = self.program
        one, two = self.wav("one.wav", 60), self.wav("two.wav", 60)
        p.queue(one, two)
        self.start()
        self.playerctl("play")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {one}"))
        self.assertTrue(wait_until(lambda: self.position() >= 3.0))
        # The seek bar has the focus six steps after the play button; Home seeks to its start.
        for _ in range(6):
            p.key("Tab")
        p.key("Home")
        home = time.monotonic()
        # The bar seeks where it stood as the key goes down, and to its start as the key comes up.
        self.assertTrue(wait_until(lambda: any(at < 2_000_000 for at in self.monitor.seeked()), timeout=20),
                        f"the window's seek is told: {self.monitor.seeked()}")
        self.assertLess(self.position(), time.monotonic() - home + 1.0, "it plays from the start")
        # Time for any later seek of the key to be told: the count below is the key's, all of it.
        time.sleep(0.5)
        told = len(self.monitor.seeked())

        track = self.playerctl("metadata", "mpris:trackid").strip("'")
        self.assertTrue(track.startswith("/"), track)
        self.assertTrue(wait_until(lambda: self.position() >= 1.0))
        before = self.position()
        asked = time.monotonic()
        reply = mpris_invoke(self.env, "org.mpris.MediaPlayer2.Player.SetPosition", f"objectpath '{track}'",
                             "int64 61000000")
        self.assertEqual(reply.returncode, 0, reply.stderr)
        # Time for a seek or a next track, which must not come.
        time.sleep(1.5)
        self.assertIsNone(find_window(f"PelmoPlayer ... {two}", timeout=0.5), "beyond the length: ignored")
        self.assertGreaterEqual(self.position(), before, "the track plays on, not from 0:00")
        self.assertLess(self.position(), before + time.monotonic() - asked + 1.0, "nor from its end")
        self.assertEqual(len(self.monitor.seeked()), told, "no seek was made")
        mpris_invoke(self.env, "org.mpris.MediaPlayer2.Player.SetPosition", f"objectpath '{track}'", "int64 30000000")
        self.assertTrue(wait_until(lambda: self.position() >= 30.0), "within the length it seeks")
        self.assertTrue(wait_until(lambda: len(self.monitor.seeked()) == told + 1))

        # An offset near 2^63 does not wrap round: past the end is Next. The
        # track would end by itself 30 s later: it must not be that end.
        reply = mpris_invoke(self.env, "org.mpris.MediaPlayer2.Player.Seek", "int64 9223372036854775807")
        self.assertEqual(reply.returncode, 0, reply.stderr)
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {two}", timeout=15), "Seek past the end acts as Next")
        self.assertEqual(p.proc.poll(), None)
        mpris_call(self.env, "org.mpris.MediaPlayer2.Quit")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{one}\r\n[T]{two}\r\n")

    def test_open_uri_plays_and_metadata_comes_from_the_tags_and_the_names_bytes(self):
        p = self.program
        source = self.wav("source.wav", 30)
        song = p.path("歌\udcff.mp3").encode("utf-8", "surrogateescape")
        subprocess.run([b"lame", b"--quiet", b"--id3v2-only", b"--id3v2-utf16", b"--tt", "夜の歌".encode(),
                        b"--ta", "Ａrtist".encode(), b"--tl", "アルバム".encode(), source.encode(), song], check=True)
        self.start()
        # An empty list: nothing could happen.
        for name in ("CanPlay", "CanGoNext", "CanGoPrevious", "CanSeek", "CanPause"):
            self.assertEqual(mpris_property(self.env, name), "(<false>,)", name)
        introspection = subprocess.run(["gdbus", "introspect", "--session", "--dest",
                                        "org.mpris.MediaPlayer2.PelmoPlayer", "--object-path",
                                        "/org/mpris/MediaPlayer2"], env=self.env, capture_output=True,
                                       text=True, timeout=20).stdout
        self.assertIn("readwrite d Volume", introspection, "the volume is the stream's, and may be set")
        self.assertIn("readwrite b Shuffle", introspection)

        url = "file://" + urllib.parse.quote(song, safe="/")
        reply = mpris_invoke(self.env, "org.mpris.MediaPlayer2.Player.OpenUri", f"'{url}'")
        self.assertEqual(reply.returncode, 0, reply.stderr)
        self.assertTrue(wait_until(lambda: self.playerctl("status") == "Playing"), "stopped: it plays")
        self.assertTrue(wait_until(lambda: self.playerctl("metadata", "title") == "夜の歌"))
        self.assertEqual(self.playerctl("metadata", "artist"), "Ａrtist")
        self.assertEqual(self.playerctl("metadata", "album"), "アルバム")
        self.assertEqual(self.playerctl("metadata", "xesam:url"), url, "every byte of the name")
        self.assertIn("%FF.mp3", url)
        self.assertEqual(mpris_property(self.env, "CanSeek"), "(<true>,)")
        self.assertEqual(mpris_property(self.env, "CanGoNext"), "(<false>,)", "nothing follows")

        self.assertEqual(self.playerctl("shuffle"), "Off")
        subprocess.run(["playerctl", "-p", "PelmoPlayer", "shuffle", "On"], env=self.env, check=True, timeout=60)
        self.assertTrue(wait_until(lambda: self.playerctl("shuffle") == "On"))
        self.assertEqual(mpris_property(self.env, "CanGoNext"), "(<false>,)", "every entry is played")
        self.assertEqual(subprocess.run(["playerctl", "-p", "PelmoPlayer", "volume", "0.5"], env=self.env,
                                        capture_output=True, timeout=60).returncode, 0, "a volume can be set")
        self.assertTrue(wait_until(lambda: self.playerctl("volume").startswith("0.5")), self.playerctl("volume"))
        mpris_call(self.env, "org.mpris.MediaPlayer2.Quit")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml"), b"[T]" + song + b"\r\n")
        self.assertIn("Random=1\r\n", p.read("PelmoPlayer.ini").decode())


    def test_open_uri_of_what_cannot_be_opened_is_an_error_to_the_caller(self):
        p = self.program
        p.queue()
        self.start()
        for uri, error in (("http://127.0.0.1:9/a.mp3", "NotSupported"),
                           (f"file://{p.path('missing.mp3')}", "InvalidArgs")):
            with self.subTest(uri):
                reply = mpris_invoke(self.env, "org.mpris.MediaPlayer2.Player.OpenUri", f"'{uri}'")
                self.assertNotEqual(reply.returncode, 0)
                self.assertIn(error, reply.stderr)
        self.assertIsNone(find_window("PelmoPlayer", timeout=1.0), "no box on the desktop")
        mpris_call(self.env, "org.mpris.MediaPlayer2.Quit")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), "")

    def test_open_uri_of_a_list_asks_first_then_plays(self):
        p = self.program
        song = self.wav("song.wav", 30)
        p.queue("/m/a.mp3", "/m/b.mp3")
        p.write("other.m3u", song + "\r\n")
        self.start()
        reply = mpris_invoke(self.env, "org.mpris.MediaPlayer2.Player.OpenUri", f"'file://{p.path('other.m3u')}'")
        self.assertEqual(reply.returncode, 0, reply.stderr)
        box = find_window("確認")
        self.assertIsNotNone(box, "the list has entries: the clear question")
        p.key("Return", window=box)
        self.assertTrue(wait_until(lambda: not visible_windows("確認")), "Return answers No: the list stays")
        self.assertIsNone(find_window(f"PelmoPlayer ... {song}", timeout=0.5))
        reply = mpris_invoke(self.env, "org.mpris.MediaPlayer2.Player.OpenUri", f"'file://{p.path('other.m3u')}'")
        self.assertEqual(reply.returncode, 0, reply.stderr)
        box = find_window("確認")
        self.assertIsNotNone(box)
        p.key("alt+y", window=box)
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {song}"), "after a Yes the new list plays")
        self.assertTrue(wait_until(lambda: self.playerctl("status") == "Playing"))
        mpris_call(self.env, "org.mpris.MediaPlayer2.Quit")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{song}\r\n")


class Overlaps(unittest.TestCase):
    """Two things at once: a failure and a gesture, a box and a signal, a
    remote call and a failure, a change and a kill."""

    def setUp(self):
        self.program = Program()

    def tearDown(self):
        self.program.close()

    def wav(self, name, seconds):
        path = self.program.path(name)
        tone(path, seconds)
        return path

    def test_a_hand_over_of_a_missing_file_gives_one_box_and_the_player_runs_on(self):
        p = self.program
        p.start()
        second = subprocess.run([p.exe, "/nowhere/missing.wav"], cwd=p.folder, timeout=20,
                                env={**os.environ, "DISPLAY": DISPLAY, "LC_ALL": "C.UTF-8",
                                     "XDG_RUNTIME_DIR": p.runtime}, capture_output=True)
        self.assertEqual(second.returncode, 0, "handed over")
        box = find_window("PelmoPlayer")
        self.assertIsNotNone(box, "the error box")
        # Time for a second box, which must not come.
        time.sleep(0.5)
        self.assertEqual(len(visible_windows("PelmoPlayer")), 1, "one box")
        p.key("Return", window=box)
        self.assertTrue(wait_until(lambda: box not in visible_windows("PelmoPlayer")), "the box closes")
        # Nor after it.
        self.assertIsNone(find_window("PelmoPlayer", timeout=0.5))
        self.assertIsNone(p.proc.poll(), "the player runs on")
        self.assertEqual(visible_windows("PelmoPlayer"), [])
        p.key("ctrl+q")
        self.assertEqual(p.wait(), 0)

    def test_a_remote_next_onto_a_missing_file_replies_before_its_box_shows(self):
        p = self.program
        one = self.wav("one.wav", 20)
        p.queue(one, "/nowhere/missing.wav")
        bus, env = start_session_bus()
        try:
            p.start(env={"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"]})
            p.key("ctrl+p")
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {one}"))

            def call(method):
                return mpris_call(env, f"org.mpris.MediaPlayer2.Player.{method}")

            self.assertTrue(wait_until(lambda: call("Play").returncode == 0), "the player answers on the bus")
            reply = call("Next")
            self.assertEqual(reply.returncode, 0, reply.stderr)
            self.assertIsNotNone(find_window("PelmoPlayer"), "the box follows the reply")
            self.assertEqual(call("Stop").returncode, 0, "the bus is answered while the box is up")
            mpris_call(env, "org.mpris.MediaPlayer2.Quit")
            self.assertEqual(p.wait(), 0, "Quit while the box is up closes box and window")
            self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[T]{one}\r\n[F]/nowhere/missing.wav\r\n")
        finally:
            bus.terminate()
            bus.wait()

    def test_a_signal_during_every_box_ends_the_program_with_0_and_writes_the_state(self):
        one = "/nowhere/one.wav"
        # What opens the box, the box's caption, and the signal.
        cases = [
            ("command line", None, "PelmoPlayer", signal.SIGTERM),
            ("failed play", "ctrl+p", "PelmoPlayer", signal.SIGHUP),
            ("clear question", "ctrl+Delete", "確認", signal.SIGTERM),
            ("add-file dialog", "ctrl+o", "ファイルを追加", signal.SIGTERM),
            ("ctrl+c", "ctrl+p", "PelmoPlayer", signal.SIGINT),
        ]
        for name, keys, caption, sig in cases:
            with self.subTest(name):
                p = Program()
                try:
                    p.queue(one)
                    p.start(args=["/nowhere/missing.wav"] if keys is None else [])
                    if keys:
                        p.key(keys)
                    self.assertIsNotNone(find_window(caption), "the box")
                    p.proc.send_signal(sig)
                    self.assertEqual(p.wait(), 0)
                    self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{one}\r\n")
                    self.assertIn("PlayIndex=0\r\n", p.read("PelmoPlayer.ini").decode())
                finally:
                    p.close()

    @cost(3)
    def test_a_file_handed_over_during_every_question_and_dialog_is_in_the_list_a_signal_writes(self):
        one = "/nowhere/one.wav"
        # What opens the question or dialog, and its caption.
        cases = [
            ("clear question", "ctrl+Delete", "確認"),
            ("add-file dialog", "ctrl+o", "ファイルを追加"),
            ("add-folder dialog", "ctrl+f", "フォルダを選択"),
            ("open-list dialog", "ctrl+l", "リストを開く"),
            ("save-list dialog", "ctrl+s", "プレイリストの保存"),
        ]
        for name, keys, caption in cases:
            with self.subTest(name):
                p = Program()
                try:
                    p.queue(one)
                    handed = p.path("handed.wav")
                    tone(handed, 1)
                    p.start()
                    p.key(keys)
                    self.assertIsNotNone(find_window(caption), "the question or dialog")
                    code, err = p.run_again(handed)
                    self.assertEqual(code, 0, err)
                    # The first instance has taken the file once the second has its answer.
                    p.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(p.wait(), 0)
                    self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{one}\r\n[F]{handed}\r\n")
                finally:
                    p.close()

    def test_sigterm_during_the_no_state_folder_box_ends_with_0(self):
        p = Program(user="nobody")
        try:
            os.chmod(p.folder, 0o755)
            p.start(caption=None, env={"HOME": "/nonexistent", "XDG_CONFIG_HOME": "/proc/no-such-folder"})
            self.assertIsNotNone(find_window("PelmoPlayer"), "the box that no state folder can be made")
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(), 0)
        finally:
            p.close()

    @cost(3)
    def test_kill_9_after_next_keeps_the_new_mark(self):
        p = self.program
        one, two = self.wav("one.wav", 30), self.wav("two.wav", 30)
        p.queue(one, two)
        p.start()
        p.key("ctrl+p")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {one}"))
        expected = f"[T]{one}\r\n[F]{two}\r\n"
        self.assertEqual(eventually(lambda: p.read("PelmoPlayer.pml").decode(), expected), expected)
        p.key("ctrl+n")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {two}"))
        expected = f"[T]{one}\r\n[T]{two}\r\n"
        self.assertEqual(eventually(lambda: p.read("PelmoPlayer.pml").decode(), expected), expected)
        self.assertEqual(eventually(lambda: "PlayIndex=1\r\n" in p.read("PelmoPlayer.ini").decode(), True), True)
        p.proc.kill()
        p.wait()
        self.assertEqual(p.read("PelmoPlayer.pml").decode(), expected)

    @cost(4)
    def test_a_file_on_a_stalled_path_does_not_keep_the_closing_program_alive(self):
        # Every system call on the song's path takes 3 s, as on a stalled network
        # mount: the open never ends in time, and the close does not wait for it.
        p = self.program
        os.mkdir(p.path("slow"))
        song = self.wav("slow/song.wav", 20)
        p.queue(song)
        p.start()
        stall = subprocess.Popen(["strace", "-f", "-o", "/dev/null", "-p", str(p.proc.pid), "-P", song,
                                  "-e", "inject=all:delay_enter=3000000"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def traced():
            """Whether strace holds every thread of the program (those it starts later come with -f)."""
            tracers = []
            for task in os.listdir(f"/proc/{p.proc.pid}/task"):
                try:
                    with open(f"/proc/{p.proc.pid}/task/{task}/status") as f:
                        tracers += [line.split()[1] for line in f if line.startswith("TracerPid:")]
                except OSError:
                    pass
            return bool(tracers) and all(tracer == str(stall.pid) for tracer in tracers)

        try:
            self.assertTrue(wait_until(traced), "strace holds the program")
            p.key("ctrl+p")
            # The caption names the song as its open starts: the close comes with the open under way.
            self.assertIsNotNone(find_window(f"PelmoPlayer ... {song}"), "the open has started")
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(timeout=20), 0, "ends within its bound, not with the stalled file")
            self.assertEqual(p.read("PelmoPlayer.pml").decode(), f"[F]{song}\r\n")
        finally:
            stall.terminate()
            stall.wait()


# Reads the accessibility tree of one program as a screen reader does, over
# AT-SPI, with the system's Python (pyatspi lives there): one JSON list of
# the nodes in tree order, each with its role, name, description, states,
# value (when it has one) and its extents on the screen.
ATSPI_TREE = r"""
import json, sys, pyatspi

def walk(node, depth, out):
    entry = {"role": node.getRoleName(), "name": node.name, "description": node.description, "depth": depth,
             "states": [pyatspi.stateToString(s) for s in node.getState().getStates()]}
    try:
        value = node.queryValue()
        entry["value"], entry["max"] = value.currentValue, value.maximumValue
    except NotImplementedError:
        pass
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        pass
    out.append(entry)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)
    return out

desktop = pyatspi.Registry.getDesktop(0)
apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
# A GTK platform theme brings GTK's own, empty, entry of the same name.
apps = [a for a in apps if a is not None and a.name == sys.argv[1] and a.childCount > 0]
print(json.dumps(walk(apps[0], 0, []) if apps else []))
"""


# Does what a screen reader user does to one object of the program, over
# AT-SPI: argv is the program's name, the object's role and name, and what
# to do: "Toggle" or "Press" (its action), "select" (the list's Selection
# chooses the object), "value N" (its Value set to N). Prints the outcome's
# JSON: what the action or the Selection answered.
ATSPI_DO = r"""
import json, sys, pyatspi

def find(node, role, name):
    if node.getRoleName() == role and node.name == name:
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None

desktop = pyatspi.Registry.getDesktop(0)
apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
app = [a for a in apps if a is not None and a.name == sys.argv[1] and a.childCount > 0][0]
target = find(app, sys.argv[2], sys.argv[3])
what = sys.argv[4]
if what == "select":
    selection = target.parent.querySelection()
    done = selection.selectChild(target.getIndexInParent())
    print(json.dumps({"done": bool(done), "selected": selection.nSelectedChildren,
                      "chosen": selection.getSelectedChild(0).name if selection.nSelectedChildren else None}))
elif what.startswith("value "):
    target.queryValue().currentValue = float(what.split()[1])
    print(json.dumps({"done": True}))
else:
    action = target.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    print(json.dumps({"done": bool(action.doAction(names.index(what)))}))
"""


class ScreenReader(unittest.TestCase):
    """The window as assistive technology reads it: a private session bus,
    the accessibility bus it starts, accessibility switched on as a screen
    reader does, and the tree read with pyatspi."""

    def setUp(self):
        self.program = Program()
        self.bus, self.env = start_session_bus()
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                        "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"],
                       env=self.env, check=True, capture_output=True, timeout=60)

    def tearDown(self):
        self.program.close()
        self.bus.terminate()
        self.bus.wait()
        self.bus.stdout.close()

    def tree(self):
        out = subprocess.run(["/usr/bin/python3", "-c", ATSPI_TREE, "PelmoPlayer"], env=self.env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        return json.loads(out.stdout)

    def node(self, role, name):
        found = [n for n in self.tree() if n["role"] == role and n["name"] == name]
        return found[0] if found else None

    def hint(self):
        """What the hint area of the status bar says."""
        areas = [n for n in self.tree() if n["role"] == "label" and n["description"] == "ヒント"]
        return areas[0]["name"] if areas else None

    def do(self, role, name, what):
        out = subprocess.run(["/usr/bin/python3", "-c", ATSPI_DO, "PelmoPlayer", role, name, what], env=self.env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        return json.loads(out.stdout)

    def start_read(self):
        """Starts the program on the test's bus; its tree once it is there."""
        self.program.start(env={"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"]})
        nodes = wait_until(lambda: (lambda n: n if any(e["role"] == "push button" for e in n) else None)(self.tree()))
        self.assertTrue(nodes, "the program is on the accessibility bus")
        return nodes

    def focused(self):
        return [(n["role"], n["name"]) for n in self.tree() if "focused" in n["states"]]

    def test_a_screen_readers_toggle_marks_an_entry_as_a_click_on_its_box_does(self):
        p = self.program
        p.write("PelmoPlayer.pml", "[F]/music/一曲目.mp3\r\n[T]/music/二曲目.wav\r\n")
        nodes = self.start_read()
        items = [n for n in nodes if n["role"] == "list item"]
        self.assertEqual([(n["name"], "checkable" in n["states"], "checked" in n["states"]) for n in items],
                         [("/music/一曲目.mp3", True, False), ("/music/二曲目.wav", True, True)],
                         "each line is read as checked or not checked")
        self.assertEqual(self.do("list item", "/music/一曲目.mp3", "Toggle"), {"done": True})
        wait_until(lambda: p.text("PelmoPlayer.pml") == "[T]/music/一曲目.mp3\r\n[T]/music/二曲目.wav\r\n", step=0.2)
        self.assertEqual(p.text("PelmoPlayer.pml"), "[T]/music/一曲目.mp3\r\n[T]/music/二曲目.wav\r\n",
                         "the mark is the player's: the list file keeps it")
        self.assertIn("checked", self.node("list item", "/music/一曲目.mp3")["states"])
        self.assertEqual(eventually(lambda: bool(self.node("label", "再生済みの曲数/全曲数 2/2")), True), True,
                         "the counter follows the mark")
        self.assertNotIn("selected", self.node("list item", "/music/一曲目.mp3")["states"], "the selection stays")
        self.do("list item", "/music/二曲目.wav", "Toggle")
        self.assertEqual(eventually(lambda: bool(self.node("label", "再生済みの曲数/全曲数 1/2")), True), True)

    @cost(2)
    def test_a_screen_reader_selects_a_line_plays_it_and_seeks_by_the_bars_value(self):
        """The track plays on from where the bar's value put it."""
        p = self.program
        songs = [p.path("one.wav"), p.path("two.wav")]
        for song in songs:
            tone(song, 20)
        p.queue(*songs)
        self.start_read()
        self.assertEqual(self.do("list item", songs[1], "select"), {"done": True, "selected": 1, "chosen": songs[1]})
        self.assertIn("selected", self.node("list item", songs[1])["states"])
        self.assertNotIn("selected", self.node("list item", songs[0])["states"])
        # The play button plays the line selected, as after a click on it.
        self.do("push button", "再生", "Press")
        self.assertIsNotNone(find_window(f"PelmoPlayer ... {songs[1]}"), "the selected line plays")

        def elapsed():
            """The seconds the elapsed-time label reads."""
            found = [n["name"] for n in self.tree() if n["role"] == "label" and n["name"].startswith("経過時間 ")]
            return int(found[0].split(":")[-1]) if found else None

        # Paused, the bar is given 00:10; the track goes on from there.
        self.do("push button", "一時停止", "Press")
        # The label shows the paused place from the next tick (twice a second) on.
        time.sleep(1)
        paused = elapsed()
        self.do("scroll bar", "再生位置", "value 10000")
        self.do("push button", "一時停止", "Press")
        self.assertTrue(wait_until(lambda: elapsed() != paused), "the track goes on")
        self.assertGreaterEqual(elapsed(), 10, f"the track went on from 00:10, not from 00:{paused:02}")
        self.assertGreaterEqual(self.node("scroll bar", "再生位置")["value"], 10000, "the bar stays where it was put")

    def test_exactly_one_object_says_it_has_the_focus(self):
        p = self.program
        p.write("PelmoPlayer.pml", "[F]/music/一曲目.mp3\r\n[F]/music/二曲目.wav\r\n")
        self.start_read()
        xdo("windowfocus", "--sync", p.window)
        self.assertEqual(eventually(self.focused, [("push button", "再生")]), [("push button", "再生")])
        # Tab to the pages' tabs: the current tab has the focus.
        p.key(" ".join(["Tab"] * 7))
        self.assertEqual(eventually(self.focused, [("page tab", "再生リスト")]), [("page tab", "再生リスト")])
        # Into the list and onto its first line: the line has the focus, not the list.
        p.key("Tab Down")
        self.assertEqual(eventually(self.focused, [("list item", "/music/一曲目.mp3")]),
                         [("list item", "/music/一曲目.mp3")])

    def test_every_control_is_read_by_what_it_does(self):
        p = self.program
        p.write("PelmoPlayer.pml", "[T]/music/一曲目.mp3\r\n[F]/music/二曲目.wav\r\n")
        p.start(env={"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"]})
        def ready():
            nodes = self.tree()
            return nodes if any(n["role"] == "push button" for n in nodes) else None

        nodes = wait_until(ready)
        self.assertTrue(nodes, "the program is on the accessibility bus")
        named = {(n["role"], n["name"]) for n in nodes}
        for name in ("再生", "停止", "前の曲", "次の曲", "一時停止", "上へ", "下へ", "消去", "クリア", "全て未再生", "保存"):
            self.assertIn(("push button", name), named)
        for name in ("ランダム", "ロック"):
            self.assertIn(("check box", name), named)
        for name in ("ファイル", "ファイルを追加", "終了", "演奏", "存在しないｱｲﾃﾑ削除", "歌詞", "ロック"):
            self.assertIn(("menu item", name), named)
        self.assertIn(("list", "再生リスト"), named)
        self.assertIn(("text", "歌詞"), named)
        self.assertIn(("label", "曲の長さ"), named)
        self.assertIn(("label", "経過時間"), named)
        play = [n for n in nodes if n["name"] == "再生"][0]
        self.assertEqual(play["description"], "選択中の曲を再生します")
        items = [n for n in nodes if n["role"] == "list item"]
        self.assertEqual([(n["name"], "checked" in n["states"]) for n in items],
                         [("/music/一曲目.mp3", True), ("/music/二曲目.wav", False)])
        seek = [n for n in nodes if n["role"] == "scroll bar" and n["name"] == "再生位置"]
        self.assertEqual(len(seek), 1)
        self.assertIn("value", seek[0], "the seek bar's place is a value")
        for n in nodes:
            if n["role"] in ("push button", "check box", "scroll bar", "list", "text", "page tab"):
                self.assertTrue(n["name"], f"a {n['role']} without a name")
            self.assertFalse(any(c in n["name"] for c in "◆▲▼○△▽◇□&\t("), n["name"])

    def test_a_dark_desktop_theme_leaves_every_text_and_mark_legible(self):
        p = self.program
        p.start(env={"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"],
                     "QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"})
        xdo("mousemove", "0", "0")

        def ready():
            nodes = self.tree()
            return nodes if any(n["role"] == "push button" for n in nodes) else None

        nodes = wait_until(ready)
        self.assertTrue(nodes, "the program is on the accessibility bus")
        settled_shot(p.window)
        screen = Shot("root")

        def box(role, name):
            found = [n["extents"] for n in nodes if n["role"] == role and n["name"] == name]
            self.assertTrue(found, f"{role} {name}")
            return found[0]

        def strongest(left, top, right, bottom):
            """The region's text (or mark) against what it lies on: the
            contrast of its most legible pixel with its most common colour."""
            pixels = [screen.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]
            ground = max(set(pixels), key=pixels.count)
            return max(contrast(c, ground) for c in pixels)

        # The tabs' captions, the buttons' and the time labels' texts.
        for role, name in (("page tab", "再生リスト"), ("page tab", "歌詞"), ("push button", "再生"),
                           ("label", "曲の長さ"), ("label", "経過時間")):
            x, y, w, h = box(role, name)
            self.assertGreaterEqual(strongest(x + 3, y + 3, x + w - 3, y + h - 3), 4.5, f"{role} {name}")
        # The random box: its caption, and its tick box on its colour.
        x, y, w, h = box("check box", "ランダム")
        self.assertGreaterEqual(strongest(x + 22, y + 1, x + w - 1, y + h - 1), 4.5, "the random box's caption")
        self.assertGreaterEqual(strongest(x + 1, y + 1, x + 18, y + h - 1), 3.0, "the random box's tick box")
        # The seek bar's thumb (at the start of the bar) on its trough.
        x, y, w, h = box("scroll bar", "再生位置")
        trough = screen.pixel(x + w // 2, y + h // 2)
        thumb = [screen.pixel(i, j) for j in range(y, y + h) for i in range(x + 14, x + 60)]
        self.assertGreaterEqual(max(contrast(c, trough) for c in thumb), 3.0, "the seek bar's thumb")

    def test_the_hint_of_the_control_under_the_pointer_comes_back_after_a_menu(self):
        p = self.program
        w = p.start(env={"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"]})
        play = wait_until(lambda: self.node("push button", "再生"))
        self.assertTrue(play, "the program is on the accessibility bus")
        x, y, width, height = play["extents"]
        xdo("mousemove", str(x + width // 2), str(y + height // 2))
        self.assertEqual(eventually(self.hint, "... 選択中の曲を再生します"), "... 選択中の曲を再生します")
        p.key("alt+f", w)
        self.assertEqual(eventually(self.hint, "... 選択したファイルをリストに追加します"),
                         "... 選択したファイルをリストに追加します", "the highlighted item's hint")
        xdo("key", "Escape")
        self.assertEqual(eventually(self.hint, ""), "", "the menu's title has no hint")
        xdo("key", "Escape")
        self.assertEqual(eventually(self.hint, "... 選択中の曲を再生します"), "... 選択中の曲を再生します",
                         "the pointer is still on the play button")


def form_section(program):
    text = program.read("PelmoPlayer.ini").decode()
    return text[text.index("[FORM]"):]


class UnderAWindowManager(unittest.TestCase):
    """The same program under openbox, which frames the window."""

    def setUp(self):
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": DISPLAY},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.program = Program()

        def managing():
            """Whether openbox has taken the screen: it names the current desktop then."""
            return subprocess.run(["xdotool", "get_desktop"], env={**os.environ, "DISPLAY": DISPLAY},
                                  capture_output=True, timeout=60).returncode == 0

        if not wait_until(managing):
            self.tearDown()
            self.fail("openbox does not manage the screen")

    def tearDown(self):
        self.program.close()
        self.wm.terminate()
        self.wm.wait()

    def restart_and_quit(self, times):
        sections = []
        for _ in range(times):
            window = self.program.start()
            self.assertIsNotNone(window)
            # Framed, placed and given the focus by openbox before the key comes.
            self.assertTrue(wait_until(lambda: xdo("getactivewindow", check=False) == window),
                            "the window manager has taken the window")
            self.program.key("ctrl+q")
            self.assertEqual(self.program.wait(), 0)
            sections.append(form_section(self.program))
        return sections

    @cost(3)
    def test_restarts_keep_the_designed_geometry(self):
        sections = self.restart_and_quit(6)
        self.assertEqual(sections, [sections[0]] * 6, "the window neither grows nor moves")

    @cost(3)
    def test_restarts_keep_a_stored_geometry(self):
        self.program.write("PelmoPlayer.ini", settings_text(height=420, width=500, top=60, left=70))
        sections = self.restart_and_quit(5)
        expected = "[FORM]\r\nHeight=420\r\nWidth=500\r\nTop=60\r\nLeft=70\r\n\r\n"
        self.assertEqual(sections, [expected] * 5)

    @cost(3)
    def test_restarts_keep_the_place_of_a_size_below_the_minimum(self):
        # The window takes its minimum size; its frame stays at the stored
        # place, also at the screen's top edge.
        for top, left in ((60, 70), (0, 0)):
            with self.subTest(top=top, left=left):
                self.program.write("PelmoPlayer.ini", settings_text(height=60, width=90, top=top, left=left))
                sections = self.restart_and_quit(3)
                place = f"Top={top}\r\nLeft={left}\r\n"
                self.assertTrue(all(place in section for section in sections), sections)
                self.assertEqual(sections, [sections[0]] * 3, "the size found at the first start stays")
                height, width = (int(line.split("=")[1]) for line in sections[0].split("\r\n")[1:3])
                self.assertGreater(height, 60)
                self.assertGreater(width, 90)


class UnderWayland(unittest.TestCase):
    """The program as a native Wayland client of weston's headless backend,
    where a window cannot learn its place on the screen."""

    def setUp(self):
        self.runtime = tempfile.mkdtemp(prefix="pelmo-wayland-")
        os.chmod(self.runtime, 0o700)
        self.log = open(os.path.join(self.runtime, "weston.log"), "wb")
        self.compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=pelmo-wayland", "--idle-time=0"],
            env={**os.environ, "XDG_RUNTIME_DIR": self.runtime}, stdout=self.log, stderr=self.log)
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(self.runtime, "pelmo-wayland"))),
                        "weston listens")
        self.program = Program()

    def tearDown(self):
        self.program.close()
        self.compositor.terminate()
        self.compositor.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def run_once(self):
        """Starts the program on the compositor alone (no X display), waits
        until its window is configured, and ends it with SIGTERM, which
        writes the state files as a close does."""
        p = self.program
        p.start(env={"DISPLAY": None, "XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "pelmo-wayland",
                     "QT_QPA_PLATFORM": "wayland", "WAYLAND_DEBUG": "1"}, caption=None)
        log = p.path("stderr.log")

        def configured():
            with open(log, "rb") as f:
                text = f.read()
            return b"xdg_toplevel@" in text and b"xdg_surface@" in text and b".configure(" in text
        self.assertTrue(wait_until(configured), "a Wayland window is configured")

        def shown():
            """Whether the program has taken the configure and shown a frame after it."""
            with open(log, "rb") as f:
                text = f.read()
            return re.search(rb"\.ack_configure\(.*wl_surface@\d+\.attach\(.*wl_surface@\d+\.commit\(", text, re.S)
        self.assertTrue(wait_until(shown), "the window shows its first frame")
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        os.truncate(log, 0)
        return form_section(p)

    @cost(2)
    def test_runs_natively_and_keeps_the_stored_place(self):
        self.program.write("PelmoPlayer.ini", settings_text(height=405, width=396, top=140, left=193))
        sections = [self.run_once() for _ in range(2)]
        for section in sections:
            self.assertIn("Top=140\r\nLeft=193\r\n", section)
        self.assertEqual(sections[0], sections[1], "the size stays too")


def cases():
    """Every case as "Class.test_name", its cost and the resource it must
    not share with another case at the same time ("-" for none)."""
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    found = []

    def walk(tests):
        for test in tests:
            if isinstance(test, unittest.TestSuite):
                walk(test)
            else:
                method = getattr(test, test._testMethodName)
                found.append((f"{type(test).__name__}.{test._testMethodName}", getattr(method, "cost", 1),
                              getattr(method, "shares", "-")))
    walk(suite)
    return found


def main():
    global BINARY, DISPLAY, OUT_DIR
    # --list: the cases, one a line, for the build to make a test of each.
    if sys.argv[1:] == ["--list"]:
        for name, cost, shares in cases():
            print(name, cost, shares)
        return
    BINARY = os.path.abspath(sys.argv[1])
    OUT_DIR = os.path.dirname(BINARY)
    xvfb, DISPLAY = start_xvfb()
    # After the binary: the classes to run (all when none). PELMO_E2E_ONLY:
    # words of the test names to run among them (all when unset).
    only = os.environ.get("PELMO_E2E_ONLY", "").split()
    argv = [sys.argv[0], "-v"] + [arg for word in only for arg in ("-k", word)] + sys.argv[2:]
    try:
        result = unittest.main(argv=argv, exit=False).result
    finally:
        xvfb.terminate()
        xvfb.wait()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
