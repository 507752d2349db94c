"""Long Base64 texts whose decoded bytes the web process writes itself, into the one file the
application opened for the call: through a link, over a longer file, a device (which the
application writes), a text the page engine stops taking part way, a path that cannot be
opened, and a disk that fills up part way. The answers and the bytes on disk are what the
writer's own rules give, and after the calls the web process holds no descriptor that can
write to any file."""

import base64
import ctypes
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness

MIB = 1 << 20
NOTHING_WRITTEN = "bytesWritten = 0; may be set to -1 on error [fileStream streamError]"
OLD = b"\xee" * (5 * MIB)


def page_bytes(size, seed):
    return bytes(((((i + seed) * 2654435761) & 0xFFFFFFFF) >> 13) & 255 for i in range(size))


# The page makes the same bytes, Base64 of them, and calls base64ToFile for each case: name,
# file, and the text as [start, end) of the Base64 text with an optional insertion at `end`.
PAGE = """<meta charset="utf-8"><title>loading</title><script>
const CASES = RECIPES, SIZE = BYTES;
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
const B = btoa(bytesText(SIZE, 7));
const answers = {};
let serial = 0;
function call(file, text) {
  return new Promise((resolve) => {
    const name = "cb" + serial++;
    window[name] = (result) => {
      if ("base64Code" in result) result.base64Code = result.base64Code === text;
      resolve(result);
    };
    writer.base64ToFile(JSON.stringify({filePath: file, base64String: text, callback: name}));
  });
}
async function run() {
  for (const [name, file, cut, inserted] of CASES) {
    document.title = "calling " + name;
    const text = cut === null ? B : B.slice(0, cut) + inserted + B.slice(cut);
    answers[name] = await call(file, text);
  }
  document.title = "done " + JSON.stringify(answers);
}
run().catch((e) => { document.title = "error " + e; });
</script>"""

# A text the engine stops taking at a piece's edge, after two pieces went into the file.
SECOND_EDGE = 2 * MIB


def web_processes(app):
    return harness.processes_named(app.process.pid, "WebKitWebProcess")


def writable_files(pid):
    """The files (device and inode) that process `pid` holds a descriptor to write to."""
    found = set()
    for entry in os.listdir(f"/proc/{pid}/fd"):
        try:
            with open(f"/proc/{pid}/fdinfo/{entry}") as info:
                flags = int(next(line.split()[1] for line in info if line.startswith("flags:")), 8)
            status = os.stat(f"/proc/{pid}/fd/{entry}")
        except (OSError, StopIteration):
            continue
        if flags & os.O_ACCMODE in (os.O_WRONLY, os.O_RDWR):
            found.add((status.st_dev, status.st_ino))
    return found


def held_by_web_processes(app, files):
    """Which of `files` a web process of `app` holds a descriptor to write to."""
    held = set().union(*(writable_files(pid) for pid in web_processes(app)))
    return [name for name in files if (os.stat(name).st_dev, os.stat(name).st_ino) in held]


def run_page(test, desktop, cases, size):
    page = PAGE.replace("RECIPES", json.dumps(cases)).replace("BYTES", str(size))
    return harness.App(desktop, harness.fixture({"index.html": page}), name="Direct")


