"""The file writer from real pages: bytes, Base64, text and a picture written and read back,
and the "Can't save file" alert, which holds the page until the user presses Continue in the
real dialog."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness

WRITES_PAGE = """<meta charset="utf-8"><title>loading</title><script>
var folder = FOLDER;
var writer = tavrin.binaryFileWriter;
var results = {}, pending = 0;
function expect(name) {
  pending++;
  window["cb_" + name] = function (result) {
    results[name] = result;
    if (--pending == 0) document.title = "done " + JSON.stringify(results);
  };
  return "cb_" + name;
}
try {
  writer.writeBinaryArray(JSON.stringify({filePath: folder + "/bytes.bin", data: [72, 105, 256, -1],
                                          callback: expect("bytes")}));
  writer.base64ToFile(JSON.stringify({filePath: folder + "/b64.bin", base64String: btoa("foobar"),
                                      callback: expect("b64")}));
  writer.writeTextToFile(JSON.stringify({filePath: folder + "/text.txt", text: "h\\u00e9llo \\u20ac",
                                         callback: expect("text")}));
  results.readBack = writer.getTextFromFile(JSON.stringify({filePath: folder + "/text.txt"}));
  var canvas = document.createElement("canvas");
  canvas.width = 24; canvas.height = 16;
  var context = canvas.getContext("2d");
  context.fillStyle = "#c03"; context.fillRect(0, 0, 12, 16);
  context.fillStyle = "#06c"; context.fillRect(12, 0, 12, 16);
  var png = canvas.toDataURL("image/png").split(",")[1];
  writer.base64ToImageFile(JSON.stringify({filePath: folder + "/picture.jp2", base64String: png,
                                           imageType: "jpeg", callback: expect("jpeg")}));
  writer.base64ToImageFile(JSON.stringify({filePath: folder + "/picture.pdf", base64String: png,
                                           imageType: "pdf", callback: expect("pdf")}));
} catch (e) { document.title = "fail " + e; }
</script>"""

ALERT_PAGE = """<meta charset="utf-8"><title>calling</title><script>
var returned = false;
window.answered = function (result) {
  document.title = "answered " + JSON.stringify(result) + (returned ? " after the call" : " inside the call");
};
setTimeout(function () {
  tavrin.binaryFileWriter.writeBinaryArray(JSON.stringify({filePath: TARGET, data: [1], callback: "answered"}));
  returned = true;
}, 300);
</script>"""


PICTURE_PAGE = """<meta charset="utf-8"><title>loading</title><script>
var folder = FOLDER;
var results = {};
window.picture = function (result) {
  results.picture = result;
  tavrin.binaryFileWriter.writeTextToFile(JSON.stringify({filePath: folder + "/after.txt", text: "still here",
                                                          callback: "written"}));
};
window.written = function (result) { results.text = result; document.title = "done " + JSON.stringify(results); };
var canvas = document.createElement("canvas");
canvas.width = 4; canvas.height = 4;
var png = canvas.toDataURL("image/png").split(",")[1];
tavrin.binaryFileWriter.base64ToImageFile(JSON.stringify({filePath: folder + "/picture.jpg", base64String: png,
                                                          imageType: "jpeg", callback: "picture"}));
</script>"""


def run(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=30).stdout


class WriterTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-writer-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_a_page_writes_files_and_reads_text_back(self):
        page = WRITES_PAGE.replace("FOLDER", json.dumps(self.folder))
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture({"index.html": page})):
            window = desktop.wait_for_window(".")
            title = desktop.wait_for_title(window, "^done |^fail")
        self.assertTrue(title.startswith("done "), title)
        results = json.loads(title[len("done "):])
        path = lambda name: os.path.join(self.folder, name)

        self.assertEqual(results["bytes"], {"success": True, "filePath": path("bytes.bin"), "bytesWritten": 4})
        with open(path("bytes.bin"), "rb") as written:
            self.assertEqual(written.read(), b"Hi\x00\xff")
        self.assertEqual(os.stat(path("bytes.bin")).st_mode & 0o777, 0o600)
        self.assertEqual(results["b64"]["base64Code"], "Zm9vYmFy")
        with open(path("b64.bin"), "rb") as written:
            self.assertEqual(written.read(), b"foobar")
        self.assertEqual(results["text"]["bytesWritten"], len("héllo €".encode()))
        self.assertEqual(harness.read_text(path("text.txt")), "héllo €")
        self.assertEqual(results["readBack"], "héllo €")

        self.assertEqual(results["jpeg"], {"success": True, "filePath": path("picture.jp2")})
        self.assertIn("JPEG 2000", run(["file", "-b", path("picture.jp2")]))
        self.assertIn("x1=24, y1=16", run(["opj_dump", "-i", path("picture.jp2")]))
        self.assertEqual(results["pdf"], {"success": True, "filePath": path("picture.pdf")})
        self.assertRegex(run(["pdfinfo", path("picture.pdf")]), r"Page size: +24 x 16 pts")

    def test_without_the_imaging_module_a_picture_fails_with_a_reason_and_the_rest_works(self):
        page = PICTURE_PAGE.replace("FOLDER", json.dumps(self.folder))
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": page}))
            module = os.path.join(app.bundle, "Contents", "Linux", "imaging")
            self.assertTrue(os.path.isdir(module), "the packer did not copy the imaging module")
            shutil.rmtree(module)
            with app:
                window = desktop.wait_for_window(".")
                title = desktop.wait_for_title(window, "^done ")
                app.wait_for_log("pictures can be neither decoded nor encoded: no imaging module at")
        results = json.loads(title[len("done "):])
        self.assertEqual(results["picture"], {"success": False, "filePath": os.path.join(self.folder, "picture.jpg")})
        self.assertFalse(os.path.exists(os.path.join(self.folder, "picture.jpg")))
        self.assertTrue(results["text"]["success"])
        self.assertEqual(harness.read_text(os.path.join(self.folder, "after.txt")), "still here")

    def test_the_alert_holds_the_answer_until_continue_is_pressed(self):
        # A path through a regular file cannot be created, not even by root.
        plain = os.path.join(self.folder, "plain")
        with open(plain, "w") as out:
            out.write("x")
        page = ALERT_PAGE.replace("TARGET", json.dumps(plain + "/inside.bin"))
        with harness.Desktop(window_manager=True) as desktop, \
                harness.App(desktop, harness.fixture({"index.html": page})):
            window = desktop.wait_for_window("^calling$")
            dialog = desktop.wait_for_window("^Can't save file$")
            transient = desktop.x(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR"])
            self.assertIn(hex(window), transient, "the alert is modal on the page's window")
            # Time for a wrong answer to show; the page must still be waiting in its call.
            time.sleep(1.0)
            self.assertEqual(desktop.title(window), "calling")
            # Return presses the default button, the one "Continue".
            desktop.x(["xdotool", "windowactivate", "--sync", str(dialog), "key", "Return"], check=True)
            title = desktop.wait_for_title(window, "^answered ")
            self.assertEqual(title, 'answered {"success":false} after the call')
            self.assertEqual(desktop.windows_named("^Can't save file$"), [])


if __name__ == "__main__":
    harness.main()
