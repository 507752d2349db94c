"""The Base64 text that base64ToFile hands back from a real page: whatever form the argument
takes (megabytes of it, JSON escapes, texts before it that are not ASCII, a callback that is
not a plain name, many calls before the page returns to its loop), the callback receives the
very text the page sent, with the same keys in the same order, and the file holds the decoded
bytes. Texts that look like what a callback may be built of come back as themselves, and a
long text whose surrogate pairs stand wherever it is read in pieces reaches the file whole."""

import base64
import json
import os
import shutil
import tempfile
import unittest

import harness

PAGE = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = FOLDER;
const writer = tavrin.binaryFileWriter;
const failures = [];
function check(name, got, want) {
  if (got !== want) failures.push(name + ": " + String(got).slice(0, 120));
}
function bytesText(size, seed) {
  const chunks = [];
  for (let at = 0; at < size; at += 8192) {
    const codes = [];
    for (let i = at; i < Math.min(size, at + 8192); i++) codes.push((Math.imul(i + seed, 2654435761) >>> 13) & 255);
    chunks.push(String.fromCharCode.apply(null, codes));
  }
  return chunks.join("");
}
// Sends `text` as the argument and resolves with the callback's result.
function call(text, name) {
  return new Promise((resolve) => {
    window[name] = (result) => { delete window[name]; resolve(result); };
    writer.base64ToFile(text);
  });
}
function keysOf(result) { return Object.keys(result).join(","); }
const SUCCESS_KEYS = "success,filePath,bytesWritten,base64Code";

