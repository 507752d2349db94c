"""Awkward texts, paths and URLs from a real page: texts holding a NUL or bytes that are not
UTF-8 reach the page whole (the clipboard included, as another X client sees it), paths
holding a NUL are refused before any file is touched, window.open resolves its text as a URL
reference (query, fragment and escapes kept), and the opaque objects a page is handed are
released once the page lets go of them, so a loop of calls leaves the application's memory
flat."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from files_test import register_handler

# call() answers with what the operation's callback receives.
COMMON = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = %s;
let serial = 0;
function call(object, method, args) {
  return new Promise((resolve) => {
    const name = "answer" + (++serial);
    window[name] = (result) => { delete window[name]; resolve(result); };
    args.callback = name;
    object[method](JSON.stringify(args));
  });
}
const failures = [];
function check(name, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want)) failures.push(name + ": " + JSON.stringify(got));
}
function finish() { document.title = failures.length ? "error " + failures.join("; ") : "done"; }
window.onerror = (message) => { document.title = "error " + message; };
</script>"""

TEXTS = """<script>
async function run() {
  const w = tavrin.binaryFileWriter;
  check("NUL in a file", w.getTextFromFile(JSON.stringify({filePath: ROOT + "/nul.txt"})), "a\\u0000b");
  check("Latin-1", w.getTextFromFile(JSON.stringify({filePath: ROOT + "/latin1.txt", NSStringEncoding: 5})),
        "\\u0000\\u00ffA");
  tavrin.clipboard.copy("x\\u0000y");
  check("clipboard", tavrin.clipboard.paste(), "x\\u0000y");
  // JSON.stringify writes lone surrogates as escapes that name no character.
  const lone = await call(w, "writeTextToFile", {filePath: ROOT + "/lone.txt", text: "a\\ud800b\\udc00c",
                                                 dataAppend: false});
  check("lone surrogates written", lone.success, true);
  check("lone surrogates read back", w.getTextFromFile(JSON.stringify({filePath: ROOT + "/lone.txt"})),
        "a\\ufffdb\\ufffdc");
  // A home folder the page could not name back is answered as "", not as another path.
  check("home folder", tavrin.path.homeDir(), "");
  const found = await new Promise((resolve) => {
    window.found = resolve;
    const returned = JSON.parse(tavrin.window.findFile(JSON.stringify({dir: ROOT + "/names", fileName: "n",
                                                                      callback: "found"})));
    returned.files.sort();
    check("findFile returns its answer", returned, {success: true, files: ["n.txt"]});
  });
  found.files.sort();
  check("findFile answers", found, {success: true, files: ["n.txt"]});
  finish();
}
run().catch((e) => { document.title = "error " + e; });
</script>"""

PATHS = """<script>
async function run() {
  const w = tavrin.window, writer = tavrin.binaryFileWriter;
  const refused = (result) => [result.success, typeof result.error];
  const nul = ROOT + "/victim.txt\\u0000.bak";
  check("removeFile", refused(await call(w, "removeFile", {path: nul})), [false, "string"]);
  check("removeDir", refused(await call(w, "$_$_removeFileOrDir_withProcessType_", {path: nul})), [false, "string"]);
  check("copyFile dest", refused(await call(w, "copyFile", {src: ROOT + "/victim.txt", dest: nul})), [false, "string"]);
  check("moveFile", refused(await call(w, "moveFile", {src: nul, dest: ROOT + "/moved.txt"})), [false, "string"]);
  check("createDir", refused(await call(w, "createDir", {path: ROOT + "/made\\u0000/x"})), [false, "string"]);
  check("getFileInfo", refused(await call(w, "getFileInfo", {filePath: nul})), [false, "string"]);
  check("revealInFinder", refused(await call(w, "revealInFinder", {filePath: [nul]})), [false, "string"]);
  check("preveiwFile", refused(await call(w, "preveiwFile", {filePath: nul})), [false, "string"]);
  check("findFile dir", refused(await call(w, "findFile", {dir: ROOT + "/\\u0000x", fileName: "victim"})),
        [false, "string"]);
  const invalid = {success: false, error: "invalid filePath"};
  check("writeBinaryArray", await call(writer, "writeBinaryArray", {filePath: ROOT + "/victim2.txt\\u0000.new",
                                                                    data: [65], dataAppend: false}), invalid);
  check("writeTextToFile", await call(writer, "writeTextToFile", {filePath: ROOT + "/victim.txt\\u0000.new",
                                                                  text: "overwritten", dataAppend: false}), invalid);
  check("base64ToFile", await call(writer, "base64ToFile", {filePath: nul, base64String: "QQ=="}), invalid);
  check("getTextFromFile", writer.getTextFromFile(JSON.stringify({filePath: nul})), "");
  tavrin.app.openFile(nul);
  tavrin.app.openFile(ROOT + "/opened.txt");
  finish();
}
run().catch((e) => { document.title = "error " + e; });
</script>"""

OPENER = """<meta charset="utf-8"><title>opener</title><script>
window.onerror = (message) => { document.title = "error " + message; };
tavrin.window.open(JSON.stringify({url: "public/second.html?x=1#top"}));
tavrin.window.open(JSON.stringify({url: "public/my%20page.html"}));
tavrin.window.open(JSON.stringify({url: "public/sub/../caf%C3%A9 menu.html#a%20b"}));
document.title = "opened";
</script>"""

SECOND = """<meta charset="utf-8"><title>loading</title><script>
document.title = "second " + location.search + " " + location.hash;
</script>"""

NAMED = """<meta charset="utf-8"><title>named %s</title>"""

