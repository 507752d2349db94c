"""The status icon from a real page against a stand-in tray host (status_watcher.py) on the
private session bus: started after the application, the host still receives the registration
(the application logged once that there was none); the item shows the configured icon, tooltip
and menu; its Activate brings a hidden main window back; choosing an entry fires "statusitem"
on the main page's document with {tag, title}."""

import json
import os
import struct
import subprocess
import threading
import unittest
import zlib

import harness
from notification_test import gi_python

WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "status_watcher.py")

PAGE = """<!doctype html><meta charset="utf-8"><title>ready</title><script>
document.addEventListener("statusitem", (e) => {
  document.title = "chose " + JSON.stringify([e.detail, e.bubbles, e.target === document]);
});
</script>"""

CONFIG = {"AppExInfo": {"statusItem": {"icon": "public/tray.png", "tooltip": "Probe is running",
                                       "items": [{"title": "Open", "tag": 1}, {"title": "Sync now", "tag": 7}]}}}


def png(width, height):
    """A small opaque PNG, as a text of latin-1 characters for harness.fixture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\x20\x80\xff\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Watcher:
    def __init__(self, desktop):
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen([gi_python(), WATCHER], env=desktop.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        harness.wait_until(lambda: "owner" in self.output(), what="the stand-in tray host")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.strip())

    def output(self):
        with self.lock:
            return list(self.lines)

    def registrations(self):
        return [json.loads(line) for line in self.output() if line.startswith("{")]

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        harness.wait_until(lambda: f"done {command}" in self.output(), what=f"{command} answered")

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class StatusIconTest(unittest.TestCase):
    def setUp(self):
        if not gi_python():
            harness.skip("no Python with GLib's bindings (python3-gi) for the stand-in tray host")

    def test_a_late_tray_host_gets_the_icon_which_reopens_the_window_and_fires_statusitem(self):
        public = harness.fixture({"index.html": PAGE, "project.json": json.dumps(CONFIG)})
        with open(os.path.join(public, "tray.png"), "wb") as out:
            out.write(png(3, 2))
        with harness.Desktop() as desktop:
            with harness.App(desktop, public) as app:
                main = desktop.wait_for_window("^ready$")
                app.wait_for_log("status icon: no tray host runs on this desktop")
                watcher = Watcher(desktop)
                try:
                    harness.wait_until(lambda: watcher.registrations(), what="the registration")
                    item = watcher.registrations()[0]
                    self.assertRegex(item["service"], r"^org\.kde\.StatusNotifierItem-\d+-1$")
                    self.assertEqual([item["id"], item["title"], item["tooltip"], item["icon"]],
                                     ["org.tavrin.test.Probe", "Probe", "Probe is running", [3, 2]])
                    self.assertEqual(item["labels"], [[1, "Open"], [2, "Sync now"]])

                    desktop.close(main)
                    harness.wait_until(lambda: not desktop.is_mapped(main), what="the main window hidden")
                    watcher.send("activate")
                    harness.wait_until(lambda: desktop.is_mapped(main), what="the main window shown again")

                    watcher.send("choose 2")
                    title = desktop.wait_for_title(main, "^chose ")
                    self.assertEqual(json.loads(title[len("chose "):]),
                                     [{"tag": 7, "title": "Sync now"}, True, True])
                finally:
                    watcher.stop()
                self.assertEqual(len([l for l in app.log() if "no tray host" in l]), 1)


if __name__ == "__main__":
    harness.main()
