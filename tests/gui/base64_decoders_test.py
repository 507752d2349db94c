"""Base64 texts from a real page where the page engine's decoder and the file writer's disagree
(padding the engine refuses, a form feed it takes for white space, white space at a piece's
edge, a NUL, characters beyond ASCII, padding in the middle), long enough to be decoded in the
web process, and the texts it decodes itself. Whatever path a text takes, the answer, the
Base64 text handed back and the bytes on disk are what the writer's own rules give, also when
the file was longer before, dataAppend or an offset is given, the key appears twice, the
callback is not a plain name, or the target is a picture."""

import base64
import json
import os
import re
import shutil
import struct
import tempfile
import unittest
import zlib

import harness

NOTHING_WRITTEN = "bytesWritten = 0; may be set to -1 on error [fileStream streamError]"
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def writer_decode(text):
    """The writer's rules: the alphabet, with spaces, tabs and line breaks skipped anywhere; up to
    two "=" at the end, none needed; a last group of one character refused."""
    stripped = re.sub("[ \t\r\n]", "", text)
    form = re.fullmatch("([A-Za-z0-9+/]*)(=*)", stripped)
    if not form:
        return None
    body, pads = form.group(1), len(form.group(2))
    pending = len(body) % 4
    if pending == 1 or (pads and (pending < 2 or pending + pads > 4)):
        return None
    whole = len(body) - pending
    out = base64.b64decode(body[:whole], validate=True)
    bits = 0
    for c in body[whole:]:
        bits = bits << 6 | ALPHABET.index(c)
    if pending:
        out += (bits << 6 * (4 - pending)).to_bytes(3, "big")[:pending - 1]
    return out


def page_bytes(size, seed):
    return bytes(((((i + seed) * 2654435761) & 0xFFFFFFFF) >> 13) & 255 for i in range(size))


def noise_png(width, height):
    rows = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


MIB = 1 << 20
# Where the parts of the texts come from, made the same way by the page: 3 MiB (four pieces of
# the web process's decoding), a little more than is decoded there, 16 MiB, and the first
# wrapped in lines.
SOURCES = {"B": (3 * MIB, 7), "S": (60000, 3), "H": (16 * MIB, 11)}


def source_texts():
    texts = {key: base64.b64encode(page_bytes(size, seed)).decode()
             for key, (size, seed) in SOURCES.items()}
    texts["W"] = "\r\n".join(texts["B"][at:at + 76] for at in range(0, len(texts["B"]), 76))
    return texts


# name: the parts of the Base64 text, literal or [source, start, end] (end None: to its end).
def whole(key):
    return [key, 0, None]


CASES = {
    "whole": [whole("B")],
    "small": [whole("S")],
    "AB= at the end": [whole("B"), "AB="],
    "A=== at the end": [whole("B"), "A==="],
    "form feed inside": [["B", 0, 1000], "\f", ["B", 1000, None]],
    "form feed at the end": [whole("B"), "\f"],
    "form feeds keeping groups": [["S", 0, 400], "\f\f\f\f", ["S", 400, None]],
    "space inside": [["B", 0, 4001], " ", ["B", 4001, None]],
    "two spaces inside": [["B", 0, 4001], "  ", ["B", 4001, None]],
    "spaces at a piece's edge": [["B", 0, MIB - 1], "  ", ["B", MIB - 1, None]],
    "spaces keeping groups": [["S", 0, 4000], "    ", ["S", 4000, None]],
    "tab at a piece's edge": [["B", 0, MIB], "\t", ["B", MIB, None]],
    "line breaks": [whole("W")],
    "trailing line break": [whole("B"), "\n"],
    "NUL inside": [["B", 0, 500], "\0", ["B", 500, None]],
    "not ASCII": [whole("B"), "\u00e9"],
    "unpadded one byte": [whole("B"), "QQ"],
    "unpadded two bytes": [whole("B"), "QUI"],
    "padded one byte": [whole("B"), "QQ=="],
    "padded two bytes": [whole("B"), "QUI="],
    "bits left over": [whole("B"), "QR=="],
    "padding in the middle": [whole("S"), "QQ==", whole("S")],
    "too much padding": [whole("B"), "QQ==="],
    "one left over": [whole("B"), "Q"],
    "padding alone": [whole("B"), "="],
    "padding split by a space": [whole("B"), "QQ= ="],
    "huge": [whole("H")],
}
# Texts that JSON.stringify would escape, standing in the argument as they are: the JSON reader
# refuses such an argument, so no callback comes and the file stays as it was.
RAW_CASES = {
    "raw form feeds": [["S", 0, 400], "\f\f\f\f", ["S", 400, None]],
    "raw form feeds across pieces": [["B", 0, 1000], "\f\f", ["B", 1000, None]],
    "raw line breaks": [whole("W")],
    "raw NUL": [["S", 0, 400], "\0\0\0\0", ["S", 400, None]],
}