class Base64DirectTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-direct-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.data = page_bytes(3 * MIB, 7)
        self.text = base64.b64encode(self.data).decode()

    def path(self, name):
        return os.path.join(self.folder, name)

    def file(self, case):
        """The file of a case: its name, or characters beyond ASCII."""
        return self.path("\u00e9 \U0001F600.bin" if case == "not ASCII" else case + ".bin")

    def answered(self, case):
        return {"success": True, "filePath": self.file(case), "bytesWritten": len(self.data),
                "base64Code": True}

    def test_the_web_process_writes_only_the_file_it_was_given(self):
        os.mkdir(self.path("real"))
        for name in ("over.bin", "real/target.bin", "refused.bin"):
            with open(self.path(name), "wb") as old:
                old.write(OLD)
        os.symlink(self.path("real/target.bin"), self.path("link.bin"))
        os.symlink("/dev/null", self.path("device.bin"))
        cases = [["new", self.path("new.bin"), None, ""],
                 ["over", self.path("over.bin"), None, ""],
                 ["link", self.path("link.bin"), None, ""],
                 ["device", self.path("device.bin"), None, ""],
                 ["refused", self.path("refused.bin"), SECOND_EDGE, " "],
                 # Characters beyond ASCII before the text: the echo is cut from the page's own.
                 ["not ASCII", self.file("not ASCII"), None, ""]]
        with harness.Desktop() as desktop, run_page(self, desktop, cases, len(self.data)) as app:
            window = desktop.wait_for_window(".")
            title = desktop.wait_for_title(window, "^done |^error ", timeout=120)
            self.assertTrue(title.startswith("done "), title)
            answers = json.loads(title[5:])
            self.assertTrue(web_processes(app), "no web process")
            held = held_by_web_processes(app, [self.file(name) for name in (
                "new", "over", "real/target", "refused", "not ASCII")])
            log = "\n".join(app.log())

        for name in ("new", "over", "refused", "not ASCII"):
            with self.subTest(case=name):
                self.assertEqual(answers[name], self.answered(name))
                with open(self.file(name), "rb") as file:
                    self.assertTrue(file.read() == self.data, "the file holds other bytes")
        with self.subTest(case="link"):
            self.assertEqual(answers["link"], self.answered("link"))
            self.assertTrue(os.path.islink(self.path("link.bin")))
            with open(self.path("real/target.bin"), "rb") as file:
                self.assertTrue(file.read() == self.data, "the link's target holds other bytes")
        self.assertEqual(answers["device"], {"success": True, "filePath": self.path("device.bin"),
                                             "bytesWritten": len(self.data), "base64Code": True})

        written_there = {name for name in ("new", "over", "link", "device", "refused", "not ASCII")
                         if f"for {self.file(name)} (written there)" in log}
        self.assertEqual(written_there, {"new", "over", "link", "not ASCII"})
        self.assertIn(f"decoded by the web process, for {self.path('device.bin')}", log)
        self.assertEqual(held, [], "the web process kept a descriptor that writes")

    def test_a_path_that_cannot_be_opened_is_answered_with_no_file(self):
        # A path through a regular file cannot be created, not even by root.
        with open(self.path("plain"), "w") as out:
            out.write("x")
        cases = [["through a file", self.path("plain/inside.bin"), None, ""]]
        with harness.Desktop(window_manager=True) as desktop, \
                run_page(self, desktop, cases, len(self.data)) as app:
            dialog = desktop.wait_for_window("^Can't save file$")
            desktop.x(["xdotool", "windowactivate", "--sync", str(dialog), "key", "Return"], check=True)
            title = desktop.title(desktop.wait_for_window("^done |^error ", timeout=60))
            log = "\n".join(app.log())
        self.assertEqual(json.loads(title[5:]), {"through a file": {"success": False}})
        self.assertEqual(sorted(os.listdir(self.folder)), ["plain"])
        self.assertNotIn("decoded by the web process", log)

    def test_a_disk_that_fills_up_keeps_what_was_written_and_answers_the_error(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small disk needs root")
        libc = ctypes.CDLL(None, use_errno=True)
        pid = os.fork()
        if pid == 0:
            # A child of its own, with a mount of its own: the machine's mounts stay as they are.
            os._exit(self.run_in_own_mounts(libc))
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, "see the child's output above")

    def run_in_own_mounts(self, libc):
        CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x20000, 0x4000, 1 << 18
        try:
            if libc.unshare(CLONE_NEWNS) != 0 or libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0:
                print("cannot make a mount namespace:", os.strerror(ctypes.get_errno()))
                return 0 if ctypes.get_errno() == 1 else 1
            disk = self.path("disk")
            os.mkdir(disk)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk], check=True)
            target = os.path.join(disk, "full.bin")
            cases = [["full", target, None, ""]]
            with harness.Desktop() as desktop, run_page(self, desktop, cases, len(self.data)) as app:
                window = desktop.wait_for_window(".")
                title = desktop.wait_for_title(window, "^done |^error ", timeout=120)
                held = held_by_web_processes(app, [target])
                log = "\n".join(app.log())
            answer = json.loads(title[5:])["full"]
            with open(target, "rb") as file:
                on_disk = file.read()
            subprocess.run(["umount", disk], check=True)
            expected = {"success": False, "error": NOTHING_WRITTEN, "bytesWritten": len(on_disk)}
            checks = [(answer == expected, f"answer {answer}, {len(on_disk)} bytes on disk"),
                      (0 < len(on_disk) < len(self.data), f"{len(on_disk)} bytes on disk"),
                      (on_disk == self.data[:len(on_disk)], "the bytes on disk are not the text's"),
                      (f"for {target} (written there)" in log, "the web process did not write"),
                      (held == [], "the web process kept a descriptor that writes")]
            failed = [why for ok, why in checks if not ok]
            for why in failed:
                print("FAIL:", why)
            return 1 if failed else 0
        except Exception as error:  # the child reports, the parent's test fails
            print("FAIL:", repr(error))
            return 1


if __name__ == "__main__":
    harness.main()
