"""The dock, sound and clipboard objects from a real page: the badge as the launcher's Update
signal seen by a monitor on the session bus, the X clipboard shared with another client, and
sounds played by libcanberra into an ALSA device that writes what it plays to a file."""

import contextlib
import os
import re
import subprocess
import threading
import unittest
import wave

import harness


def page(script):
    return ("<!doctype html><meta charset='utf-8'><title>loading</title><script>\ntry {\n" + script +
            "\n} catch (e) { document.title = 'fail ' + e; }\n</script>")


class BusMonitor:
    """dbus-monitor on the desktop's session bus, for the launcher's Update signals."""

    RULE = "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"

    def __init__(self, desktop):
        self.desktop = desktop
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(["stdbuf", "-oL", "dbus-monitor", "--session", self.RULE],
                                        env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        threading.Thread(target=self._read, daemon=True).start()
        # Ready once it sees a signal of its own sent after it started.
        def probe():
            subprocess.run(["gdbus", "emit", "--session", "--object-path", "/probe", "--signal",
                            "com.canonical.Unity.LauncherEntry.Update", "'probe'", "@a{sv} {}"],
                           env=desktop.env, check=True, capture_output=True, timeout=30)
            return any('"probe"' in line for line in self.text().splitlines())
        harness.wait_until(probe, interval=0.2, what="the bus monitor")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line)

    def text(self):
        with self.lock:
            return "".join(self.lines)

    def updates(self, uri):
        """(count or None, count-visible) of each Update for `uri`, in order."""
        found = []
        for block in self.text().split("signal time=")[1:]:
            if f'string "{uri}"' not in block:
                continue
            count = re.search(r'string "count"\s+variant\s+int64 (-?\d+)', block)
            visible = re.search(r'string "count-visible"\s+variant\s+boolean (true|false)', block)
            found.append((int(count.group(1)) if count else None, visible and visible.group(1) == "true"))
        return found

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


BADGE_SCRIPT = """
var d = tavrin.dock, seen = [];
seen.push(String(d.badge));
d.setBadge("7");
seen.push(d.badge);
d.badge = "9";
seen.push(d.badge);
d.badge = "new";
seen.push(d.badge);
d.setBadge("");
seen.push(String(d.badge));
document.title = "badges " + seen.join(",");
"""

CLIPBOARD_SCRIPT = """
var c = tavrin.clipboard;
c.copy("first");
c.copy("round trip \\u2713 & more");
var back = c.paste();
if (back !== "round trip \\u2713 & more") throw "paste gave " + back;
document.title = "pasted [" + back.substring(0, 10) + "]";
setInterval(function () { document.title = "pasted [" + c.paste() + "]"; }, 200);
"""


class DockTest(unittest.TestCase):
    def test_the_badge_reaches_the_launcher_and_reads_back(self):
        with harness.Desktop() as desktop:
            monitor = BusMonitor(desktop)
            self.addCleanup(monitor.stop)
            with harness.App(desktop, harness.fixture({"index.html": page(BADGE_SCRIPT)})) as app:
                window = desktop.wait_for_window("^(badges|fail) ")
                self.assertEqual(desktop.title(window), "badges undefined,7,9,new,undefined")
                uri = f"application://{app.identifier}.desktop"
                expected = [(7, True), (9, True), (None, False), (None, False)]
                harness.wait_until(lambda: len(monitor.updates(uri)) >= 4,
                                   what=f"four Update signals, now {monitor.text()}")
                self.assertEqual(monitor.updates(uri), expected)
                self.assertFalse([l for l in app.log() if "Dock" in l], app.log())