def assemble(parts, sources):
    return "".join(part if isinstance(part, str) else sources[part[0]][part[1]:part[2]]
                   for part in parts)


# The files that exist before, longer than what replaces them.
OLD = b"\xee" * (5 * MIB)

PAGE = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = FOLDER, CASES = RECIPES, RAW = RAW_RECIPES, MADE = SIZES;
const writer = tavrin.binaryFileWriter;
function bytesText(size, seed) {
  const chunks = [];
  for (let at = 0; at < size; at += 8192) {
    const codes = [];
    for (let i = at; i < Math.min(size, at + 8192); i++) codes.push((Math.imul(i + seed, 2654435761) >>> 13) & 255);
    chunks.push(String.fromCharCode.apply(null, codes));
  }
  return chunks.join("");
}
const SOURCES = {};
for (const [key, [size, seed]] of Object.entries(MADE)) SOURCES[key] = btoa(bytesText(size, seed));
SOURCES.W = SOURCES.B.match(/.{1,76}/g).join("\\r\\n");
function assemble(parts) {
  return parts.map((part) => typeof part === "string" ? part
      : SOURCES[part[0]].slice(part[1], part[2] === null ? undefined : part[2])).join("");
}
const answers = {};
let serial = 0;
// Calls `operation` with `text` and resolves with its callback's result, its Base64 text
// replaced by whether it is the one the page sent.
function call(operation, text, sent, callback) {
  return new Promise((resolve) => {
    const name = "cb" + serial++;
    window[name] = (result) => {
      delete window[name];
      if ("base64Code" in result) result.base64Code = result.base64Code === sent;
      resolve(result);
    };
    writer[operation](text.replace("CALLBACK", callback ? callback(name) : name));
  });
}
// Resolves with the result of a call whose argument has `text` as it stands, or with null when
// a call made after it answers first.
function rawCall(file, text) {
  return new Promise((resolve) => {
    const name = "cb" + serial++, after = "cb" + serial++;
    window[name] = resolve;
    window[after] = () => resolve(null);
    writer.base64ToFile('{"callback":"' + name + '","filePath":' + JSON.stringify(ROOT + "/" + file) +
                        ',"base64String":"' + text + '"}');
    writer.writeTextToFile(JSON.stringify({filePath: ROOT + "/after.txt", text: "after",
                                           dataAppend: false, callback: after}));
  });
}
function argument(file, text, extra) {
  return JSON.stringify(Object.assign({callback: "CALLBACK", filePath: ROOT + "/" + file,
                                       base64String: text}, extra || {}));
}
async function run() {
  for (const [name, parts] of Object.entries(CASES)) {
    const text = assemble(parts);
    answers[name] = await call("base64ToFile", argument(name + ".bin", text), text);
  }
  for (const [name, parts] of Object.entries(RAW))
    answers[name] = await rawCall(name + ".bin", assemble(parts));
  const big = SOURCES.B;
  answers["appended"] = await call("base64ToFile", argument("appended.bin", big, {dataAppend: true}), big);
  answers["offset"] = await call("base64ToFile", argument("offset.bin", big, {offset: 10, dataAppend: false}), big);
  // The walk of the argument decides which text counts: the last one, at the top.
  answers["given twice"] = await call("base64ToFile",
      argument("given twice.bin", big).replace(/}$/, ',"base64String":"QUJD"}'), "QUJD");
  answers["nested"] = await call("base64ToFile",
      '{"x":{"base64String":"' + big + '"},' + argument("nested.bin", "QUJD").slice(1), "QUJD");
  const odd = assemble(CASES["bits left over"]);
  answers["bracketed callback"] = await call("base64ToFile", argument("bracketed.bin", odd), odd,
                                             (name) => "window['" + name + "']");
  answers["no path"] = await call("base64ToFile", JSON.stringify({callback: "CALLBACK", base64String: big}), big);
  answers["picture"] = await call("base64ToImageFile",
      argument("picture.png", PNG, {imageType: "png"}), PNG);
  answers["picture with a form feed"] = await call("base64ToImageFile",
      argument("picture ff.png", PNG.slice(0, 800) + "\\f" + PNG.slice(800), {imageType: "png"}), "");
  // Too long for a title: the answers go into a file of their own.
  window.answered = () => { document.title = "done"; };
  writer.writeTextToFile(JSON.stringify({filePath: ROOT + "/answers.json", text: JSON.stringify(answers),
                                         dataAppend: false, callback: "answered"}));
}
run().catch((e) => { document.title = "error " + e; });
</script>"""


class Base64DecodersTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-decoders-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def expected_answer(self, name, content):
        if not content:
            return {"success": False, "error": NOTHING_WRITTEN}
        return {"success": True, "filePath": self.path(name), "bytesWritten": len(content),
                "base64Code": True}

    def test_the_file_and_the_answer_follow_the_writers_rules(self):
        for name in list(CASES) + list(RAW_CASES) + ["appended", "offset", "given twice", "nested"]:
            if name != "whole":
                with open(self.path(name + ".bin"), "wb") as old:
                    old.write(OLD)
        png = noise_png(200, 200)
        self.assertGreater(len(png), 100000)
        page = (PAGE.replace("FOLDER", json.dumps(self.folder)).replace("RAW_RECIPES", json.dumps(RAW_CASES))
                .replace("RECIPES", json.dumps(CASES))
                .replace("SIZES", json.dumps(SOURCES))
                .replace("PNG", json.dumps(base64.b64encode(png).decode())))
        with harness.Desktop() as desktop, \
                harness.App(desktop, harness.fixture({"index.html": page}), name="Decoders") as app:
            window = desktop.wait_for_window(".")
            title = desktop.wait_for_title(window, "^done|^error ", timeout=200)
            if title == "done":
                app.wait_for_log(f"decoded by the web process, for {self.path('picture.png')}")
            log = "\n".join(app.log())
        self.assertEqual(title, "done")
        with open(self.path("answers.json")) as file:
            answers = json.load(file)

        sources = source_texts()
        expected = {name: writer_decode(assemble(parts, sources)) for name, parts in CASES.items()}
        expected.update({"appended": expected["whole"], "offset": expected["whole"],
                         "given twice": b"ABC", "nested": b"ABC"})
        self.assertIsNotNone(expected["AB= at the end"])
        self.assertIsNone(expected["form feed inside"])
        for name, content in expected.items():
            with self.subTest(case=name):
                self.assertEqual(answers[name], self.expected_answer(name + ".bin", content))
                with open(self.path(name + ".bin"), "rb") as file:
                    written = file.read()
                # Undecodable texts leave the file empty, as an empty result does.
                self.assertTrue(written == (content or b""), f"{len(written)} bytes on disk")

        for name in RAW_CASES:
            with self.subTest(case=name):
                self.assertTrue(answers[name] is None, "the call was answered")
                with open(self.path(name + ".bin"), "rb") as file:
                    self.assertTrue(file.read() == OLD)

        self.assertEqual(answers["bracketed callback"],
                         self.expected_answer("bracketed.bin", expected["bits left over"]))
        self.assertEqual(answers["no path"], {"success": False, "error": "invalid filePath"})
        self.assertEqual(answers["picture"], {"success": True, "filePath": self.path("picture.png")})
        with open(self.path("picture.png"), "rb") as file:
            self.assertEqual(file.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertEqual(answers["picture with a form feed"],
                         {"success": False, "filePath": self.path("picture ff.png")})
        self.assertFalse(os.path.exists(self.path("picture ff.png")))

        # The texts the engine decodes as the writer does went the fast way; the others did not.
        decoded_here = {name for name in list(expected) + ["bracketed", "picture"]
                        if f"decoded by the web process, for {self.path(name)}" in log}
        for name in ("whole", "small", "huge", "padded one byte", "unpadded two bytes",
                     "bits left over", "appended", "offset", "bracketed", "picture"):
            self.assertIn(name, decoded_here)
        for name in ("AB= at the end", "form feed inside", "space inside", "two spaces inside",
                     "spaces at a piece's edge", "tab at a piece's edge", "line breaks", "NUL inside",
                     "given twice", "nested", "padding alone", *RAW_CASES):
            self.assertNotIn(name, decoded_here)


if __name__ == "__main__":
    harness.main()
