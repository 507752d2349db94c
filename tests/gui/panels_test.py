"""The open and save panels from a real page, answered on GTK's file chooser with xdotool as a
person would: a path typed into the location field and Return, the format chooser clicked and
another entry picked, Escape to cancel. The page checks each answer and reports through its
title; the test checks the files and the desktop's recent-documents list."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from datetime import datetime, timezone

import harness

# Each step calls one panel and checks its answer; steps run one after the other.
PAGE = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = %s;
const failures = [];
function check(name, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want)) failures.push(name + ": " + JSON.stringify(got));
}
function panel(method, args) {
  return new Promise((resolve) => {
    window.answer = resolve;
    args.callback = "answer";
    setTimeout(() => tavrin.window[method](JSON.stringify(args)), 50);
  });
}
const keys = (o) => Object.keys(o).sort();
async function run() {
  const one = await panel("openFile", {});
  check("one.keys", keys(one), ["filesArray", "filesCount", "parentDir", "success"]);
  check("one.count", [one.success, one.filesCount, one.parentDir], [true, 1, ROOT]);
  const record = one.filesArray[0];
  check("one.record", [record.filePath, record.fileUrl, record.fileName, record.extension,
                       record.fileSize, record.fileSizeStr, record.isReadable, "parentDir" in record],
        [ROOT + "/a b.txt", "file://" + ROOT + "/a%%20b.txt", "a b.txt", "txt", 1500, "1.5KB", true, false]);

  const flat = await panel("openFile", {title: "Flat", compatible: true});
  check("flat", [flat.success, flat.filePath, flat.parentDir, flat.fileNameWithoutExtension,
                 "filesArray" in flat, "filesCount" in flat], [true, ROOT + "/archive.tar.gz", ROOT, "archive.tar", false, false]);

  const many = await panel("openFile", {title: "Many", allowMulSelection: true});
  check("many", [many.filesCount, many.filesArray.map((r) => r.fileName).sort(), many.parentDir],
        [2, ["one.txt", "two.txt"], ROOT + "/many"]);

  const format = await panel("openFile", {title: "Formats", types: ["png", "jpg"], enableFileFormatCombox: true,
                                          typesDescript: ["PNG", "JPEG"]});
  check("format", [format.filesCount, format.filesArray[0].fileName], [1, "b.jpg"]);
  check("curSaveOpenTypes", tavrin.window.curSaveOpenTypes(), ["png", "jpg"]);

  const saved = await panel("saveFile", {types: ["txt"]});
  check("saved", [saved.success, saved.filePath, saved.fileName, saved.extension, keys(saved).length],
        [true, ROOT + "/report.txt", "report.txt", "txt", 6]);

  const replaced = await panel("saveFile", {title: "Replace", types: ["txt"]});
  check("replaced", [replaced.success, replaced.filePath], [true, ROOT + "/old.txt"]);

  const cancelled = await panel("openFile", {title: "Cancel me"});
  check("cancelled", cancelled, {success: false});
  const cancelledSave = await panel("saveFile", {title: "Cancel save"});
  check("cancelled save", cancelledSave, {success: false});

  tavrin.window.clearAllRecentDocuments();
  document.title = failures.length ? "error " + failures.join("; ").split(ROOT).join("@") : "done";
}
run().catch((e) => { document.title = "error " + e; });
</script>"""

OTHER_APPLICATION_LIST = """<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///other/notes.txt" added="{now}" modified="{now}" visited="{now}">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="Other Editor" exec="other %u" modified="{now}" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
"""


