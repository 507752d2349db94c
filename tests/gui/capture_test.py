"""Screen capture from a real page: the Xvfb screen written as a PNG file with the screen's
size and what it shows (a page of one known colour), and targets that cannot be written (a
missing folder, a read-only one as an unprivileged user) answering success false with an
error. Pages act on keys the test presses and report through document.title."""

import json
import os
import re
import shutil
import struct
import subprocess
import threading
import unittest
import zlib

import harness

SCREEN = (1280, 800)
COLOUR = (10, 200, 30)
NOBODY = 65534

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<style>html, body { margin: 0; height: 100%; background: rgb(10, 200, 30); }</style>
<script>
const TARGETS = TARGETS_JSON;
let reports = 0;
function say(what) { document.title = what + ' #' + (++reports); }
let answers = [];
function captured(answer) {
  answers.push(answer);
  if (answers.length === TARGETS.length) say('captured ' + JSON.stringify(answers));
}
document.addEventListener('keydown', (event) => {
  if (event.key !== 'c') return;
  answers = [];
  for (const path of TARGETS)
    tavrin.window.capture(JSON.stringify({filePath: path, callback: 'captured'}));
});
say('ready');
</script>"""


def read_png(path):
    """(width, height, rows of (r, g, b) pixels), decoded here from the file's own chunks:
    8-bit truecolour or palette pictures, with or without alpha, not interlaced."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG file")
    at, chunks, palette = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            chunks.append(body)
    if depth != 8 or interlace:
        raise AssertionError(f"unexpected PNG layout: depth {depth}, interlace {interlace}")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        if colour_type == 3:
            rows.append([palette[v] for v in line])
        elif channels in (1, 2):
            rows.append([(line[i],) * 3 for i in range(0, stride, channels)])
        else:
            rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
    return width, height, rows


class UnprivilegedApp(harness.App):
    """The application run as an unprivileged user, so that folder rights hold even when the
    tests run as root."""

    def start(self):
        if os.geteuid() == 0:
            for folder, _, files in os.walk(self.root):
                for name in [folder] + [os.path.join(folder, f) for f in files]:
                    os.chown(name, NOBODY, NOBODY)
            prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
        else:
            prefix = []
        executable = os.path.join(self.bundle, "Contents", "Linux", "tavrin")
        env = self.env()
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"  # the private bus admits its owner only
        self.process = subprocess.Popen(prefix + [executable], env=env, cwd=self.root,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        errors="replace")
        threading.Thread(target=self._read, daemon=True).start()
        return self


class CaptureTest(unittest.TestCase):
    def captured(self, desktop, window, reports):
        desktop.key(window, "c")
        title = desktop.wait_for_title(window, rf"^captured .* #{reports}$")
        return json.loads(title[len("captured "):].rsplit(" #", 1)[0])

    def test_the_screen_is_written_with_its_size_and_content(self):
        with harness.Desktop(window_manager=True, width=SCREEN[0], height=SCREEN[1]) as desktop:
            out = os.path.join(desktop.folder, "shots")
            os.makedirs(out)
            target = os.path.join(out, "screen shot.png")
            with open(target, "w") as older:
                older.write("an older file that the picture replaces")
            missing = os.path.join(desktop.folder, "missing", "shot.png")
            public = harness.fixture({"index.html": PAGE.replace("TARGETS_JSON", json.dumps([target, missing]))})
            with harness.App(desktop, public) as app:
                window = desktop.wait_for_window(r"^ready #1$")
                x, y, width, height = desktop.client_geometry(window)
                centre = (x + width // 2, y + height // 2)
                reports = 1

                def coloured_capture():
                    nonlocal reports
                    reports += 1
                    answers = self.captured(desktop, window, reports)
                    self.assertEqual(answers[0], {"success": True})
                    self.assertFalse(answers[1]["success"])
                    self.assertTrue(answers[1].get("error"), answers[1])
                    shot = read_png(target)
                    return shot if shot[2][centre[1]][centre[0]] == COLOUR else None

                shot_width, shot_height, rows = harness.wait_until(coloured_capture, interval=0.5,
                                                                   what="the page's colour in the picture")
                self.assertEqual((shot_width, shot_height), SCREEN)
                self.assertNotEqual(rows[2][2], COLOUR, "the whole screen, not only the window")
                self.assertFalse(os.path.exists(os.path.dirname(missing)))
                self.assertEqual(sorted(os.listdir(out)), ["screen shot.png"], "no temporary file stays")

    def test_a_read_only_folder_answers_an_error(self):
        if os.geteuid() == 0 and not shutil.which("setpriv"):
            self.skipTest("setpriv is needed to run the application as an unprivileged user")
        with harness.Desktop(window_manager=True, width=SCREEN[0], height=SCREEN[1]) as desktop:
            read_only = os.path.join(desktop.folder, "read-only")
            os.makedirs(read_only)
            os.chmod(desktop.folder, 0o755)
            os.chmod(read_only, 0o555)
            target = os.path.join(read_only, "shot.png")
            public = harness.fixture({"index.html": PAGE.replace("TARGETS_JSON", json.dumps([target]))})
            with UnprivilegedApp(desktop, public) as app:
                window = desktop.wait_for_window(r"^ready #1$")
                answers = self.captured(desktop, window, 2)
                self.assertFalse(answers[0]["success"], answers)
                self.assertRegex(answers[0].get("error", ""), re.compile("denied|permission", re.I))
                self.assertEqual(os.listdir(read_only), [])


if __name__ == "__main__":
    harness.main()
