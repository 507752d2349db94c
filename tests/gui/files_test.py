"""The window object's file operations from a real page: copy, move, remove and createDir on a
fixture tree (relative and "~/" sources are taken from the application's working directory),
findFile, revealInFinder against a stand-in file manager that owns
org.freedesktop.FileManager1 on the private session bus (and, without one, the containing
folder opened by the default handler), and preveiwFile reaching the default application for
text/plain that a temporary XDG data folder registers."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "file_manager_service.py")

# call() answers with the callback's result; silent() tells whether a call answered at all:
# callbacks arrive in posting order, so once a later call has answered, an earlier answer
# would have come first.
CALLS = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = %s;
let serial = 0;
function call(method, args, processType) {
  return new Promise((resolve) => {
    const name = "answer" + (++serial);
    window[name] = (result) => { delete window[name]; resolve(result); };
    args.callback = name;
    const text = JSON.stringify(args);
    if (processType === undefined) tavrin.window[method](text);
    else tavrin.window[method](text, processType);
  });
}
async function silent(method, args) {
  let answered = false;
  const name = "silent" + (++serial);
  window[name] = () => { answered = true; };
  args.callback = name;
  tavrin.window[method](JSON.stringify(args));
  await call("getFileInfo", {filePath: ROOT});
  return answered;
}
// Titles are kept short: the fixture folder is written as "@".
function finish(results) { document.title = "done " + JSON.stringify(results).split(ROOT).join("@"); }
window.onerror = (message) => { document.title = "error " + message; };
</script>"""

# The answers are checked in the page (window titles do not carry long texts); the test then
# checks the files.
EDGE_CASES = """<script>
const failures = [];
function check(name, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want)) failures.push(name + ": " + JSON.stringify(got));
}
async function run() {
  const ok = {success: true}, refused = {success: false};
  const isFile = {success: false, error: "call method error: " + ROOT + "/a.txt is file"};
  check("no src", await silent("copyFile", {dest: ROOT + "/x"}), false);
  check("empty src", await silent("copyFile", {src: "", dest: ROOT + "/x"}), false);
  check("no path", await silent("removeFile", {}), false);
  check("existing dest", await call("copyFile", {src: ROOT + "/a.txt", dest: ROOT + "/b.txt"}), refused);
  check("folder copy", await call("copyFile", {src: ROOT + "/folder", dest: ROOT + "/folder copy"}), ok);
  check("copyDir", await call("copyDir", {src: ROOT + "/folder", dest: ROOT + "/folder-dir-copy"}), ok);
  check("copyDir of a file", await call("copyDir", {src: ROOT + "/a.txt", dest: ROOT + "/never.txt"}), isFile);
  check("moveDir of a file", await call("moveDir", {src: ROOT + "/a.txt", dest: ROOT + "/never.txt"}), isFile);
  check("removeDir of a file", await call("removeDir", {path: ROOT + "/a.txt"}), isFile);
  const noDest = await call("copyFile", {src: ROOT + "/a.txt"});
  check("no dest", [noDest.success, typeof noDest.error], [false, "string"]);
  check("missing relative src", await call("moveFile", {src: "missing.txt", dest: ROOT + "/never.txt"}),
        {success: false, error: ROOT + "/missing.txt is not exists."});
  check("relative src", await call("copyFile", {src: "a.txt", dest: "relative copy.txt"}), ok);
  check("~/ src", await call("moveFile", {src: "~/t.txt", dest: "tilde moved.txt"}), ok);
  check("spaces", await call("moveFile", {src: ROOT + "/with space/s p.txt",
                                          dest: ROOT + "/with space/moved s p.txt"}), ok);
  check("removeFile of a folder", await call("removeFile", {path: ROOT + "/folder-dir-copy"}), ok);
  check("relative removeDir", await call("removeDir", {path: "folder copy/"}), ok);
  check("createDir", await call("createDir", {path: ROOT + "/x/y/z"}), ok);
  check("createDir again", await call("createDir", {path: ROOT + "/x/y/z"}),
        {success: false, error: ROOT + "/x/y/z/ is not exists."});
  check("createDir atts", await call("createDir", {path: ROOT + "/private/inner",
                                                   atts: {NSFilePosixPermissions: 0o750}}), ok);
  check("createDir refused atts", await call("createDir", {path: ROOT + "/refused",
                                                           atts: {NSFileCreationDate: 0}}),
        {success: false, error: "atts: NSFileCreationDate cannot be set on this system"});
  check("shared copy", await call("$_$_copyFileOrDir_withProcessType_",
                                  {src: ROOT + "/a.txt", dest: ROOT + "/shared.txt"}, "file"), ok);
  check("shared remove", await call("$_$_removeFileOrDir_withProcessType_", {path: ROOT + "/a.txt"}, "dir"),
        isFile);
  check("shared move", await call("$_$_moveFileOrDir_withProcessType_",
                                  {src: ROOT + "/shared.txt", dest: ROOT + "/shared moved.txt"}, "file"), ok);
  document.title = failures.length ? "error " + failures.join("; ") : "done {}";
}
run().catch((e) => { document.title = "error " + e; });
</script>"""

