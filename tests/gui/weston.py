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
            # No panel and no screen lock: the test sees only the application's windows. No key
            # repeat: on a busy machine a key's release can come late enough for a repeat, and
            # a repeated key acts twice.
            out.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n"
                      "background-color=0xff303030\n[keyboard]\nrepeat-rate=0\n")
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


# Put into a page after its <title>: the page's background takes a colour the test finds on the
# screen, a press of the pointer into it is logged, and each change of document.title is written
# to the console, so that a page made for X11, which reports through its title, reports here too:
# a Wayland window's title is not to be read from outside.
PAGE_REPORTS = """<style>html, body { margin: 0; min-height: 100%%; background: rgb%s; }</style>
<script>
(() => {
  let last = document.title;
  new MutationObserver(() => {
    if (document.title === last) return;
    last = document.title;
    console.log('title ' + last);
  }).observe(document.documentElement, {subtree: true, childList: true, characterData: true});
  addEventListener('mousedown', () => console.log('pointer arrived'), true);
})();
</script>"""

PAGE_COLOUR = (10, 200, 30)


def reporting(page, colour=PAGE_COLOUR):
    """`page` with PAGE_REPORTS put after its first </title>."""
    at = page.index("</title>") + len("</title>")
    return page[:at] + PAGE_REPORTS % (colour,) + page[at:]


def ppm(path):
    """(width, height, body) of a picture file, which ImageMagick turns into a plain PPM
    picture: body holds the rows of (r, g, b) bytes."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                          check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        end = data.index(b"\n", at)
        line = data[at:end]
        at = end + 1
        if not line.startswith(b"#"):
            fields += line.split()
    return int(fields[1]), int(fields[2]), data[at:]


def pixels(path, step=10):
    """{(x, y): (r, g, b)} of every `step`-th pixel, in both directions, of a picture file."""
    width, height, body = ppm(path)
    return {(x, y): tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3])
            for y in range(0, height, step) for x in range(0, width, step)}


class Seat:
    """The keyboard and pointer of a nested Weston, driven with xdotool through the Xvfb that
    Weston's X11 backend reads, and what a page of the application says in the log."""

    def __init__(self, compositor, app):
        self.compositor = compositor
        self.app = app

    def says(self, text):
        """How many of the page's console lines end with `text`."""
        return sum(1 for line in self.app.log() if "JavaScript console:" in line and line.endswith(text))

    def wait_for(self, text, count=1):
        harness.wait_until(lambda: self.says(text) >= count, what=f"the page to say {text!r}")

    def titles(self):
        """The titles the page has set, in order (pages made with `reporting`)."""
        return [line.split(": title ", 1)[1] for line in self.app.log()
                if "JavaScript console:" in line and ": title " in line]

    def wait_for_title(self, pattern, after=0):
        """The first title past the first `after` ones that matches `pattern`."""
        regex = re.compile(pattern)
        return harness.wait_until(lambda: next((t for t in self.titles()[after:] if regex.search(t)), None),
                                  what=f"a title {pattern!r}, after {self.titles()[-3:]}")

    def screen(self):
        return pixels(self.compositor.screenshot(os.path.join(self.compositor.runtime, "screen.png")))

    def shows(self, colour):
        return colour in self.screen().values()

    def press(self, *keys):
        """Presses `keys` one after the other where Weston's keyboard focus is."""
        for key in keys:
            self.compositor.desktop.x(["xdotool", "key", "--clearmodifiers", key], check=True)

    def click_into(self, colour, attempt=0):
        """Clicks into the page shown in `colour`, as a person gives a window the keyboard;
        Weston places windows where it likes. The pointer comes from elsewhere, and each attempt
        aims at another point of the page, so that Weston sees it move into the window even when
        it had missed an earlier move. Nothing when that page is not shown."""
        points = sorted(point for point, shown in self.screen().items() if shown == colour)
        if not points:
            return
        x, y = points[(len(points) // 2 + attempt * 37) % len(points)]
        self.compositor.desktop.x(["xdotool", "mousemove", "1", "1", "mousemove", str(x), str(y),
                                   "click", "1"], check=True)

    def click_until(self, colour, text):
        """Clicks into the page in `colour` until its page says `text`. On a busy machine Weston
        may take the first click before it knows the pointer is in the window; a click that
        arrives is not repeated."""
        before = self.says(text)
        attempts = iter(range(1000))

        def arrived():
            if self.says(text) > before:
                return True
            self.click_into(colour, next(attempts))
            return harness.wait_until_or_none(lambda: self.says(text) > before, 5)
        harness.wait_until(arrived, what=f"a click to make the page say {text!r}")

    def focus(self, colour=PAGE_COLOUR):
        """Gives the page in `colour` (made with `reporting`) the keyboard."""
        self.click_until(colour, "pointer arrived")

    def press_until(self, key, outcome, what):
        """Presses `key` until `outcome()` holds: a key pressed while the window that should
        take it is not yet mapped, or not yet focused, goes elsewhere, and a person presses it
        again."""
        def answered():
            if outcome():
                return True
            self.press(key)
            return harness.wait_until_or_none(outcome, timeout=min(5, harness.remaining()), interval=0.1)
        return harness.wait_until(answered, interval=0, what=what)
