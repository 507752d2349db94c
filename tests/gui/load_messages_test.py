"""What the log says of a page's load that fails: a file that does not exist inside the public
folder is named as missing, and a file outside the folder as refused, so that the author
looks in the right place."""

import json
import os
import shutil
import tempfile
import unittest

import harness

PAGE = """<meta charset="utf-8"><title>loading</title><script>
const URLS = %s;
addEventListener('load', async () => {
  const failed = [];
  for (const url of URLS) {
    try { await fetch(url); } catch (e) { failed.push(url); }
  }
  document.title = 'failed ' + failed.length;
});
</script>"""

MISSING = "tavrin-webext: cannot load {}: the file does not exist"
REFUSED = "tavrin-webext: refused to load {}: outside the public folder"


def url(path):
    """The file URL of `path` as the page engine asks for it, with ".." steps folded."""
    return "file://" + os.path.normpath(path)


class LoadMessagesTest(unittest.TestCase):
    def test_a_missing_file_inside_is_told_apart_from_a_file_outside(self):
        outside = tempfile.mkdtemp(prefix="tavrin-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        with open(os.path.join(outside, "secret.txt"), "w") as out:
            out.write("secret")
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": "", "sub/present.txt": "present"}))
            public = app.public
            os.symlink("sub", os.path.join(public, "inner"))
            os.symlink(outside, os.path.join(public, "outer"))
            os.symlink(os.path.join(outside, "missing.txt"), os.path.join(public, "dangling.txt"))
            expected = {
                url(public + "/missing.txt"): MISSING,
                url(public + "/nowhere/missing.txt"): MISSING,
                url(public + "/sub/present.txt/missing.txt"): MISSING,
                url(public + "/inner/missing.txt"): MISSING,
                url(outside + "/secret.txt"): REFUSED,
                url(outside + "/missing.txt"): REFUSED,
                url(public + "/outer/secret.txt"): REFUSED,
                url(public + "/outer/missing.txt"): REFUSED,
                url(public + "/dangling.txt"): REFUSED,
                url(public + "/../missing.txt"): REFUSED,
            }
            with open(os.path.join(public, "index.html"), "w") as page:
                page.write(PAGE % json.dumps(list(expected)))
            with app:
                window = desktop.wait_for_window("^failed ")
                self.assertEqual(desktop.title(window), f"failed {len(expected)}")
                for each, message in expected.items():
                    app.wait_for_log(message.format(each))
                log = "\n".join(app.log())
        for each, message in expected.items():
            other = REFUSED if message == MISSING else MISSING
            self.assertNotIn(other.format(each), log)


if __name__ == "__main__":
    harness.main()
