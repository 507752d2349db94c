"""The open and save panels from a real page, answered on GTK's file chooser with xdotool as a
person would: a path typed into the location field and Return, the format chooser clicked and
another entry picked, Escape to cancel. The page checks each answer and reports through its
title; the test checks the files and the desktop's recent-documents list."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from datetime import datetime, timezone

import harness
from menus_test import gi_python

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "chooser_reader.py")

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
    """Answers GTK's file chooser as a user at the keyboard and mouse does. Given the
    application and a Python with the bindings of the accessibility bus (on a desktop whose
    bus starts it), it reads the chooser to see that each step has taken effect (the chooser
    has the focus, the field holds the text typed, the folder is listed) before the next;
    without them it leaves the chooser a pause after each step instead."""

    def __init__(self, desktop, app=None, python=None):
        self.desktop = desktop
        self.app = app
        self.python = python
        self.reading = app is not None and python is not None
        self.title = None

    def read(self):
        """The chooser as chooser_reader.py reports it; {} while it is not shown."""
        if not self.reading:
            return {}
        out = subprocess.run([self.python, READER, str(self.app.process.pid), self.title], env=self.desktop.env,
                             capture_output=True, text=True, timeout=harness.remaining())
        try:
            return json.loads(out.stdout) if out.returncode == 0 else {}
        except ValueError:
            return {}

    def until(self, check, what, pause=0.5):
        """Waits until `check` holds for the chooser as read, or for `pause` where it is not read."""
        if not self.reading:
            time.sleep(pause)
            return None
        seen = {}

        def holds():
            seen["now"] = self.read()
            return check(seen["now"])
        try:
            return harness.wait_until(holds, interval=0.1, what=what)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the chooser {self.title!r} now {seen.get('now')}") from None

    def wait(self, title):
        """The window of the chooser whose title matches the pattern `title`, focused."""
        window = self.desktop.wait_for_window(f"^{title}$")
        self.title = title
        self.window = window
        self.desktop.x(["xdotool", "windowfocus", "--sync", str(window)])
        self.until(lambda chooser: chooser.get("active"), "the chooser to have the focus")
        return window

    def keys(self, *keys):
        """Presses `keys` in the chooser's window."""
        for key in keys:
            if self.reading:
                self.desktop.x(["xdotool", "key", "--window", str(self.window), key], check=True)
            else:
                self.desktop.x(["xdotool", "key", "--clearmodifiers", key], check=True)
                time.sleep(0.3)

    def menu_keys(self, *keys):
        """Presses `keys` where the keyboard is: in a menu that has popped up, its own."""
        for key in keys:
            self.desktop.x(["xdotool", "key", "--clearmodifiers", key], check=True)

    def type(self, text, pause=0.5):
        self.desktop.x(["xdotool", "type", "--delay", "10" if self.reading else "30", text], check=True)
        self.until(lambda chooser: chooser.get("text") == text, f"the field to hold {text!r}", pause)

    def type_location(self, path):
        self.keys("ctrl+l")
        self.until(lambda chooser: chooser.get("text") == "", "the empty location field focused", 0)
        self.type(path)

    def type_name(self, path):
        """Replaces the save panel's name field, which starts focused."""
        self.until(lambda chooser: chooser.get("text") is not None, "the name field focused", 0)
        self.keys("ctrl+a")
        self.type(path, 1)

    def open_folder(self, path, listed):
        """Goes to the folder typed into the location field and waits until it lists `listed`."""
        self.type_location(path + "/")
        self.press("Return", lambda: set(listed) <= set(self.read().get("files", [])), f"the folder to list {listed}")

    def is_closed(self):
        return not self.desktop.windows_named(f"^{self.title}$")

    def press(self, key, outcome=None, what=None):
        """Presses `key` in the chooser until `outcome` (by default: the chooser has closed).
        Now and then the chooser lets a key that answers it go unheard while it is busy with
        the text typed before; a person presses it again, and so does this, in the chooser's
        own window only."""
        outcome = outcome or self.is_closed
        pressed = []

        def answered():
            if outcome():
                return True
            if pressed:
                print(f"pressing {key} again in {self.title!r}: {self.read()}", flush=True)
            pressed.append(key)
            self.desktop.x(["xdotool", "key", "--window", str(self.window), key])
            return harness.wait_until_or_none(outcome, timeout=min(5, harness.remaining()), interval=0.1)
        harness.wait_until(answered, interval=0, what=what or f"the chooser {self.title!r} to close after {key}")

    def press_where_focused(self, key, what):
        """Presses `key` where the keyboard is (a question over the chooser) until the chooser
        has closed."""
        def answered():
            if self.is_closed():
                return True
            self.desktop.x(["xdotool", "key", "--clearmodifiers", key])
            return harness.wait_until_or_none(self.is_closed, timeout=min(5, harness.remaining()), interval=0.1)
        harness.wait_until(answered, interval=0, what=what)

    def click(self, window, dx, from_bottom):
        x, y, _, height = self.desktop.client_geometry(window)
        self.desktop.x(["xdotool", "mousemove", "--sync", str(x + dx), str(y + height - from_bottom),
                        "click", "1"], check=True)
        if not self.reading:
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
        python = gi_python()
        if not python:
            self.skipTest("no Python with the GObject bindings of the accessibility bus (python3-gi)")
        page = PAGE % repr(self.root)
        with harness.Desktop() as desktop:
            # The chooser is read through the machine's accessibility bus, as the menus are.
            if not desktop.use_installed_service("org.a11y.Bus"):
                self.skipTest("the accessibility bus (at-spi2-core) is not installed")
            desktop.env.pop("NO_AT_BRIDGE", None)
            runtime = os.path.join(desktop.folder, "runtime")
            os.makedirs(runtime, mode=0o700)
            subprocess.run(["dbus-update-activation-environment", f"XDG_RUNTIME_DIR={runtime}",
                            f"HOME={desktop.folder}"], env=desktop.env, check=True)
            app = harness.App(desktop, harness.fixture({"index.html": page}))
            recent = os.path.join(app.home, ".local/share/recently-used.xbel")
            now = datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            with open(recent, "w") as out:
                out.write(OTHER_APPLICATION_LIST.format(now=now))
            with app:
                main = desktop.wait_for_window("loading")
                chooser = Chooser(desktop, app, python)

                chooser.wait("Open")
                chooser.type_location(os.path.join(self.root, "a b.txt"))
                chooser.press("Return")
                # The opened file enters the desktop's list under this application's name.
                harness.wait_until(lambda: "a%20b.txt" in harness.read_text(recent), what="the recent entry")
                listed = harness.read_text(recent)
                self.assertIn(f'href="file://{self.root}/a%20b.txt"', listed)
                self.assertIn('bookmark:application name="Probe"', listed)

                chooser.wait("Flat")
                chooser.type_location(os.path.join(self.root, "archive.tar.gz"))
                chooser.press("Return")

                chooser.wait("Many")
                chooser.open_folder(os.path.join(self.root, "many"), ["one.txt", "two.txt"])
                chooser.keys("ctrl+a")
                chooser.until(lambda state: sorted(state.get("selected", [])) == ["one.txt", "two.txt"],
                              "both files selected")
                chooser.press("Return")

                formats = chooser.wait("Formats")
                chooser.open_folder(os.path.join(self.root, "fmt"), ["a.png"])
                app.wait_for_log("format chooser: File Format: [PNG, JPEG]")
                # The format chooser sits at the panel's bottom left; JPEG is its second entry.
                chooser.click(formats, 185, 70)
                chooser.until(lambda state: state.get("menu"), "the format chooser's menu")
                chooser.menu_keys("Down", "Return")
                app.wait_for_log("file panel allows: jpg")
                # Only b.jpg is left in the list, and it is what the panel opens.
                chooser.until(lambda state: state.get("files") == ["b.jpg"], "only b.jpg listed")
                chooser.press("alt+o")

                chooser.wait("Save")
                app.wait_for_log('name "Undefined", allows: txt, format chooser: File Format: [txt file(.txt)]')
                chooser.type_name(os.path.join(self.root, "report"))
                chooser.press("Return")

                chooser.wait("Replace")
                chooser.type_name(os.path.join(self.root, "old"))
                question = lambda: desktop.windows_named("^Replace\\?$")
                chooser.press("Return", question, "the question whether to replace old.txt")
                desktop.x(["xdotool", "windowfocus", "--sync", str(question()[0])], check=True)
                chooser.press_where_focused("Return", "the chooser to close after the question")

                for title in ("Cancel me", "Cancel save"):
                    chooser.wait(title)
                    chooser.press("Escape")

                self.assertEqual(desktop.wait_for_title(main, "^(done|error)"), "done")
                self.assertFalse(os.path.exists(os.path.join(self.root, "old.txt")))
                self.assertFalse(os.path.exists(os.path.join(self.root, "report.txt")))
                # Clearing removes this application's entries only.
                harness.wait_until(lambda: "a%20b.txt" not in harness.read_text(recent), what="the cleared list")
                self.assertIn('href="file:///other/notes.txt"', harness.read_text(recent))


if __name__ == "__main__":
    harness.main()
