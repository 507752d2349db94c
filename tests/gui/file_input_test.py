"""File inputs from a real page, answered on GTK's chooser with keys: with
AppExInfo.fileInputAttributes, <input type=file multiple> takes every file selected (Ctrl+A), a
link among them, and the page reads each one's name, size and contents as they are on disk; a
name that is not UTF-8, which the page could not read, is refused with a message and the
chooser stays open. Without the key an input chooses one file, as before."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from menus_test import gi_python
from panels_test import Chooser

# The page reports what each chosen file holds, as FileReader reads it, Base64-encoded.
PAGE = """<!doctype html><meta charset="utf-8"><title>input</title><style>body{margin:0}</style>
<input id="f" type="file" %s style="width:300px;height:80px">
<script>
function read(file) {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result.split(",")[1] || "");
    reader.onerror = () => resolve("error " + reader.error.name);
    reader.readAsDataURL(file);
  });
}
const input = document.getElementById("f");
input.onchange = async () => {
  document.title = "changed " + input.files.length;
  const chosen = [];
  for (const file of input.files)
    chosen.push({name: file.name, size: file.size, path: file.webkitRelativePath,
                 data: await read(file)});
  document.title = "chosen " + JSON.stringify(chosen);
};
</script>"""

NOT_UTF8 = b"caf\xe9.txt"
REFUSAL = "is not in the encoding of file names; the chooser stays open"


def base64_of(data):
    import base64
    return base64.b64encode(data).decode()


class FileInputTest(unittest.TestCase):
    def setUp(self):
        self.python = gi_python()
        if not self.python:
            self.skipTest("no Python with the GObject bindings of the accessibility bus (python3-gi)")
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-inputs-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.picks = os.path.join(self.root, "picks")
        os.makedirs(self.picks)
        self.write("picks/one.txt", b"first file\n")
        self.write("picks/two.bin", bytes(range(256)) + b"\0tail")
        self.write("elsewhere.txt", b"behind the link")
        os.symlink(os.path.join(self.root, "elsewhere.txt"), os.path.join(self.picks, "link.txt"))
        self.odd = os.path.join(self.root, "odd")
        os.makedirs(self.odd)
        self.write("odd/plain.txt", b"plain")
        self.write(os.path.join(b"odd", NOT_UTF8), b"latin-1 name")

    def write(self, relative, data):
        root = os.fsencode(self.root) if isinstance(relative, bytes) else self.root
        with open(os.path.join(root, relative), "wb") as out:
            out.write(data)

    def choose(self, attribute, configured, answer):
        """Starts an application whose page has a file input with `attribute`, clicks it and
        answers the chooser with `answer(chooser)`; answers what the page read."""
        files = {"index.html": PAGE % attribute}
        if configured:
            files["project.json"] = json.dumps({"AppExInfo": {"fileInputAttributes": True}})
        with harness.Desktop(window_manager=True) as desktop:
            # The chooser is read through the machine's accessibility bus, as in the panels test.
            if not desktop.use_installed_service("org.a11y.Bus"):
                self.skipTest("the accessibility bus (at-spi2-core) is not installed")
            desktop.env.pop("NO_AT_BRIDGE", None)
            runtime = os.path.join(desktop.folder, "runtime")
            os.makedirs(runtime, mode=0o700)
            subprocess.run(["dbus-update-activation-environment", f"XDG_RUNTIME_DIR={runtime}",
                            f"HOME={desktop.folder}"], env=desktop.env, check=True)
            self.desktop = desktop
            with harness.App(desktop, harness.fixture(files)) as app:
                self.app = app
                window = desktop.wait_for_window("^input$")
                desktop.x(["xdotool", "mousemove", "--window", str(window), "40", "30", "click", "1"],
                          check=True)
                answer(Chooser(desktop, app, self.python))
                title = desktop.wait_for_title(window, "^chosen ")
                return json.loads(title[len("chosen "):])

    def on_disk(self, name):
        with open(os.path.join(os.fsencode(self.picks), os.fsencode(name)), "rb") as source:
            return base64_of(source.read())

    def select_all_in_picks(self, chooser):
        chooser.wait("Open")
        chooser.open_folder(self.picks, ["one.txt", "two.bin", "link.txt"])
        chooser.keys("ctrl+a")

    def test_multiple_takes_every_selected_file_as_on_disk(self):
        def answer(chooser):
            # A name that is not UTF-8 cannot reach the page: the user is told, and the
            # chooser stays open for another choice.
            chooser.wait("Open")
            chooser.open_folder(self.odd, ["plain.txt"])
            chooser.keys("ctrl+a")
            chooser.until(lambda state: len(state.get("selected", [])) == 2, "both odd files selected")
            told = lambda: self.desktop.windows_named("^Unreadable Name$")
            refused = lambda: any(REFUSAL in line for line in self.app.log())
            # Return is pressed again only until the chooser has refused the choice: once more
            # would answer the message.
            chooser.press("Return", refused, "the refusal of the unreadable name")
            harness.wait_until(told, what="the message about the unreadable name")
            harness.wait_until(lambda: self.dismiss(told, chooser), what="the message answered")
            self.assertTrue(self.desktop.windows_named("^Open$"), "the chooser stays open")
            chooser.wait("Open")
            self.select_all_in_picks(chooser)
            chooser.until(lambda state: len(state.get("selected", [])) == 3, "the three files selected")
            chooser.press("Return")

        chosen = self.choose("multiple", True, answer)
        self.assertEqual(sorted(entry["name"] for entry in chosen), ["link.txt", "one.txt", "two.bin"])
        for entry in chosen:
            with self.subTest(name=entry["name"]):
                self.assertEqual(entry["data"], self.on_disk(entry["name"]))
                self.assertEqual(entry["size"], os.path.getsize(os.path.join(self.picks, entry["name"])))
                self.assertEqual(entry["path"], "")
        self.assertEqual(sum(REFUSAL in line for line in self.app.log()), 1)

    def dismiss(self, told, chooser):
        """Answers the message `told()` finds, if it is shown; true once the chooser has the
        focus again with no message over it."""
        for window in told():
            self.desktop.x(["xdotool", "windowfocus", "--sync", str(window)])
            self.desktop.x(["xdotool", "key", "--clearmodifiers", "Return"])
            harness.wait_until_or_none(lambda: not told(), timeout=min(5, harness.remaining()), interval=0.1)
        return not told() and chooser.read().get("active")

    def test_without_the_key_the_input_chooses_one_file(self):
        def answer(chooser):
            self.select_all_in_picks(chooser)
            # Ctrl+A selects no more than one file in a chooser of one file.
            chooser.until(lambda state: len(state.get("selected", [])) == 1, "one file selected")
            chooser.press("Return")

        chosen = self.choose("multiple", False, answer)
        self.assertEqual(len(chosen), 1, chosen)
        self.assertIn(chosen[0]["name"], ("link.txt", "one.txt", "two.bin"))
        self.assertEqual(chosen[0]["data"], self.on_disk(chosen[0]["name"]))


if __name__ == "__main__":
    harness.main()
