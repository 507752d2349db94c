"""Harness of the GUI tests: a private desktop (Xvfb, a D-Bus session bus, optionally the
openbox window manager) and applications packed from fixture folders, launched with their own
home and XDG folders. Pages report to the test through document.title, which the window's
title follows."""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BUILD = os.environ.get("TAVRIN_BUILD", os.path.join(os.getcwd(), "build"))
SOURCE = os.environ.get("TAVRIN_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
SKIP_CODE = 77


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIP_CODE)


def wait_until(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


# Test displays start here, away from the numbers desktops and other tools take first.
FIRST_DISPLAY = 20


def reserve_display(number):
    """An open lock file that keeps display `number` for this process until it is closed;
    None when another test holds it or a server of someone else's seems to use it."""
    lock = open(os.path.join(tempfile.gettempdir(), f"tavrin-display-{number}.lock"), "a")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        lock.close()
        return None
    if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
        lock.close()
        return None
    return lock


def wait_until_or_none(predicate, timeout=20.0, interval=0.05):
    """As wait_until, but answers None instead of failing when the time is up."""
    try:
        return wait_until(predicate, timeout, interval)
    except AssertionError:
        return None


class Desktop:
    """Xvfb on a free display with a private session bus; `window_manager` adds openbox."""

    def __init__(self, window_manager=False, width=1280, height=800):
        self.window_manager = window_manager
        self.size = (width, height)
        self.processes = []
        self.env = dict(os.environ)
        self.folder = tempfile.mkdtemp(prefix="tavrin-desktop-")

    def __enter__(self):
        self.env["DISPLAY"] = f":{self._start_xvfb()}"
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        bus.stdout.close()
        self.env["GSETTINGS_BACKEND"] = "memory"
        self.env["NO_AT_BRIDGE"] = "1"
        if self.window_manager:
            openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.processes.append(openbox)
            wait_until(lambda: self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).find("window id") >= 0,
                       what="the window manager")
        return self

    def _start_xvfb(self):
        """Starts Xvfb on a display number that this harness reserved, and answers the number
        once the server's socket file is there. Servers left to choose their own display
        (-displayfd) all try :0 first, and one that starts beside a running :0 can take over
        the socket file of that display: the clients that connect through the file, sandboxed
        web processes among them, then reach the wrong server or none."""
        for number in range(FIRST_DISPLAY, FIRST_DISPLAY + 500):
            reservation = reserve_display(number)
            if not reservation:
                continue
            xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
                 "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            socket_file = f"/tmp/.X11-unix/X{number}"
            if wait_until_or_none(lambda: xvfb.poll() is not None or os.path.exists(socket_file),
                                  timeout=10) and xvfb.poll() is None:
                self.processes.append(xvfb)
                self.display_reservation = reservation
                return number
            if xvfb.poll() is None:
                xvfb.kill()
            xvfb.wait()
            reservation.close()
        raise RuntimeError("Xvfb did not start")

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.folder, ignore_errors=True)
        if getattr(self, "display_reservation", None):
            self.display_reservation.close()

    def x(self, command, check=False):
        """Runs an X client on this display; answers its standard output."""
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"{command} failed: {result.stderr}")
        return result.stdout

    def windows_named(self, pattern):
        out = self.x(["xdotool", "search", "--onlyvisible", "--name", pattern])
        return [int(line) for line in out.split()]

    def wait_for_window(self, pattern, timeout=30.0):
        return wait_until(lambda: (self.windows_named(pattern) or [None])[0], timeout,
                          what=f"a window titled {pattern!r}")

    def title(self, window):
        return self.x(["xdotool", "getwindowname", str(window)]).strip()

    def wait_for_title(self, window, pattern, timeout=30.0):
        regex = re.compile(pattern)
        return wait_until(lambda: regex.search(self.title(window)) and self.title(window), timeout,
                          what=f"title {pattern!r} (now {self.title(window)!r})")

    def client_geometry(self, window):
        """(x, y, width, height) of the window's client area, top-left origin."""
        out = self.x(["xwininfo", "-id", str(window)])
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def frame_extents(self, window):
        """(left, right, top, bottom) decorations that the window manager added, or zeros."""
        out = self.x(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
        numbers = re.findall(r"\d+", out.split("=", 1)[1]) if "=" in out else []
        return tuple(int(n) for n in numbers) if len(numbers) == 4 else (0, 0, 0, 0)

    def frame_size(self, window):
        _, _, width, height = self.client_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return (width + left + right, height + top + bottom)

    def is_mapped(self, window):
        return "IsViewable" in self.x(["xwininfo", "-id", str(window)])

    def key(self, window, keys):
        self.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.x(["xdotool", "key", "--window", str(window), "--clearmodifiers", keys])

    def answer_dialog(self, title, keys):
        """Finds the dialog titled `title`, focuses it and presses `keys` in it, as a person would."""
        dialog = self.wait_for_window("^" + re.escape(title) + "$")
        self.x(["xdotool", "windowactivate", "--sync", str(dialog)], check=True)
        wait_until(lambda: self.x(["xdotool", "getactivewindow"]).strip() == str(dialog),
                   what="the dialog focused")
        for key in keys.split():
            self.x(["xdotool", "key", "--clearmodifiers", key], check=True)

    def close(self, window):
        """Closes the window as its close button does: the window manager sends
        WM_DELETE_WINDOW. Without a window manager the window's own Ctrl+W does the same."""
        if self.window_manager:
            self.x(["wmctrl", "-i", "-c", hex(window)], check=True)
        else:
            self.key(window, "ctrl+w")


class App:
    """An application bundle made from a public folder, run with its own home folder."""

    def __init__(self, desktop, public, name="Probe", shell=None, extra_pack_args=()):
        self.desktop = desktop
        self.root = tempfile.mkdtemp(prefix="tavrin-app-")
        self.bundle = os.path.join(self.root, f"{name}.app")
        self.home = os.path.join(self.root, "home")
        for folder in ("", ".config", ".local/share", ".cache", "run"):
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
        os.chmod(os.path.join(self.home, "run"), 0o700)
        self.name = name
        self.identifier = f"org.tavrin.test.{name}"
        # Test bundles keep the shell whole: stripping each one would only cost time.
        command = [os.path.join(BUILD, "bin", "tavrin-pack"), "--public", public, "--name", name,
                   "--identifier", self.identifier, "--no-strip", "--out", self.bundle, *extra_pack_args]
        if shell:
            command += ["--shell", shell]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        self.process = None
        self.lines = []
        self.lock = threading.Lock()

    @property
    def public(self):
        return os.path.join(self.bundle, "Contents", "Resources", "public")

    @property
    def preferences(self):
        return os.path.join(self.home, ".config", self.identifier, "preferences.plist")

    def env(self):
        env = dict(self.desktop.env)
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.home, "run"))
        return env

    def run_as(self, uid, gid):
        """Makes the next start() run the application as this user (the caller must be root);
        the bundle and the home folder become the user's, and the private session bus, which
        admits only its own user, is not used."""
        for folder, _, files in os.walk(self.root):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.lchown(name, uid, gid)
        os.chmod(self.root, 0o755)
        self.prefix = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
        self.extra_env = {"DBUS_SESSION_BUS_ADDRESS": "disabled:"}

    def start(self):
        executable = os.path.join(self.bundle, "Contents", "Linux", "tavrin")
        env = self.env()
        env.update(getattr(self, "extra_env", {}))
        self.process = subprocess.Popen(getattr(self, "prefix", []) + [executable], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors="replace")
        threading.Thread(target=self._read, daemon=True).start()
        return self

    def _read(self):
        with self.process.stdout as output:
            for line in output:
                with self.lock:
                    self.lines.append(line.rstrip("\n"))
                if os.environ.get("TAVRIN_TEST_VERBOSE"):
                    print("app:", line, end="", flush=True)

    def log(self):
        with self.lock:
            return list(self.lines)

    def wait_for_log(self, text, timeout=20.0):
        return wait_until(lambda: any(text in line for line in self.log()), timeout,
                          what=f"log line {text!r}")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        if exc[0] is not None:
            print(f"---- application log (DISPLAY={self.desktop.env.get('DISPLAY')}) ----\n"
                  + "\n".join(self.log()), flush=True)
        shutil.rmtree(self.root, ignore_errors=True)


