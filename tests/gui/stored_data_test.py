"""Data files and the preference store from a real page: texts and keys that an XML property
list cannot carry, what lands on disk (checked with xmllint), and the permission bits of the
files written."""

import json
import os
import plistlib
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness

# Each step saves a value and reads it back; the page reports every answer at the end.
STEPS_PAGE = """<meta charset="utf-8"><title>loading</title><script>
var folder = FOLDER;
var w = tavrin.window;
var steps = [
  ["nul", "save", {s: "x\\u0000y"}],
  ["keys", "save", {"k\\u0000a": 1, "k\\u0000b": 2}],
  ["controls", "save", {c: "bell\\u0007 esc\\u001b", n: ["\\u0001"]}],
  ["nonchar", "save", {c: "\\ufffe"}],
  ["spaces", "save", {c: "tab\\t cr\\r crlf\\r\\n lf\\n del\\u007f <&> \\u00e9\\u20ac"}],
  ["existing", "save", {plain: "new"}],
  ["fresh", "save", {plain: "fresh"}],
  ["prefValue", "pref", "x\\u0000y"],
  ["prefNested", "pref", {"a\\u0000": "b"}],
  ["prefSpaces", "pref", "cr\\r tab\\t"],
];
var results = {};
var index = 0;
function ascii(text) {  // the window title carries plain ASCII safely
  return text.replace(/[\u007f-\uffff]/g, function (c) { return "\\\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4); });
}
function next() {
  if (index == steps.length) { document.title = "done " + ascii(JSON.stringify(results)); return; }
  var step = steps[index++];
  var name = step[0];
  results[name] = {};
  window["saved_" + name] = function (answer) {
    results[name].saved = answer;
    if (step[1] == "save")
      w.getAppInfoFromLocal(JSON.stringify({filePath: folder + "/" + name + ".plist", callback: "read_" + name}));
    else
      w.getInfoFromUserDefaults(JSON.stringify({key: name, callback: "read_" + name}));
  };
  window["read_" + name] = function (answer) {
    results[name].same = answer.success && JSON.stringify(answer.result) == JSON.stringify(step[2]);
    if (!results[name].same) results[name].read = answer.success ? answer.result : answer.error;
    next();
  };
  if (step[1] == "save")
    w.saveAppInfoToLocal(JSON.stringify({filePath: folder + "/" + name + ".plist", appInfo: step[2],
                                         callback: "saved_" + name}));
  else
    w.setInfoToUserDefaults(JSON.stringify({key: name, value: step[2], callback: "saved_" + name}));
}
try { next(); } catch (e) { document.title = "fail " + e; }
</script>"""

REFUSED = {"success": False, "error": "file save error."}


def well_formed(path):
    return subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)


class StoredDataTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-stored-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        os.chmod(self.folder, 0o755)

    def at(self, name):
        return os.path.join(self.folder, name)

    def run_page(self):
        with open(self.at("existing.plist"), "wb") as out:
            plistlib.dump({"plain": "old"}, out)
        os.chmod(self.at("existing.plist"), 0o600)
        page = STEPS_PAGE.replace("FOLDER", json.dumps(self.folder))
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": page}))
            previous = os.umask(0o027)  # the application inherits it
            with app:
                os.umask(previous)
                window = desktop.wait_for_window(".")
                title = desktop.wait_for_title(window, "^done |^fail")
                self.assertTrue(title.startswith("done "), title)
                # The application's home goes with it; check its preference file meanwhile.
                return json.loads(title[len("done "):]), well_formed(app.preferences)

    def test_texts_are_kept_faithfully_or_refused_and_files_stay_readable(self):
        results, preferences = self.run_page()
        for name in ("nul", "keys", "controls", "nonchar"):
            with self.subTest(name):
                self.assertEqual(results[name]["saved"], REFUSED, results[name])
                self.assertFalse(os.path.exists(self.at(name + ".plist")), "a refused value writes nothing")
        for name in ("spaces", "existing", "fresh"):
            with self.subTest(name):
                self.assertEqual(results[name]["saved"], {"success": True})
                self.assertTrue(results[name]["same"], results[name])
                checked = well_formed(self.at(name + ".plist"))
                self.assertEqual(checked.returncode, 0, checked.stderr)
        with open(self.at("spaces.plist"), "rb") as source:
            self.assertEqual(plistlib.load(source)["c"], "tab\t cr\r crlf\r\n lf\n del\x7f <&> \u00e9\u20ac",
                             "another XML reader sees the same text")

        for name in ("prefValue", "prefNested"):
            with self.subTest(name):
                self.assertFalse(results[name]["saved"]["success"], results[name])
                self.assertIn("U+0000", results[name]["saved"]["error"])
        self.assertTrue(results["prefSpaces"]["same"], results["prefSpaces"])
        self.assertEqual(preferences.returncode, 0, preferences.stderr)

    def test_a_saved_file_keeps_its_bits_and_a_new_one_follows_the_umask(self):
        self.run_page()
        mode = lambda name: stat.S_IMODE(os.stat(self.at(name)).st_mode)
        self.assertEqual(mode("existing.plist"), 0o600)
        self.assertEqual(mode("fresh.plist"), 0o640)


if __name__ == "__main__":
    harness.main()
