"""Files the user hands to a page stay loadable by that page alone: a picture outside the
bundle is refused until it is dropped on the window or chosen in the open panel; from the
callback that hands it over on, the page loads it as an image and fetches its bytes, while
another file in the same folder stays refused and so does the same file for another window's
page."""

import json
import os
import shutil
import struct
import tempfile
import unittest
import urllib.parse
import zlib

import harness
from drops_test import DragSource, gi_python
from panels_test import Chooser

# Each way of loading reports "image WxH" or "bytes HEX", or "refused".
LOADS = """
function viaImage(url) {
  return new Promise((done) => {
    const image = new Image();
    image.onload = () => done('image ' + image.naturalWidth + 'x' + image.naturalHeight);
    image.onerror = () => done('refused');
    image.src = url;
  });
}
async function viaFetch(url) {
  try {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return 'bytes ' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  } catch (e) { return 'refused'; }
}
// Both loads start at once, in the caller's turn of the loop.
const loads = (url) => Promise.all([viaImage(url), viaFetch(url)]);
"""

PAGE = """<meta charset="utf-8"><title>loading</title><script>
const PICTURE = %s, SIBLING = %s, THROUGH_PANEL = %s;
""" + LOADS + """
const report = {};
// Loads the handed file and its sibling at once, inside the callback that hands it over.
function received(result) {
  const url = result.filesArray[0].fileUrl;
  Promise.all([loads(url), loads(SIBLING)]).then(([handed, sibling]) => {
    Object.assign(report, {url, handed, sibling});
    // Another window's page tries the same file once it has loaded.
    window.open('other.html#' + encodeURIComponent(url));
    document.title = 'handed ' + JSON.stringify(report);
  });
}
var app = {dragDropJSCallback: received, opened: received};
window.onload = async () => {
  report.before = await loads(PICTURE);
  document.title = 'ready';
  // Later, so the title reaches the window before the panel holds the page.
  if (THROUGH_PANEL)
    setTimeout(() => tavrin.window.openFile(JSON.stringify({title: 'Pick a picture',
                                                            callback: 'app.opened'})), 100);
};
</script>"""

OTHER_PAGE = """<meta charset="utf-8"><title>other loading</title><script>
""" + LOADS + """
window.onload = async () => {
  const url = decodeURIComponent(location.hash.slice(1));
  document.title = 'other ' + JSON.stringify(await loads(url));
};
</script>"""


def png(width, height):
    """A small grey picture of the given size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def file_url(path):
    return "file://" + urllib.parse.quote(path)


class GrantedFilesTest(unittest.TestCase):
    def setUp(self):
        self.python = gi_python()
        if not self.python:
            self.skipTest("no Python with GTK's bindings (python3-gi) for the drag source")
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-granted-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.picture = os.path.join(self.root, "a picture.png")
        self.sibling = os.path.join(self.root, "sibling.png")
        for path, size in ((self.picture, (3, 2)), (self.sibling, (1, 1))):
            with open(path, "wb") as out:
                out.write(png(*size))

    def run_page(self, hand_over, through_panel=False):
        """Runs the page, hands it the picture with `hand_over(desktop)` and answers what the
        page and another window's page reported."""
        page = PAGE % (json.dumps(file_url(self.picture)), json.dumps(file_url(self.sibling)),
                       json.dumps(through_panel))
        with harness.Desktop() as desktop:
            public = harness.fixture({"index.html": page, "other.html": OTHER_PAGE})
            with harness.App(desktop, public):
                main = desktop.wait_for_window("^ready$")
                hand_over(desktop)
                title = desktop.wait_for_title(main, "^handed ")
                other = desktop.title(desktop.wait_for_window("^other "))
        return json.loads(title[len("handed "):]), json.loads(other[len("other "):])

    def check(self, report, other):
        with open(self.picture, "rb") as source:
            picture_bytes = source.read().hex()
        refused = ["refused", "refused"]
        self.assertEqual(report["url"], file_url(self.picture))
        self.assertEqual(report["before"], refused)
        self.assertEqual(report["handed"], ["image 3x2", "bytes " + picture_bytes])
        self.assertEqual(report["sibling"], refused)
        self.assertEqual(other, refused)

    def test_a_dropped_file_becomes_loadable_by_its_page_only(self):
        def drop(desktop):
            source = DragSource(desktop, self.python, [self.picture])
            self.addCleanup(source.close)
            source.drag_to(500, 400)
        self.check(*self.run_page(drop))

    def test_a_file_chosen_in_the_open_panel_becomes_loadable_by_its_page_only(self):
        def choose(desktop):
            chooser = Chooser(desktop)
            chooser.wait("Pick a picture")
            chooser.type_location(self.picture)
            chooser.keys("Return")
        self.check(*self.run_page(choose, through_panel=True))

if __name__ == "__main__":
    harness.main()
