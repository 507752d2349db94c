"""Weston as a test desktop. Two forms:

- nested: Weston's X11 backend in the private Xvfb of a harness.Desktop; Weston takes its seat
  (keyboard and pointer) from the X server, and what it shows is the Xvfb screen, which
  `import -window root` or xdotool reach;
- headless: Weston's headless backend, which has no input devices and so no seat at all.

Either can run XWayland beside it (`xwayland=True`): `x_env()` is then the environment of an X
client inside that Wayland session (DISPLAY of the XWayland server and WAYLAND_DISPLAY both
set), `env()` that of a Wayland client. The Weston socket lives in a runtime folder of its own;
applications run with that folder as theirs."""

import os
import re
import shutil
import subprocess
import tempfile

import harness


def available():
    """Why Weston tests cannot run here, or None."""
    if not shutil.which("weston"):
        return "weston is not installed (Debian package weston)"
    return None


class Weston:
    def __init__(self, desktop, backend="nested", width=1024, height=700, xwayland=False):
        self.desktop = desktop
        self.backend = backend
        self.size = (width, height)
        self.xwayland = xwayland
        self.process = None
        self.runtime = tempfile.mkdtemp(prefix="tavrin-weston-", dir=desktop.folder)
        os.chmod(self.runtime, 0o700)
        self.socket = os.path.join(self.runtime, "wayland-test")
        self.log_file = os.path.join(self.runtime, "weston.log")
        self.x_display = None

    def __enter__(self):
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as out:
            # No panel and no screen lock: the test sees only the application's windows.
            out.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n"
                      "background-color=0xff303030\n")
        backend = "x11-backend.so" if self.backend == "nested" else "headless-backend.so"
        command = ["weston", f"--backend={backend}", f"--socket={os.path.basename(self.socket)}",
                   f"--config={config}", f"--log={self.log_file}", "--idle-time=0",
                   f"--width={self.size[0]}", f"--height={self.size[1]}"]
        if self.xwayland:
            if not shutil.which("Xwayland"):
                raise RuntimeError("Xwayland is not installed (Debian package xwayland)")
            command.append("--xwayland")
        env = dict(self.desktop.env, XDG_RUNTIME_DIR=self.runtime)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        harness.wait_until(lambda: self.process.poll() is not None or os.path.exists(self.socket),
                           timeout=30, what="the Weston socket")
        if self.process.poll() is not None:
            raise RuntimeError("weston did not start:\n" + self.log())
        if self.xwayland:
            found = harness.wait_until(
                lambda: self.process.poll() is not None
                or re.search(r"xserver listening on display (:\d+)", self.log()),
                timeout=30, what="the XWayland display")
            if self.process.poll() is not None:
                raise RuntimeError("weston ended before XWayland listened:\n" + self.log())
            self.x_display = found.group(1)
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if exc[0] is not None:
            print("---- weston log ----\n" + self.log(), flush=True)

    def log(self):
        try:
            return harness.read_text(self.log_file)
        except OSError:
            return ""

    def env(self):
        """The environment of a Wayland client of this Weston."""
        env = dict(self.desktop.env, WAYLAND_DISPLAY=self.socket, GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        return env

    def x_env(self):
        """The environment of an X client of this session's XWayland server."""
        env = dict(self.desktop.env, WAYLAND_DISPLAY=self.socket, DISPLAY=self.x_display,
                   GDK_BACKEND="x11")
        return env

    def screenshot(self, path):
        """The nested Weston's output as the Xvfb screen shows it, saved as a PNG file."""
        self.desktop.x(["import", "-window", "root", path], check=True)
        return path


# What makes a client of one display or another; the rest of a client's environment is its own.
DISPLAY_KEYS = ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")


class WestonApp(harness.App):
    """An application started in a Weston session: as a Wayland client, or with `as_x_client`
    as an X client of the session's XWayland."""

    def __init__(self, weston, public, as_x_client=False, **kwargs):
        super().__init__(weston.desktop, public, **kwargs)
        self.weston = weston
        self.as_x_client = as_x_client

    def env(self):
        env = super().env()
        display = self.weston.x_env() if self.as_x_client else self.weston.env()
        env.pop("DISPLAY", None)
        env.update({key: display[key] for key in DISPLAY_KEYS if key in display})
        # WebKit's sandbox hands its web processes the Wayland socket as named inside the
        # runtime folder, so the application runs with Weston's.
        env["XDG_RUNTIME_DIR"] = self.weston.runtime
        env["WAYLAND_DISPLAY"] = os.path.basename(self.weston.socket)
        return env