class ClipboardTest(unittest.TestCase):
    def test_copy_paste_and_another_x_client(self):
        with harness.Desktop() as desktop:
            with harness.App(desktop, harness.fixture({"index.html": page(CLIPBOARD_SCRIPT)})):
                window = desktop.wait_for_window(r"^(pasted|fail)")
                desktop.wait_for_title(window, r"^pasted \[round trip \u2713 & more\]$")
                # Another X client reads what the page copied ...
                self.assertEqual(desktop.x(["xclip", "-o", "-selection", "clipboard"]), "round trip \u2713 & more")
                # ... and the page reads what another X client copied.
                self.serve(desktop, "text/plain;charset=utf-8", "from xclip, line 1\nline 2".encode())
                desktop.wait_for_title(window, r"^pasted \[from xclip, line 1")
                png = subprocess.run(["convert", "-size", "4x4", "xc:red", "png:-"], capture_output=True,
                                     check=True).stdout
                self.serve(desktop, "image/png", png)
                desktop.wait_for_title(window, r"^pasted \[\]$")

    def serve(self, desktop, target, data):
        """Makes a foreground xclip the clipboard's owner, serving `data` as `target`."""
        xclip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"],
                                 env=desktop.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        xclip.stdin.write(data)
        xclip.stdin.close()
        self.addCleanup(lambda: (xclip.terminate(), xclip.wait(timeout=10)))


def write_tone(path, frames=4000, rate=8000):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as tone:
        tone.setnchannels(1)
        tone.setsampwidth(2)
        tone.setframerate(rate)
        tone.writeframes(bytes(((i * 37) % 256 for i in range(frames * 2))))


class SoundTest(unittest.TestCase):
    """ALSA reads ~/.asoundrc: a `file` device writes what is played, a missing card fails."""

    @contextlib.contextmanager
    def run_page(self, script, alsa_config, alsa_setup=None):
        with harness.Desktop() as desktop:
            public = harness.fixture({"index.html": page(script + "\ndocument.title = 'played';")})
            app = harness.App(desktop, public)
            write_tone(os.path.join(app.public, "sounds", "tone.wav"))
            played = os.path.join(app.root, "played.raw")
            with open(os.path.join(app.home, ".asoundrc"), "w") as out:
                out.write(alsa_config.format(played=played))
            if alsa_setup:
                # ALSA's own configuration in place of the system's: it defines no device at all.
                desktop.env["ALSA_CONFIG_PATH"] = os.path.join(app.home, ".asoundrc")
            with app:
                desktop.wait_for_window("^played$")
                yield app, played

    FILE_DEVICE = 'pcm.!default {{\n type file\n slave.pcm "null"\n file "{played}"\n format "raw"\n}}\n'
    NO_CARD = "pcm.!default {{\n type hw\n card 99\n}}\n"

    def played_bytes(self, path):
        return os.path.getsize(path) if os.path.exists(path) else 0

    def test_play_finds_the_bundles_file_and_a_missing_one_plays_nothing(self):
        script = 'tavrin.sound.play("public/sounds/missing.wav"); tavrin.sound.play("public/sounds/tone.wav");'
        with self.run_page(script, self.FILE_DEVICE) as (app, played):
            # The tone's 4000 frames of 16 bits reach the device.
            harness.wait_until(lambda: self.played_bytes(played) >= 8000,
                               what=f"the tone on the device, now {self.played_bytes(played)} bytes")
            self.assertFalse([l for l in app.log() if "Cannot play" in l], app.log())

    def test_play_system_plays_the_theme_sound(self):
        script = 'tavrin.sound.playSystem("no-such-sound-in-any-theme"); tavrin.sound.playSystem("bell");'
        with self.run_page(script, self.FILE_DEVICE) as (app, played):
            harness.wait_until(lambda: self.played_bytes(played) > 0, what="the bell on the device")
            self.assertFalse([l for l in app.log() if "Cannot play" in l], app.log())

    def test_without_a_device_nothing_fails_and_the_log_says_so_once(self):
        script = ('tavrin.sound.play("public/sounds/tone.wav"); tavrin.sound.play("public/sounds/tone.wav");'
                  'tavrin.sound.playSystem("bell");')
        with self.run_page(script, self.NO_CARD) as (app, _):
            app.wait_for_log("Cannot play sounds")
            self.assertEqual(len([l for l in app.log() if "Cannot play sounds" in l]), 1, app.log())

    def test_with_no_device_defined_the_log_says_so_rather_than_not_found(self):
        script = 'tavrin.sound.play("public/sounds/tone.wav");'
        with self.run_page(script, "", alsa_setup="no devices") as (app, _):
            app.wait_for_log("Cannot play sounds")
            lines = [l for l in app.log() if "Cannot play sounds" in l]
            self.assertEqual(len(lines), 1, app.log())
            self.assertIn("tone.wav): no sound device is there (File or data not found)", lines[0])


if __name__ == "__main__":
    harness.main()