# Calls in batches; after each batch the page waits for the test to have measured the
# application, told by a file appearing.
LOOP = """<meta charset="utf-8"><title>loading</title><script>
const GO = %s;
const BATCH = 25000;
window.onerror = (message) => { document.title = "error " + message; };
const kept = tavrin.app.infoDictionary();
// The last batches keep what they were handed: what a page that holds every handle costs.
const held = [];
let batch = 0;
function step() {
  if (!tavrin.path.pathIsExist(GO + batch)) return setTimeout(step, 50);
  const keep = tavrin.path.pathIsExist(GO + batch + "-keep");
  for (let i = 0; i < BATCH; ++i) {
    const dictionary = tavrin.app.infoDictionary(), view = tavrin.app.webView();
    if (keep) held.push(dictionary, view);
  }
  ++batch;
  // The wrappers the loop dropped are collected between batches; their handles go back.
  setTimeout(() => { document.title = "batch " + batch; step(); }, 300);
}
tavrin.app.setInfoDictionary_(kept);
document.title = "batch 0 " + tavrin.app.getAppName();
step();
</script>"""


# The calls of one batch of the page above: two handouts per turn of its loop.
BATCH_CALLS = 2 * 25000


def resident_kilobytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


class FaithfulTextsTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-texts-"))
        self.addCleanup(shutil.rmtree, self.root, True)

    def at(self, relative):
        return os.path.join(self.root, relative)

    def write(self, relative, data):
        path = self.at(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)

    def run_page(self, desktop, app, while_running=lambda: None):
        with app:
            window = desktop.wait_for_window("^(loading|done|error)")
            title = desktop.wait_for_title(window, "^(done|error)")
            self.assertEqual(title, "done")
            return while_running()

    def test_texts_reach_the_page_whole(self):
        self.write("nul.txt", b"a\x00b")
        self.write("latin1.txt", b"\x00\xffA")
        self.write("names/n.txt", b"")
        self.write(os.fsdecode(b"names/n\xff.txt"), b"")
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": COMMON % json.dumps(self.root) + TEXTS}))
            # The home folder and the runtime folder, which holds the bridge's socket, have
            # names that are not UTF-8.
            home = os.path.join(app.root, os.fsdecode(b"home\xff\xfez"))
            runtime = os.path.join(app.root, os.fsdecode(b"run\xff"))
            os.makedirs(home)
            os.makedirs(runtime, mode=0o700)
            usual = app.env
            app.env = lambda: dict(usual(), HOME=home, XDG_RUNTIME_DIR=runtime)
            # Another client sees the whole text the page copied.
            copied = self.run_page(desktop, app, lambda: subprocess.run(
                ["xclip", "-o", "-selection", "clipboard"], env=desktop.env, capture_output=True,
                timeout=harness.remaining()).stdout)
        self.assertEqual(copied, b"x\x00y")
        with open(os.path.join(self.root, "lone.txt"), "rb") as written:
            self.assertEqual(written.read(), "a\ufffdb\ufffdc".encode())

    def test_paths_holding_a_nul_are_refused(self):
        self.write("victim.txt", b"keep")
        self.write("opened.txt", b"open me")
        record = self.at("record.txt")
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": COMMON % json.dumps(self.root) + PATHS}))
            register_handler(app, record, ["text/plain"])
            self.run_page(desktop, app)
            harness.wait_until(lambda: os.path.exists(record), what="the good file to be opened")
            # The refused path would have been handed to the handler before the good one.
            harness.wait_for_programs_to_end(os.path.join(app.root, "handler.sh"))
        with open(record) as opened:
            self.assertEqual(opened.read().splitlines(), [self.at("opened.txt")])
        with open(self.at("victim.txt"), "rb") as victim:
            self.assertEqual(victim.read(), b"keep")
        self.assertEqual(sorted(os.listdir(self.root)), ["opened.txt", "record.txt", "victim.txt"])

    def test_window_open_resolves_the_text_as_a_url_reference(self):
        public = harness.fixture({"index.html": OPENER, "second.html": SECOND,
                                  "my page.html": NAMED % "with space",
                                  "café menu.html": NAMED % "café"})
        with harness.Desktop() as desktop, harness.App(desktop, public):
            desktop.wait_for_title(desktop.wait_for_window("^(opener|opened|error)"), "^opened$")
            desktop.wait_for_window(r"^second \?x=1 #top$")
            desktop.wait_for_window("^named with space$")
            desktop.wait_for_window("^named café$")

    def test_opaque_objects_are_released_when_the_page_drops_them(self):
        go = self.at("go")
        page = LOOP % json.dumps(go)
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture({"index.html": page})) as app:
            window = desktop.wait_for_window("^batch 0 Probe$")

            def run_batch(number, keep=False):
                if keep:
                    open(f"{go}{number}-keep", "w").close()
                open(go + str(number), "w").close()
                desktop.wait_for_title(window, f"^batch {number + 1}$")
                return resident_kilobytes(app.process.pid)

            # The first batches warm up the allocator and the engine's caches.
            run_batch(0)
            early = run_batch(1)
            for number in range(2, 6):
                late = run_batch(number)
            # Memory that released handles left free takes the first batches of kept ones (more
            # of it on a loaded machine, where the collector runs later).
            run_batch(6, keep=True)
            before_last = run_batch(7, keep=True)
            held = run_batch(8, keep=True) - before_last
        # The application hands out one counted handle per native object, so a batch of 50,000
        # calls costs it nothing new whether the page keeps what it was handed or drops it (the
        # release of counted handles is checked by the handle table's own tests). Before, each
        # call made a handle of its own: about 1 kB per call kept until the engine collected it.
        margin = BATCH_CALLS * 64 // 1024
        self.assertLess(held, margin, f"a batch of kept handles cost {held} kB")
        self.assertLess(late - early, margin,
                        f"grew from {early} kB to {late} kB over four batches of dropped handles")

if __name__ == "__main__":
    harness.main()
