"""Files whose names, or whose folders' names, are bytes that are not UTF-8, each beside a decoy
named as the page would spell it (U+FFFD for each bad byte), handed to a real page through
GTK's file chooser, findFile and a real drag: the page never receives a path that names a
decoy, copyFile of what it received never touches one, and neither does the desktop's
recent-documents list. The disk is compared afterwards."""

import json
import os
import shutil
import tempfile
import unittest
import urllib.parse

import harness
from drops_test import DragSource, gi_python
from panels_test import Chooser

BAD = b"names/bad\xff\xfe.txt"
BAD_DECOY = "names/bad\ufffd\ufffd.txt".encode()
FOLDER = b"dir\xff"
FOLDER_DECOY = "dir\ufffd".encode()

# The page acts on every path it is given as a page would: it copies the item into OUT.
PAGE = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = %s, OUT = %s;
let calls = 0, copies = 0;
function call(method, args) {
  return new Promise((resolve) => {
    const name = "answer" + (++calls);
    window[name] = (result) => { delete window[name]; resolve(result); };
    args.callback = name;
    setTimeout(() => tavrin.window[method](JSON.stringify(args)), 50);
  });
}
async function copyBack(paths) {
  for (const path of paths) await call("copyFile", {src: path, dest: OUT + "/copy" + (++copies)});
  return paths.map((path) => path.split(ROOT).join("@"));
}
const pathsOf = (result) => result.success ? (result.filesArray || [result]).map((r) => r.filePath) : [];
var app = {
  async dragDropJSCallback(result) {
    const paths = await copyBack(pathsOf(result));
    document.title = "drop " + JSON.stringify({count: result.filesCount, paths: paths});
  }
};
async function run() {
  const report = {};
  const flat = await call("openFile", {title: "Flat", compatible: true});
  report.flat = [flat.success, await copyBack(pathsOf(flat))];
  const found = await call("findFile", {dir: ROOT, fileName: "inner"});
  report.found = found.files;
  // A page saves by writing where the record says.
  const saved = await call("saveFile", {title: "Save here"});
  report.saved = saved.success;
  if (saved.success) await call("copyFile", {src: ROOT + "/plain.txt", dest: saved.filePath});
  document.title = "panels " + JSON.stringify(report);
}
run().catch((e) => { document.title = "error " + e; });
</script>"""


def contents_below(folder):
    """{relative path (bytes): content} of every file below `folder`."""
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as source:
                found[os.path.relpath(path, folder)] = source.read()
    return found


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


class UndecodableNamesTest(unittest.TestCase):
    def setUp(self):
        self.python = gi_python()
        if not self.python:
            self.skipTest("no Python with GTK's bindings (python3-gi) for the drag source")
        top = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-names-"))
        self.addCleanup(shutil.rmtree, top, True)
        self.root = os.fsencode(os.path.join(top, "items"))
        self.out = os.path.join(top, "out")
        os.makedirs(self.out)
        for relative, text in ((BAD, b"real"), (BAD_DECOY, b"decoy"), (b"plain.txt", b"plain"),
                               (FOLDER + b"/inner.txt", b"real inner"),
                               (FOLDER_DECOY + b"/inner.txt", b"decoy inner")):
            path = os.path.join(self.root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(text)
        self.before = contents_below(self.root)

    def at(self, relative):
        return os.path.join(self.root, relative)

    def test_the_page_never_gets_a_path_that_names_a_decoy(self):
        root_text = os.fsdecode(self.root)
        page = PAGE % (json.dumps(root_text), json.dumps(self.out))
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": page}))
            recent = os.path.join(app.home, ".local/share/recently-used.xbel")
            with app:
                main = desktop.wait_for_window("loading")
                chooser = Chooser(desktop)
                # The location field takes a folder as a URI, whose escapes spell its bytes; a
                # name typed after it is a display name, so only a folder's name can be bad here.
                chooser.wait("Flat")
                chooser.type_location(file_uri(self.at(FOLDER)) + "/inner.txt")
                chooser.keys("Return")
                chooser.wait("Save here")
                chooser.type_name(file_uri(self.at(FOLDER)) + "/new.txt")
                chooser.keys("Return")

                title = desktop.wait_for_title(main, "^(panels|error) ")
                self.assertTrue(title.startswith("panels "), title)
                report = json.loads(title[len("panels "):])
                self.assertEqual(report["flat"], [False, []])
                self.assertEqual(report["saved"], False)
                # The decoy folder is found as itself, once; the real folder is left out.
                self.assertEqual(report["found"], [os.fsdecode(FOLDER_DECOY + b"/inner.txt")])
                for name in ("/dir%FF/inner.txt", "/dir%FF/new.txt"):
                    app.wait_for_log(name + ": its path is not UTF-8 text")

                source = DragSource(desktop, self.python, [self.at(BAD), self.at(FOLDER + b"/inner.txt"),
                                                          self.at(b"plain.txt")])
                self.addCleanup(source.close)
                source.drag_to(500, 400)
                title = desktop.wait_for_title(main, "^drop ")
                self.assertEqual(source.outcome(), "taken")
                self.assertEqual(json.loads(title[len("drop "):]), {"count": 1, "paths": ["@/plain.txt"]})

                # A drop of nothing the page could name back is refused as any other.
                refused = DragSource(desktop, self.python, [self.at(BAD)])
                self.addCleanup(refused.close)
                refused.drag_to(500, 400)
                alert = desktop.wait_for_window("^Prompt$")
                desktop.x(["xdotool", "windowfocus", "--sync", str(alert)])
                desktop.x(["xdotool", "key", "Return"])
                self.assertEqual(refused.outcome(), "failed")

                harness.wait_until(lambda: os.path.exists(recent) and "plain.txt" in harness.read_text(recent),
                                   what="the recent entry")
                # GTK's chooser lists what it was given under the real bytes; nothing names a decoy.
                self.assertNotIn("%EF%BF%BD", harness.read_text(recent))

        self.assertEqual(contents_below(self.root), self.before)
        self.assertEqual(contents_below(self.out), {"copy1": b"plain"})


if __name__ == "__main__":
    harness.main()
