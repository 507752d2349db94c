"""findFile and copyDir from a real page on a tree of many folders with links (to a file, to a
folder, a loop, a dangling one, one out of the tree) and names that are not UTF-8. The page
receives the matches in the order of a walk by one thread (Python's own listing, which reads
the folders in the file system's order), the names it cannot be given left out and logged in
that order; the copy is compared with the source on disk, item by item."""

import json
import os
import shutil
import stat
import tempfile
import unittest
import urllib.parse

import harness

NEEDLE = b"needle"

PAGE = """<meta charset="utf-8"><title>loading</title><script>
const ROOT = %s, EXPECTED = %s;
window.ignored = () => {};
function call(method, args) {
  return new Promise((resolve) => {
    window.answer = resolve;
    args.callback = "answer";
    tavrin.window[method](JSON.stringify(args));
  });
}
function differs(got, want) {
  if (!Array.isArray(got)) return "not a list: " + JSON.stringify(got);
  for (let i = 0; i < Math.max(got.length, want.length); i++)
    if (got[i] !== want[i]) return "at " + i + " of " + got.length + ": " + got[i] + " for " + want[i];
  return "";
}
async function run() {
  const problems = [];
  const returned = JSON.parse(tavrin.window.findFile(
      JSON.stringify({callback: "ignored", dir: ROOT + "/tree", fileName: "needle"})));
  const answered = await call("findFile", {dir: ROOT + "/tree", fileName: "needle"});
  for (const [name, result] of [["returned", returned], ["answered", answered]]) {
    const difference = differs(result.files, EXPECTED);
    if (difference || result.success !== true) problems.push(name + " " + difference);
  }
  const copied = await call("copyDir", {src: ROOT + "/tree", dest: ROOT + "/copy"});
  if (copied.success !== true) problems.push("copyDir " + JSON.stringify(copied));
  const inside = await call("copyDir", {src: ROOT + "/tree", dest: ROOT + "/tree/many/inside"});
  if (JSON.stringify(inside) !== '{"success":false}') problems.push("inside " + JSON.stringify(inside));
  const onto = await call("copyDir", {src: ROOT + "/tree", dest: ROOT + "/copy"});
  if (JSON.stringify(onto) !== '{"success":false}') problems.push("onto " + JSON.stringify(onto));
  document.title = problems.length ? "error " + problems.join("; ") : "done " + EXPECTED.length;
}
run().catch((e) => { document.title = "error " + e; });
</script>"""


def serial_walk(folder, relative=b""):
    """Every path below `folder` as findFile lists it: a folder before what it holds, in the
    order the file system lists them, links never followed, unopenable folders not entered."""
    try:
        entries = list(os.scandir(os.path.join(folder, relative) if relative else folder))
    except OSError:
        return
    for entry in entries:
        path = relative + b"/" + entry.name if relative else entry.name
        yield path
        if entry.is_dir(follow_symlinks=False):
            yield from serial_walk(folder, path)


def decodable(path):
    try:
        path.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def make_tree(root):
    tree = os.path.join(root, b"tree")
    for top in range(20):
        for sub in range(10):
            folder = os.path.join(tree, b"many", b"top%d" % top, b"sub%d" % sub)
            os.makedirs(folder)
            for item in range(10):
                name = b"needle-%d.txt" % item if (top + sub + item) % 9 == 0 else b"item-%d" % item
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(name * (item + 1))
    os.makedirs(os.path.join(tree, b"needle-folder", b"in"))
    with open(os.path.join(tree, b"needle-folder", b"in", b"plain.txt"), "wb") as out:
        out.write(b"plain")
    with open(os.path.join(tree, b"large.bin"), "wb") as out:
        out.write(os.urandom(24 * 1024 * 1024 + 5))
    outside = os.path.join(root, b"outside")
    os.makedirs(os.path.join(outside, b"needle-outside"))
    os.symlink(b"large.bin", os.path.join(tree, b"needle-to-file"))
    os.symlink(b"needle-folder", os.path.join(tree, b"needle-to-folder"))
    os.symlink(b".", os.path.join(tree, b"needle-folder", b"needle-loop"))
    os.symlink(b"missing", os.path.join(tree, b"needle-dangling"))
    os.symlink(outside, os.path.join(tree, b"many", b"out-needle"))
    for name in (b"needle\xff.txt", b"bad\xfe/needle.txt", b"ok\xc3\xa9/needle.txt"):
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(name)
    os.chmod(os.path.join(tree, b"needle-folder", b"in"), 0o555)
    return tree


def same_items(test, source, copy):
    for path in serial_walk(source):
        original = os.lstat(os.path.join(source, path))
        copied = os.lstat(os.path.join(copy, path))
        test.assertEqual(copied.st_mode, original.st_mode, path)
        test.assertEqual(copied.st_mtime_ns, original.st_mtime_ns, path)
        if stat.S_ISLNK(original.st_mode):
            test.assertEqual(os.readlink(os.path.join(copy, path)), os.readlink(os.path.join(source, path)))
        elif stat.S_ISREG(original.st_mode):
            with open(os.path.join(source, path), "rb") as a, open(os.path.join(copy, path), "rb") as b:
                test.assertTrue(a.read() == b.read(), path)
    test.assertEqual(sorted(serial_walk(copy)), sorted(serial_walk(source)))


class FileTreesTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-trees-")).encode()
        self.addCleanup(shutil.rmtree, self.root, True)
        self.addCleanup(self.make_removable)

    def make_removable(self):
        for top, folders, _ in os.walk(self.root):
            for name in folders:
                if not os.path.islink(os.path.join(top, name)):
                    os.chmod(os.path.join(top, name), 0o755)

    def test_find_file_and_copy_dir_answer_as_one_thread_would(self):
        tree = make_tree(self.root)
        matches = [path for path in serial_walk(tree) if NEEDLE in path]
        expected = [path.decode() for path in matches if decodable(path)]
        left_out = [path for path in matches if not decodable(path)]
        self.assertGreater(len(expected), 100)
        self.assertTrue(any(b"needle-loop" in path for path in matches))
        self.assertFalse(any(b"needle-loop/" in path or b"needle-outside" in path for path in matches))

        page = PAGE % (json.dumps(self.root.decode()), json.dumps(expected))
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture({"index.html": page})) as app:
            window = desktop.wait_for_window("^(loading|done|error)")
            title = desktop.wait_for_title(window, "^(done|error) ")
            self.assertEqual(title, "done %d" % len(expected))
            logged = [line for line in app.log() if "left out" in line]
        # Each of the two searches logs what it left out, in the order of the walk.
        urls = [urllib.parse.quote(os.path.join(tree, path)) for path in left_out]
        positions = [next(i for i, line in enumerate(logged) if url.lower() in line.lower()) for url in urls]
        self.assertEqual(len(logged), 2 * len(left_out), logged)
        self.assertEqual(positions, sorted(positions), logged)

        same_items(self, tree, os.path.join(self.root, b"copy"))
        self.assertFalse(os.path.exists(os.path.join(tree, b"many", b"inside")))


if __name__ == "__main__":
    harness.main()
