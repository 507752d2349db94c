"""The promise layer (tavrin-async.js, added by tavrin-pack --api) in a real page: promise forms
of callback operations resolve with the result the callback receives, for plain objects and
JSON texts alike; operations that answer by their value resolve with it; concurrent calls get
their own answers; a text that is not JSON rejects; the synchronous forms stay as they were."""

import json
import os
import tempfile
import unittest

import harness

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script src="tavrin-async.js"></script>
<script>
const FOLDER = %(folder)s;
(async () => {
  const out = {};
  const src = FOLDER + '/a.txt';
  out.copied = await tavrin.async.window.copyFile({ src, dest: FOLDER + '/b.txt' });
  out.again = await tavrin.async.window.copyFile(JSON.stringify({ src, dest: FOLDER + '/b.txt' }));
  out.info = await tavrin.async.window.getFileInfo({ filePath: src });
  out.found = await tavrin.async.window.findFile({ dir: FOLDER, fileName: 'b.' });
  out.name = await tavrin.async.app.getAppName();
  out.exists = await tavrin.async.path.pathIsExist(src);
  out.text = await tavrin.async.binaryFileWriter.getTextFromFile({ filePath: src });
  out.pair = await Promise.all([
    tavrin.async.window.getFileInfo({ filePath: src }),
    tavrin.async.window.getFileInfo({ filePath: FOLDER + '/missing' }),
  ]);
  try {
    await tavrin.async.window.copyFile('{not json');
    out.badText = 'resolved';
  } catch (failure) {
    out.badText = failure.name;
  }
  out.leftOver = Object.keys(window).filter((key) => key.startsWith('__tavrinAsync')).length;
  out.sameLayer = quillojs.async === tavrin.async;
  window.syncAnswer = (result) => {
    out.sync = result;
    document.title = 'done ' + JSON.stringify(out);
  };
  tavrin.window.removeFile(JSON.stringify({ path: FOLDER + '/b.txt', callback: 'syncAnswer' }));
})().catch((failure) => { document.title = 'failed ' + failure; });
</script>"""


class PromiseLayerTest(unittest.TestCase):
    def test_promise_forms_answer_as_the_callbacks_do(self):
        folder = tempfile.mkdtemp(prefix="tavrin-promises-")
        with open(os.path.join(folder, "a.txt"), "w") as out:
            out.write("hello promises")
        public = harness.fixture({"index.html": PAGE % {"folder": json.dumps(folder)}})
        with harness.Desktop() as desktop:
            with harness.App(desktop, public, extra_pack_args=["--api", "--display-name", "Promised"]):
                window = desktop.wait_for_window("^(done|failed) ")
                title = desktop.title(window)
        self.assertTrue(title.startswith("done "), title)
        out = json.loads(title[len("done "):])
        self.assertEqual(out["copied"], {"success": True})
        self.assertFalse(out["again"]["success"], "copying onto an existing file must fail")
        self.assertEqual(out["info"]["result"], {"fileSize": 14})
        self.assertTrue(out["info"]["isReadable"])
        self.assertEqual(out["found"], {"success": True, "files": ["b.txt"]})
        self.assertEqual(out["name"], "Promised")
        self.assertEqual(out["exists"], 1)
        self.assertEqual(out["text"], "hello promises")
        self.assertEqual([answer["success"] for answer in out["pair"]], [True, False])
        self.assertEqual(out["pair"][1]["error"], "file is not exists.")
        self.assertEqual(out["badText"], "TypeError")
        self.assertEqual(out["leftOver"], 0)
        self.assertIs(out["sameLayer"], True)
        self.assertEqual(out["sync"], {"success": True})
        self.assertEqual(sorted(os.listdir(folder)), ["a.txt"])


if __name__ == "__main__":
    harness.main()