async function run() {
  const large = btoa(bytesText(3 << 20, 0));
  const cases = [
    // [name, file, the argument text, the text the callback must hand back]
    ["large", "large.bin", JSON.stringify({filePath: ROOT + "/large.bin", base64String: large,
                                           callback: "cbLarge"}), large],
    // Before the Base64 text: letters beyond ASCII and beyond the 16-bit plane, and an
    // unpaired surrogate, each of which counts differently in bytes and in the page's units.
    ["not ASCII before", "\\u00fc\\ud83d\\ude00.bin",
     '{"filePath":' + JSON.stringify(ROOT + "/\\u00fc\\ud83d\\ude00.bin") + ',"note":"\\ud800\\u00e9",' +
     '"base64String":"' + large + '","callback":"cbWide"}', large],
    ["escaped", "escaped.bin",
     '{"filePath":' + JSON.stringify(ROOT + "/escaped.bin") + ',"base64String":"\\\\/\\\\/\\\\/\\\\/\\\\u0041' +
     'A==","callback":"cbEscaped"}', "////AA=="],
    ["append", "append.bin", JSON.stringify({filePath: ROOT + "/append.bin", base64String: "QUJD",
                                             dataAppend: true, callback: "cbAppend"}), "QUJD"],
    ["looks like a reference", "arguments[0].bin",
     JSON.stringify({filePath: ROOT + "/arguments[0].bin", base64String: "arguments000",
                     callback: "cbLooks"}), "arguments000"],
    ["bracketed callback", "bracketed.bin",
     JSON.stringify({filePath: ROOT + "/bracketed.bin", base64String: large,
                     callback: "window['cbBracketed']"}), large],
  ];
  const names = {"large": "cbLarge", "not ASCII before": "cbWide", "escaped": "cbEscaped",
                 "append": "cbAppend", "looks like a reference": "cbLooks",
                 "bracketed callback": "cbBracketed"};
  const written = {};
  for (const [name, file, text, want] of cases) {
    const result = await call(text, names[name]);
    check(name + " echo", result.base64Code === want, true);
    check(name + " echo length", result.base64Code.length, want.length);
    check(name + " keys", keysOf(result), SUCCESS_KEYS);
    check(name + " path", result.filePath, ROOT + "/" + file);
    written[name] = result.bytesWritten;
  }

  // A callback called "arguments" is the page's own global, as it always was.
  window.arguments = (result) => { window.argumentsResult = result; };
  await new Promise((resolve) => {
    window.cbAfter = resolve;
    writer.base64ToFile(JSON.stringify({filePath: ROOT + "/named.bin", base64String: large,
                                        callback: "arguments"}));
    writer.base64ToFile(JSON.stringify({filePath: ROOT + "/after.bin", base64String: "QQ==",
                                        callback: "cbAfter"}));
  });
  check("callback named arguments", window.argumentsResult.base64Code === large, true);

  // Failures answer as they always did, with no Base64 in the result.
  const failed = await call(JSON.stringify({filePath: ROOT + "/bad.bin", base64String: "@@@@" + large,
                                            callback: "cbBad"}), "cbBad");
  check("undecodable", JSON.stringify(failed),
        JSON.stringify({success: false, error: "bytesWritten = 0; may be set to -1 on error [fileStream streamError]"}));
  const noPath = await call(JSON.stringify({base64String: large, callback: "cbNoPath"}), "cbNoPath");
  check("no path", JSON.stringify(noPath), JSON.stringify({success: false, error: "invalid filePath"}));

  // Many calls before the page returns to its loop: more than are ever kept at once.
  const many = [];
  for (let i = 0; i < 40; i++) {
    const text = btoa(bytesText(300000, i + 1));
    many.push(new Promise((resolve) => {
      window["cbMany" + i] = (result) => resolve(result.base64Code === text && result.success);
    }));
    writer.base64ToFile(JSON.stringify({filePath: ROOT + "/many" + i + ".bin", base64String: text,
                                        callback: "cbMany" + i}));
  }
  const manyOk = await Promise.all(many);
  check("many calls", manyOk.every((ok) => ok), true);

  // Texts like the ones a callback is made of come back as themselves from other calls too.
  const looks = "arguments[0]\\"});cbLooks(";
  check("text read back", writer.getTextFromFile(JSON.stringify({filePath: ROOT + "/looks.txt"})), looks);
  const textResult = await new Promise((resolve) => {
    window.cbText = resolve;
    writer.writeTextToFile(JSON.stringify({filePath: ROOT + "/arguments[0].txt", text: looks,
                                           dataAppend: false, callback: "cbText"}));
  });
  check("text result path", textResult.filePath, ROOT + "/arguments[0].txt");

  document.title = failures.length ? "error " + failures.join("; ")
                                   : "done " + JSON.stringify(written);
}
run().catch((e) => { document.title = "error " + e; });
</script>"""


LONG_TEXT_PAGE = """<meta charset="utf-8"><title>loading</title><script>
// The argument is read in pieces of 65536 units: a pair across the first cut, unpaired halves
// at the next ones. The halves stand in the argument as they are, since the
// JSON reader refuses them escaped.
const head = '{"filePath":' + JSON.stringify(TARGET) + ',"text":"';
const pad = (letter, until) => letter.repeat(until - head.length - text.length);
let text = "";
text += pad("a", 65535) + "\\ud83d\\ude00";
text += pad("b", 2 * 65536 - 1) + "\\ud800";
text += pad("c", 3 * 65536) + "\\udc00" + "d".repeat(1000000);
window.written = (result) => { document.title = "done " + JSON.stringify(result); };
tavrin.binaryFileWriter.writeTextToFile(head + text + '","dataAppend":false,"callback":"written"}');
</script>"""


def page_bytes(size, seed):
    return bytes(((((i + seed) * 2654435761) & 0xFFFFFFFF) >> 13) & 255 for i in range(size))


class Base64EchoTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-echo-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_the_callback_hands_back_exactly_the_text_the_page_sent(self):
        with open(self.path("append.bin"), "wb") as existing:
            existing.write(b"an older and longer content")
        with open(self.path("looks.txt"), "w") as looks:
            looks.write('arguments[0]"});cbLooks(')
        page = PAGE.replace("FOLDER", json.dumps(self.folder))
        with harness.Desktop() as desktop, \
                harness.App(desktop, harness.fixture({"index.html": page}), name="EchoProbe"):
            window = desktop.wait_for_window(".")
            title = desktop.wait_for_title(window, "^done |^error ")
        self.assertTrue(title.startswith("done "), title)
        written = json.loads(title[len("done "):])

        large = page_bytes(3 << 20, 0)
        expected = {
            "large.bin": large,
            "\u00fc\U0001F600.bin": large,
            "escaped.bin": base64.b64decode("////AA=="),
            "append.bin": b"ABC",
            "arguments[0].bin": base64.b64decode("arguments000"),
            "bracketed.bin": large,
            "named.bin": large,
        }
        for name, content in expected.items():
            with self.subTest(file=name), open(self.path(name), "rb") as file:
                self.assertEqual(file.read(), content)
        self.assertEqual(written["large"], len(large))
        self.assertEqual(written["escaped"], 4)
        for i in (0, 39):
            with open(self.path(f"many{i}.bin"), "rb") as file:
                self.assertEqual(file.read(), page_bytes(300000, i + 1))
        self.assertEqual(harness.read_text(self.path("arguments[0].txt")), 'arguments[0]"});cbLooks(')

    def test_a_long_text_crosses_whole_wherever_its_pieces_are_cut(self):
        target = self.path("long.txt")
        page = LONG_TEXT_PAGE.replace("TARGET", json.dumps(target))
        with harness.Desktop() as desktop, \
                harness.App(desktop, harness.fixture({"index.html": page}), name="LongText"):
            window = desktop.wait_for_window(".")
            title = desktop.wait_for_title(window, "^done ")
        head = len('{"filePath":' + json.dumps(target) + ',"text":"')
        want = ("a" * (65535 - head) + "\U0001F600" + "b" * 65534 + "\ufffd" + "c" * 65536 +
                "\ufffd" + "d" * 1000000).encode()
        self.assertEqual(json.loads(title[len("done "):])["bytesWritten"], len(want))
        with open(target, "rb") as file:
            self.assertTrue(file.read() == want)


if __name__ == "__main__":
    harness.main()
