"""Files and folders dragged onto the window from a real drag source (a small GTK client
offering text/uri-list, dragged with xdotool): the page's drop callback receives the accepted
items' records, the type filter compares extensions exactly, a drop of nothing acceptable
shows the "Prompt" alert, and the drag source learns whether its drop was taken."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

import harness

HERE = os.path.dirname(os.path.abspath(__file__))

# Each accepted drop moves the page to its next drop settings.
PAGE = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = %s;
let drops = 0;
function short(result) {
  return JSON.stringify({success: result.success, count: result.filesCount,
                         items: result.filesArray.map((r) => [r.fileName, r.extension, r.fileSizeStr,
                                                              r.isReadable, "parentDir" in r])});
}
var app = {
  dragDropJSCallback(result) {
    drops += 1;
    if (drops === 1) tavrin.window.setDragDropAllowFileTypes(JSON.stringify({fileTypes: ["png"]}));
    if (drops === 2) {
      tavrin.window.setDragDropAllowFile(JSON.stringify({enableFile: false}));
      tavrin.window.setDragDropAllowDirectory(JSON.stringify({enableDir: false}));
    }
    document.title = "drop" + drops + " " + short(result).split(ROOT).join("@");
  }
};
window.onload = () => { document.title = "ready"; };
</script>"""


def gi_python():
    """A Python that has GTK's bindings (python3-gi), for the drag source."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        check = "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"
        if candidate and subprocess.run([candidate, "-c", check], capture_output=True).returncode == 0:
            return candidate
    return None


class DragSource:
    """The drag source client offering `paths`, placed right of the application's window."""

    def __init__(self, desktop, python, paths):
        self.desktop = desktop
        uris = ["file://" + urllib.parse.quote(path) for path in paths]
        self.process = subprocess.Popen([python, os.path.join(HERE, "drag_source.py"), "1120", "300", *uris],
                                        env=desktop.env, stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        harness.wait_until(lambda: "ready" in self.lines, what="the drag source")
        self.window = desktop.wait_for_window("^drag source$")

    def _read(self):
        try:
            for line in self.process.stdout:
                self.lines.append(line.strip())
        except ValueError:  # closed by close()
            pass

    def drag_to(self, x, y):
        sx, sy, width, height = self.desktop.client_geometry(self.window)
        start = (sx + width // 2, sy + height // 2)
        move = lambda px, py: self.desktop.x(["xdotool", "mousemove", "--sync", str(px), str(py)])
        move(*start)
        self.desktop.x(["xdotool", "mousedown", "1"])
        for step in range(1, 11):
            move(start[0] + (x - start[0]) * step // 10, start[1] + (y - start[1]) * step // 10)
            time.sleep(0.05)
        move(x + 1, y + 1)
        time.sleep(0.3)
        self.desktop.x(["xdotool", "mouseup", "1"])

    def outcome(self):
        harness.wait_until(lambda: "end" in self.lines, what="the end of the drag")
        return "failed" if any(line.startswith("failed") for line in self.lines) else "taken"

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class DropsTest(unittest.TestCase):
    def setUp(self):
        self.python = gi_python()
        if not self.python:
            self.skipTest("no Python with GTK's bindings (python3-gi) for the drag source")
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-drops-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "a folder"))
        for name, size in (("notes 1.txt", 1500), ("a.png", 10), ("b.PNG", 10)):
            with open(os.path.join(self.root, name), "wb") as out:
                out.write(b"x" * size)

    def drop(self, desktop, *names):
        source = DragSource(desktop, self.python, [os.path.join(self.root, name) for name in names])
        try:
            source.drag_to(500, 400)
            return source
        finally:
            self.addCleanup(source.close)

    def test_drops_reach_the_page_through_the_drop_settings(self):
        with harness.Desktop() as desktop:
            with harness.App(desktop, harness.fixture({"index.html": PAGE % repr(self.root)})) as app:
                main = desktop.wait_for_window("ready")

                source = self.drop(desktop, "notes 1.txt", "a folder")
                title = desktop.wait_for_title(main, "^drop1 ")
                self.assertEqual(source.outcome(), "taken")
                self.assertTrue(title.startswith('drop1 {"success":true,"count":2,'), title)
                self.assertIn('["notes 1.txt","txt","1.5KB",true,false]', title)
                self.assertIn('["a folder","",', title)
                app.wait_for_log("[MainWebView draggingEntered:]")

                source = self.drop(desktop, "a.png", "b.PNG")
                title = desktop.wait_for_title(main, "^drop2 ")
                self.assertEqual(source.outcome(), "taken")
                self.assertTrue(title.startswith('drop2 {"success":true,"count":1,"items":[["a.png",'), title)

                source = self.drop(desktop, "a.png")
                alert = desktop.wait_for_window("^Prompt$")
                app.wait_for_log("Prompt: Does not support drag and drop files or directories")
                # The source waits for the answer while the alert is shown.
                self.assertEqual(source.lines, ["ready"])
                desktop.key(alert, "Return")
                self.assertEqual(source.outcome(), "failed")
                self.assertTrue(desktop.title(main).startswith("drop2 "))


if __name__ == "__main__":
    harness.main()