class Chooser:
    """Answers GTK's file chooser as a user at the keyboard and mouse does."""

    def __init__(self, desktop):
        self.desktop = desktop

    def wait(self, title):
        window = self.desktop.wait_for_window(f"^{title}$")
        self.desktop.x(["xdotool", "windowfocus", "--sync", str(window)])
        time.sleep(0.5)  # the chooser finishes loading its folder
        return window

    def keys(self, *keys):
        for key in keys:
            self.desktop.x(["xdotool", "key", "--clearmodifiers", key])
            time.sleep(0.3)

    def type_location(self, path):
        self.keys("ctrl+l")
        self.desktop.x(["xdotool", "type", "--delay", "30", path])
        time.sleep(0.5)

    def type_name(self, path):
        """Replaces the save panel's name field, which starts focused."""
        self.keys("ctrl+a")
        self.desktop.x(["xdotool", "type", "--delay", "30", path])
        time.sleep(1)

    def click(self, window, dx, from_bottom):
        x, y, _, height = self.desktop.client_geometry(window)
        self.desktop.x(["xdotool", "mousemove", "--sync", str(x + dx), str(y + height - from_bottom),
                        "click", "1"])
        time.sleep(0.5)


class PanelsTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-panels-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        for relative, size in (("a b.txt", 1500), ("archive.tar.gz", 3), ("many/one.txt", 1),
                               ("many/two.txt", 1), ("fmt/a.png", 1), ("fmt/b.jpg", 1), ("old.txt", 4)):
            path = os.path.join(self.root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(b"x" * size)

    def test_open_and_save_panels_answer_what_the_user_chose(self):
        page = PAGE % repr(self.root)
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": page}))
            recent = os.path.join(app.home, ".local/share/recently-used.xbel")
            now = datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            with open(recent, "w") as out:
                out.write(OTHER_APPLICATION_LIST.format(now=now))
            with app:
                main = desktop.wait_for_window("loading")
                chooser = Chooser(desktop)

                chooser.wait("Open")
                chooser.type_location(os.path.join(self.root, "a b.txt"))
                chooser.keys("Return")
                # The opened file enters the desktop's list under this application's name.
                harness.wait_until(lambda: "a%20b.txt" in harness.read_text(recent), what="the recent entry")
                listed = harness.read_text(recent)
                self.assertIn(f'href="file://{self.root}/a%20b.txt"', listed)
                self.assertIn('bookmark:application name="Probe"', listed)

                chooser.wait("Flat")
                chooser.type_location(os.path.join(self.root, "archive.tar.gz"))
                chooser.keys("Return")

                chooser.wait("Many")
                chooser.type_location(os.path.join(self.root, "many") + "/")
                chooser.keys("Return", "ctrl+a", "Return")

                formats = chooser.wait("Formats")
                chooser.type_location(os.path.join(self.root, "fmt") + "/")
                chooser.keys("Return")
                app.wait_for_log("format chooser: File Format: [PNG, JPEG]")
                # The format chooser sits at the panel's bottom left; JPEG is its second entry.
                chooser.click(formats, 185, 70)
                chooser.keys("Down", "Return")
                app.wait_for_log("file panel allows: jpg")
                # Only b.jpg is left in the list, and it is what the panel opens.
                chooser.keys("alt+o")

                chooser.wait("Save")
                app.wait_for_log('name "Undefined", allows: txt, format chooser: File Format: [txt file(.txt)]')
                chooser.type_name(os.path.join(self.root, "report"))
                chooser.keys("Return")

                chooser.wait("Replace")
                chooser.type_name(os.path.join(self.root, "old"))
                chooser.keys("Return")
                chooser.wait("Replace\\?")
                chooser.keys("Return")

                chooser.wait("Cancel me")
                chooser.keys("Escape")
                chooser.wait("Cancel save")
                chooser.keys("Escape")

                self.assertEqual(desktop.wait_for_title(main, "^(done|error)"), "done")
                self.assertFalse(os.path.exists(os.path.join(self.root, "old.txt")))
                self.assertFalse(os.path.exists(os.path.join(self.root, "report.txt")))
                # Clearing removes this application's entries only.
                harness.wait_until(lambda: "a%20b.txt" not in harness.read_text(recent), what="the cleared list")
                self.assertIn('href="file:///other/notes.txt"', harness.read_text(recent))


if __name__ == "__main__":
    harness.main()
