"""tavrin.desktop.recentDocuments() from a real page: after an item chosen in the open panel
and one the page offered itself, it answers this application's entries of the desktop's list,
newest first, leaves out another application's entry, and lets the page load each listed item,
which it could not before."""

import json
import os
import shutil
import tempfile
import unittest
from datetime import datetime, timezone

import harness
from panels_test import OTHER_APPLICATION_LIST, Chooser

PAGE = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = %s;
const loads = (url) => fetch(url).then((r) => r.text()).catch(() => "refused");
// The grants of a returned list reach the web process beside the answer, not inside it: the
// page may load the items from a later task on.
async function loadsSoon(url) {
  for (let tries = 0; tries < 250; ++tries) {
    const text = await loads(url);
    if (text !== "refused") return text;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return "refused";
}
function chosen() {
  return new Promise((resolve) => {
    window.answer = resolve;
    setTimeout(() => tavrin.window.openFile(JSON.stringify({compatible: true, callback: "answer"})), 50);
  });
}
async function run() {
  const earlier = "file://" + ROOT + "/earlier.txt";
  tavrin.window.addRecentDocument(JSON.stringify({url: ROOT + "/earlier.txt"}));
  const before = await loads(earlier);
  const panel = await chosen();
  const recent = JSON.parse(tavrin.desktop.recentDocuments());
  const after = await loadsSoon(recent[1].fileUrl);
  document.title = "done " + JSON.stringify({
    chosen: panel.fileName, names: recent.map((r) => r.fileName), before, after,
    record: [recent[1].filePath === ROOT + "/earlier.txt", recent[1].parentDir === ROOT, recent[1].fileSize]});
}
run().catch((e) => { document.title = "error " + e; });
</script>"""


class RecentDocumentsReadBackTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-recent-read-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        for name, text in (("earlier.txt", "earlier text"), ("chosen.txt", "chosen"), ("notes.txt", "other")):
            with open(os.path.join(self.root, name), "w") as out:
                out.write(text)

    def test_the_list_reads_back_newest_first_and_each_item_loads(self):
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": PAGE % repr(self.root)}))
            now = datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            with open(os.path.join(app.home, ".local/share/recently-used.xbel"), "w") as out:
                out.write(OTHER_APPLICATION_LIST.format(now=now).replace("/other/", self.root + "/"))
            with app:
                main = desktop.wait_for_window("loading")
                chooser = Chooser(desktop)
                chooser.wait("Open")
                chooser.type_location(os.path.join(self.root, "chosen.txt"))
                chooser.keys("Return")
                title = desktop.wait_for_title(main, "^(done|error)")
        self.assertTrue(title.startswith("done "), title)

        report = json.loads(title[len("done "):])
        self.assertEqual(report["chosen"], "chosen.txt")
        self.assertEqual(report["names"], ["chosen.txt", "earlier.txt"])
        self.assertEqual(report["before"], "refused", "an offered item is not the page's until read back")
        self.assertEqual(report["after"], "earlier text")
        self.assertEqual(report["record"], [True, True, 12])


if __name__ == "__main__":
    harness.main()
