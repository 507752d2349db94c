"""Harness of the GUI tests: a private desktop (Xvfb, a D-Bus session bus, optionally the
openbox window manager) and applications packed from fixture folders, launched with their own
home and XDG folders. Pages report to the test through document.title, which the window's
title follows.

Waits follow events (a window, a title, a log line, a file) and are bounded by one deadline
for the whole test script, not by a time per step: on a loaded machine every step is slower,
and what matters is that the test ends before its runner gives up on it."""

import atexit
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

# The time by which the whole test script must be done, in seconds since the epoch: run-gui-test
# sets it a little before it stops the script, so a wait that never ends fails with its reason.
DEADLINE = float(os.environ.get("TAVRIN_TEST_DEADLINE") or time.time() + 280)


def remaining():
    """Seconds left before the test's deadline (at least a moment, to look once more)."""
    return max(DEADLINE - time.time(), 0.5)


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIP_CODE)


def wait_until(predicate, timeout=None, interval=0.05, what="condition"):
    """The first true value of `predicate`, asked every `interval` seconds. Without a
    `timeout` the wait lasts until the test's deadline: give one only where a short wait is
    part of what the test does (asking again after it)."""
    limit = remaining() if timeout is None else timeout
    deadline = time.monotonic() + limit
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {limit:.0f}s waiting for {what}")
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


def wait_until_or_none(predicate, timeout=None, interval=0.05):
    """As wait_until, but answers None instead of failing when the time is up."""
    try:
        return wait_until(predicate, timeout, interval)
    except AssertionError:
        return None


# The session bus of a test desktop: the usual session bus, except that it starts only the
# services in the test's own folder. A developer's machine has real portals, notification
# daemons and file managers installed, which the standard service folders would start in place
# of the test's stand-ins (or beside a test that checks their absence).
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir={tmpdir}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
"""


# The system bus of a test desktop: a bus of the system type that starts only the services in
# the test's own folder, so that the machine's logind, Avahi or UPower never answer a test. A
# test that needs a system service puts a stand-in there or gives the desktop a bus of its own.
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir={tmpdir}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
"""


def installed_service_folders():
    """The folders a standard session bus starts services from, in its order."""
    data_home = os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
    data_dirs = (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":")
    return [os.path.join(folder, "dbus-1", "services") for folder in [data_home, *data_dirs, "/usr/share"] if folder]


class Desktop:
    """Xvfb on a free display with a private session bus that starts only the services put in
    `services` and a private system bus that starts only those in `system_services`;
    `window_manager` adds openbox."""

    def __init__(self, window_manager=False, width=1280, height=800):
        self.window_manager = window_manager
        self.size = (width, height)
        self.processes = []
        self.env = dict(os.environ)
        self.folder = tempfile.mkdtemp(prefix="tavrin-desktop-")
        self.services = os.path.join(self.folder, "services")
        os.makedirs(self.services)
        self.system_services = os.path.join(self.folder, "system-services")
        os.makedirs(self.system_services)

    def __enter__(self):
        self.env["DISPLAY"] = f":{self._start_xvfb()}"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus("session", SESSION_BUS_CONFIG, self.services)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._start_bus("system", SYSTEM_BUS_CONFIG, self.system_services)
        self.env["GSETTINGS_BACKEND"] = "memory"
        self.env["NO_AT_BRIDGE"] = "1"
        if self.window_manager:
            openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.processes.append(openbox)
            wait_until(lambda: self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).find("window id") >= 0,
                       what="the window manager")
        return self

    def _start_bus(self, kind, config_text, services):
        """Starts a bus from `config_text` that starts the services in `services`; answers its
        address. Services the bus starts see this desktop's display."""
        config = os.path.join(self.folder, f"{kind}-bus.conf")
        with open(config, "w") as out:
            out.write(config_text.format(tmpdir=tempfile.gettempdir(), services=services))
        bus = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--print-address"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        if not address:
            raise RuntimeError(f"the private {kind} bus did not start")
        return address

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
            if wait_until_or_none(lambda: xvfb.poll() is not None or os.path.exists(socket_file)) \
                    and xvfb.poll() is None:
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

    def use_installed_service(self, name):
        """Lets this desktop's bus start the machine's own `name` service, for a test that needs
        the real one; False when the machine has none (the test then skips and says why)."""
        for folder in installed_service_folders():
            installed = os.path.join(folder, name + ".service")
            if os.path.isfile(installed):
                shutil.copy(installed, os.path.join(self.services, name + ".service"))
                return True
        return False

    def x(self, command, check=False):
        """Runs an X client on this display; answers its standard output."""
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=remaining())
        if check and result.returncode != 0:
            raise AssertionError(f"{command} failed: {result.stderr}")
        return result.stdout

    def windows_named(self, pattern):
        out = self.x(["xdotool", "search", "--onlyvisible", "--name", pattern])
        return [int(line) for line in out.split()]

    def wait_for_window(self, pattern, timeout=None):
        return wait_until(lambda: (self.windows_named(pattern) or [None])[0], timeout,
                          what=f"a window titled {pattern!r}")

    def title(self, window):
        return self.x(["xdotool", "getwindowname", str(window)]).strip()

    def wait_for_title(self, window, pattern, timeout=None):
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

    def focus(self, window):
        """Gives the window the keyboard: under a window manager by activating it, as a click
        would; without one by setting the input focus, which is then all there is."""
        if self.window_manager:
            self.x(["xdotool", "windowactivate", "--sync", str(window)], check=True)
        else:
            self.x(["xdotool", "windowfocus", "--sync", str(window)], check=True)

    def key(self, window, keys):
        """Presses `keys` (one or more, between spaces) in the window as a person would: the
        window gets the focus and the keys go to it as real key events. A key sent to the window
        itself would be a synthetic event, which a window manager never lets reach the page."""
        self.focus(window)
        self.x(["xdotool", "key", "--clearmodifiers", *keys.split()], check=True)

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
        # Tests that start and stop the application themselves, rather than with "with",
        # still leave no bundle behind.
        atexit.register(self._remove_root)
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
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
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

    def wait_for_log(self, text, timeout=None):
        return wait_until(lambda: any(text in line for line in self.log()), timeout,
                          what=f"log line {text!r}")

    def stop(self):
        """Ends the application; afterwards log() holds all it wrote."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=min(30, remaining()))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if getattr(self, "reader", None):
            # Child processes that still hold the output open end soon after the application.
            self.reader.join(timeout=min(10, remaining()))

    def _remove_root(self):
        if getattr(self, "process", None):
            self.stop()
        shutil.rmtree(self.root, ignore_errors=True)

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


def holds_file(pid, target):
    """Whether process `pid` has a descriptor open on `target`, as /proc/PID/fd names it (a
    path, or "pipe:[INODE]")."""
    try:
        entries = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for entry in entries:
        try:
            if os.readlink(f"/proc/{pid}/fd/{entry}") == target:
                return True
        except OSError:
            pass
    return False


def programs_running(path):
    """Ids of the processes whose command line names `path` (a script run by its interpreter
    included)."""
    found = []
    needle = os.fsencode(path)
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as command:
                    if needle in command.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
    return found


def wait_for_programs_to_end(path):
    """Waits until no process runs the program at `path`: once the programs a test has had
    started are done, whatever they were going to write has been written."""
    wait_until(lambda: not programs_running(path), interval=0.1, what=f"every run of {path} to end")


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