def descendants(pid):
    """Ids of the processes below `pid`, at any depth: a sandboxed web process runs below
    the sandbox's own processes."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/status") as status:
                    parents[int(entry)] = next(int(line.split()[1]) for line in status if line.startswith("PPid:"))
            except (OSError, StopIteration):
                pass
    found, frontier = [], [pid]
    while frontier:
        children = [child for child, parent in parents.items() if parent == frontier[-1]]
        frontier.pop()
        found += children
        frontier += children
    return found


def processes_named(pid, name):
    """`pid` and the processes below it whose program is called `name`."""
    named = []
    for each in [pid] + descendants(pid):
        try:
            with open(f"/proc/{each}/cmdline", "rb") as command:
                if os.path.basename(command.read().split(b"\0")[0]) == os.fsencode(name):
                    named.append(each)
        except OSError:
            pass
    return named


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return source.read()


def fixture(files):
    """A public folder made from {relative path: text}; removed when the process ends."""
    folder = tempfile.mkdtemp(prefix="tavrin-public-")
    for relative, text in files.items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    import atexit
    atexit.register(shutil.rmtree, folder, True)
    return folder


def main():
    """Runs the unittest cases of the calling script; exit code 0, 1 or 77 (all skipped)."""
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIP_CODE)
    sys.exit(0)
