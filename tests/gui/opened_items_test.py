"""Files and links handed to an application that declares what it opens: a .txt given at launch
reaches the page as "openfiles" with its record and loads by its fileUrl, a file given to a
second launch reaches the same page while that second process ends, undeclared and unnameable
files are refused with a log line, a tavrintest: link reaches "openurl" and a link of another
scheme is ignored; an application that declares nothing does not read its command line."""

import contextlib
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

import harness

PAGE = """<meta charset="utf-8"><title>opening</title><script>
document.addEventListener('openfiles', async (event) => {
  const detail = event.detail;
  let text;
  try { text = await (await fetch(detail.filesArray[0].fileUrl)).text(); } catch (e) { text = 'refused'; }
  console.log('openfiles ' + JSON.stringify({detail, text}));
});
document.addEventListener('openurl', (event) => console.log('openurl ' + JSON.stringify(event.detail)));
window.onload = () => console.log('page loaded');
</script>"""

DECLARATIONS = ("--document-type", "text/plain:txt,text", "--url-scheme", "tavrintest")


class LaunchedApp(harness.App):
    """An application started with arguments on its command line, from a chosen folder."""

    def start_with(self, arguments, cwd=None):
        executable = os.path.join(self.bundle, "Contents", "Linux", "tavrin")
        self.process = subprocess.Popen([executable, *arguments], env=self.env(), cwd=cwd,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        threading.Thread(target=self._read_bytes, daemon=True).start()
        return self

    def _read_bytes(self):
        with self.process.stdout as output:
            for line in output:
                with self.lock:
                    self.lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    @contextlib.contextmanager
    def running_with(self, arguments, cwd=None):
        """Started with the arguments; stopped and removed afterwards, its log shown on a failure."""
        self.start_with(arguments, cwd)
        try:
            yield self
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        self.__exit__(None, None, None)

    def second_launch(self, arguments, cwd=None):
        executable = os.path.join(self.bundle, "Contents", "Linux", "tavrin")
        return subprocess.run([executable, *arguments], env=self.env(), cwd=cwd, timeout=30,
                              capture_output=True)

    def events(self, kind):
        marker = f"{kind} "
        return [json.loads(line.split(marker, 1)[1]) for line in self.log() if marker in line
                and "JavaScript console" in line]

    def wait_for_events(self, kind, count):
        harness.wait_until(lambda: len(self.events(kind)) >= count, 30, what=f"{count} {kind} events")
        return self.events(kind)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)
    return path


class OpenedItemsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-opened-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.folder])

    def test_files_given_at_launch_and_to_a_second_launch_reach_the_page_granted(self):
        first = write(os.path.join(self.folder, "first.txt"), b"first text")
        refused = write(os.path.join(self.folder, "picture.png"), b"\x89PNG")
        unnameable = write(os.fsencode(self.folder) + b"/bad\xff.txt", b"bad")
        with harness.Desktop() as desktop:
            app = LaunchedApp(desktop, harness.fixture({"index.html": PAGE}), extra_pack_args=DECLARATIONS)
            with app.running_with([first, refused, unnameable]):
                [opened] = app.wait_for_events("openfiles", 1)
                detail = opened["detail"]
                self.assertEqual((detail["success"], detail["filesCount"]), (True, 1))
                [record] = detail["filesArray"]
                self.assertEqual((record["filePath"], record["fileName"], record["extension"], record["fileSize"]),
                                 (first, "first.txt", "txt", 10))
                self.assertEqual(record["fileUrl"], "file://" + first)
                self.assertNotIn("parentDir", record)
                self.assertEqual(opened["text"], "first text", "the page loads the opened file by its fileUrl")
                app.wait_for_log(f"Not opened: {refused} is not of a document type the application declares")
                app.wait_for_log("left out file://" + self.folder + "/bad%FF.txt")

                # Given by its name relative to the folder the second launch starts in.
                write(os.path.join(self.folder, "second.text"), b"second")
                second = app.second_launch(["second.text"], cwd=self.folder)
                self.assertEqual(second.returncode, 0, second.stderr)
                opened = app.wait_for_events("openfiles", 2)[1]
                self.assertEqual([r["filePath"] for r in opened["detail"]["filesArray"]],
                                 [os.path.join(self.folder, "second.text")])
                self.assertEqual(opened["text"], "second")
                self.assertIsNone(app.process.poll(), "the first process goes on")

    def test_links_of_the_declared_scheme_reach_the_page(self):
        with harness.Desktop() as desktop:
            app = LaunchedApp(desktop, harness.fixture({"index.html": PAGE}), extra_pack_args=DECLARATIONS)
            with app.running_with(["tavrintest://a/b?c=1", "other://x"]):
                self.assertEqual(app.wait_for_events("openurl", 1), [{"url": "tavrintest://a/b?c=1"}])
                app.wait_for_log("Ignored: other://x is not a link of a scheme the application declares")
                second = app.second_launch(["tavrintest://second"])
                self.assertEqual(second.returncode, 0, second.stderr)
                self.assertEqual(app.wait_for_events("openurl", 2)[1], {"url": "tavrintest://second"})

    def test_an_application_that_declares_nothing_ignores_its_command_line(self):
        listed = write(os.path.join(self.folder, "listed.txt"), b"x")
        with harness.Desktop() as desktop:
            app = LaunchedApp(desktop, harness.fixture({"index.html": PAGE}))
            # An option the command line's reader does not know would end the process.
            with app.running_with(["--not-an-option", listed, "tavrintest:x"]):
                app.wait_for_log("page loaded")
                self.assertIsNone(app.process.poll())
                self.assertFalse(any("Not opened" in line or "Ignored:" in line for line in app.log()))


if __name__ == "__main__":
    harness.main()