FIND = """<script>
async function run() {
  const r = {};
  for (const [key, args] of [["png", {dir: ROOT, fileName: "png"}],
                             ["none", {dir: ROOT, fileName: "absent"}],
                             ["noName", {dir: ROOT, fileName: ""}],
                             ["bundle", {fileName: "index.html"}]]) {
    let returned;
    const answer = await new Promise((resolve) => {
      window.found = resolve;
      returned = tavrin.window.findFile(JSON.stringify(Object.assign({callback: "found"}, args)));
    });
    r[key] = {returned: returned, answer: answer, same: JSON.stringify(answer) === returned};
  }
  finish(r);
}
run().catch((e) => { document.title = "error " + e; });
</script>"""

REVEAL = """<script>
call("revealInFinder", {filePath: %s}).then(finish);
</script>"""

PREVIEW = """<script>
call("preveiwFile", {filePath: %s}).then(finish);
</script>"""


def gi_python():
    """A Python that has GLib's bindings (python3-gi), for the stand-in file manager."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import gi; gi.require_version('Gio', '2.0')"],
                                        capture_output=True).returncode == 0:
            return candidate
    return None


def register_handler(app, record, mime_types):
    """A default application for `mime_types` in the application's XDG data folder: a script
    that appends its arguments to `record`."""
    applications = os.path.join(app.home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    script = os.path.join(app.root, "handler.sh")
    with open(script, "w") as out:
        out.write(f'#!/bin/sh\nfor item in "$@"; do echo "$item" >> "{record}"; done\n')
    os.chmod(script, 0o755)
    with open(os.path.join(applications, "tavrin-test-viewer.desktop"), "w") as out:
        out.write("[Desktop Entry]\nType=Application\nName=Test viewer\n"
                  f"Exec={script} %f\nMimeType={';'.join(mime_types)};\nNoDisplay=true\n")
    with open(os.path.join(applications, "mimeapps.list"), "w") as out:
        out.write("[Default Applications]\n" +
                  "".join(f"{mime}=tavrin-test-viewer.desktop\n" for mime in mime_types))


def lines(path):
    return harness.read_text(path).splitlines() if os.path.exists(path) else []


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-files-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.previous = os.getcwd()
        self.addCleanup(os.chdir, self.previous)

    def write(self, relative, text=""):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text)

    def at(self, relative):
        return os.path.join(self.root, relative)

    def run_page(self, desktop, body, prepare=None, timeout=None):
        """Runs the page in the fixture folder as working directory; answers its results."""
        page = CALLS % json.dumps(self.root) + body
        app = harness.App(desktop, harness.fixture({"index.html": page}))
        if prepare:
            prepare(app)
        os.chdir(self.root)
        with app:
            window = desktop.wait_for_window("^(loading|done|error)")
            title = desktop.wait_for_title(window, "^(done|error) ", timeout)
            self.assertTrue(title.startswith("done "), title)
            return app, json.loads(title[len("done "):].replace("@", self.root))

    def test_copy_move_remove_and_create_dir(self):
        self.write("a.txt", "alpha")
        self.write("b.txt", "bravo")
        self.write("folder/inner/deep.txt", "deep")
        self.write("~/t.txt", "tilde")
        self.write("with space/s p.txt", "spaced")
        with harness.Desktop() as desktop:
            self.run_page(desktop, EDGE_CASES)
        self.assertEqual(harness.read_text(self.at("b.txt")), "bravo")
        for copy in ("folder", "folder copy", "folder-dir-copy"):
            exists = copy == "folder"
            self.assertEqual(os.path.exists(self.at(copy + "/inner/deep.txt")), exists, copy)
        self.assertFalse(os.path.exists(self.at("never.txt")))
        self.assertEqual(harness.read_text(self.at("relative copy.txt")), "alpha")
        self.assertEqual(harness.read_text(self.at("tilde moved.txt")), "tilde")
        self.assertFalse(os.path.exists(self.at("~/t.txt")))
        self.assertEqual(harness.read_text(self.at("with space/moved s p.txt")), "spaced")
        self.assertTrue(os.path.isdir(self.at("x/y/z")))
        for folder in ("private", "private/inner"):
            self.assertEqual(stat.S_IMODE(os.stat(self.at(folder)).st_mode), 0o750, folder)
        self.assertFalse(os.path.exists(self.at("refused")))
        self.assertEqual(harness.read_text(self.at("shared moved.txt")), "alpha")
        self.assertEqual(harness.read_text(self.at("a.txt")), "alpha")

    def test_find_file_returns_what_the_callback_receives(self):
        self.write("images/logo.png")
        self.write("png/readme.txt")
        self.write("docs/notes.txt")
        os.symlink(self.at("images"), self.at("docs/images-link"))
        os.symlink(".", self.at("docs/loop"))
        with harness.Desktop() as desktop:
            _, r = self.run_page(desktop, FIND)
        for key, answer in r.items():
            self.assertTrue(answer["same"], f"{key}: {answer}")
        png = r["png"]["answer"]
        self.assertTrue(png["success"])
        self.assertEqual(sorted(png["files"]), ["images/logo.png", "png", "png/readme.txt"])
        self.assertEqual(r["none"]["answer"], {"success": False, "files": []})
        self.assertEqual(r["noName"]["answer"], {"success": False})
        self.assertEqual(r["bundle"]["answer"],
                         {"success": True, "files": ["Contents/Resources/public/index.html"]})

    def test_reveal_in_finder_asks_the_file_manager_once(self):
        python = gi_python()
        if not python:
            self.skipTest("no Python with GLib's bindings (python3-gi) for the stand-in file manager")
        record = os.path.join(self.root, "calls.txt")
        with harness.Desktop() as desktop:
            service = subprocess.Popen([python, SERVICE, record], env=desktop.env,
                                       stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(service.stdout.readline().strip(), "ready")
                _, r = self.run_page(desktop, REVEAL % json.dumps(["", "/missing1", "/tmp", "/missing2"]))
            finally:
                service.terminate()
                service.wait(timeout=10)
        self.assertEqual(r, {"success": True, "error": "/missing2 is not exists.;/missing1 is not exists."})
        calls = [json.loads(line) for line in lines(record)]
        self.assertEqual(calls, [{"method": "ShowItems", "items": ["file:///tmp/"], "startup": ""}])

    def test_reveal_in_finder_without_a_file_manager_opens_the_containing_folder(self):
        self.write("shown folder/item one.txt")
        opened = os.path.join(self.root, "opened.txt")
        with harness.Desktop() as desktop:
            _, r = self.run_page(
                desktop, REVEAL % json.dumps([self.at("shown folder/item one.txt")]),
                prepare=lambda app: register_handler(app, opened, ["inode/directory"]))
            harness.wait_until(lambda: lines(opened), what="the folder to be opened")
        self.assertEqual(r, {"success": True})
        self.assertEqual(lines(opened), [self.at("shown folder")])

    def test_preveiw_file_opens_the_default_application(self):
        self.write("note book.txt", "text")
        opened = os.path.join(self.root, "opened.txt")
        with harness.Desktop() as desktop:
            _, r = self.run_page(desktop, PREVIEW % json.dumps(self.at("note book.txt")),
                                 prepare=lambda app: register_handler(app, opened, ["text/plain"]))
            harness.wait_until(lambda: lines(opened), what="the handler to be started")
        self.assertEqual(r, {"success": True})
        self.assertEqual(lines(opened), [self.at("note book.txt")])


if __name__ == "__main__":
    harness.main()
