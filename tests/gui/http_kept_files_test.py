"""The local server of a launched application keeps the files of its public folder open between
requests, and still answers for each file as it is on disk now: its page receives a file's bytes
(a NUL, bytes that are not UTF-8) as they are, and a kept file that its user may no longer read,
that is replaced by a link to a file outside the folder, or that is replaced by another file is
answered as such. Under root the application runs as an unprivileged user (setpriv)."""

import http.client
import json
import os
import re
import time
import unittest

import harness

NOBODY = 65534

PAGE = """<!doctype html><title>loading</title>
<script>
addEventListener('load', async () => {
  const bytes = new Uint8Array(await (await fetch('/data.bin')).arrayBuffer());
  document.title = 'received ' + Array.from(bytes, b => b.toString(16).padStart(2, '0')).join(' ');
});
</script>"""

FIRST = b"a\0b\xff\xfe<p>"
SECOND = b"\xc3(\0z"


def held_open(pid, path):
    """Whether the process holds the file open."""
    folder = f"/proc/{pid}/fd"
    for name in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, name)) == path:
                return True
        except OSError:
            pass
    return False


class HttpKeptFilesTest(unittest.TestCase):
    def test_kept_files_are_answered_as_they_are_on_disk(self):
        public = harness.fixture({"index.html": PAGE,
                                  "project.json": json.dumps({"AppExInfo": {"enableHttpServer": True}})})
        with harness.Desktop() as desktop:
            app = harness.App(desktop, public)
            files = {name: os.path.join(app.public, name) for name in ("data.bin", "private.bin", "linked.bin")}
            for path in files.values():
                with open(path, "wb") as out:
                    out.write(FIRST)
            secret = os.path.join(app.root, "secret.txt")
            with open(secret, "w") as out:
                out.write("secret")
            if os.geteuid() == 0:
                app.run_as(NOBODY, NOBODY)
            # The server keeps only files whose status has not changed for a while.
            settled = max(os.lstat(path).st_ctime for path in files.values()) + 3
            while time.time() < settled:
                time.sleep(0.1)
            with app:
                window = desktop.wait_for_window("^received ")
                self.assertEqual(desktop.wait_for_title(window, "^received "),
                                 "received " + " ".join(f"{b:02x}" for b in FIRST))
                app.wait_for_log("weburl = http://localhost:")
                port = int(next(re.search(r"weburl = http://localhost:(\d+)/", each).group(1)
                                for each in app.log() if "weburl = " in each))
                # One connection, so that every request goes to the same loop of the server.
                client = http.client.HTTPConnection("127.0.0.1", port, timeout=30)

                def get(name):
                    client.request("GET", "/" + name)
                    answer = client.getresponse()
                    return answer.status, answer.read()

                for name in files:
                    self.assertEqual(get(name), (200, FIRST), name)
                    self.assertEqual(get(name), (200, FIRST), name)
                self.assertTrue(held_open(app.process.pid, files["data.bin"]), "nothing here tests kept files")

                os.chmod(files["private.bin"], 0)
                os.remove(files["linked.bin"])
                os.symlink(secret, files["linked.bin"])
                replacement = os.path.join(app.public, "new.bin")
                with open(replacement, "wb") as out:
                    out.write(SECOND)
                os.rename(replacement, files["data.bin"])
                self.assertEqual(get("private.bin"), (404, b"Not Found"))
                self.assertEqual(get("linked.bin"), (404, b"Not Found"))
                self.assertEqual(get("data.bin"), (200, SECOND))
                client.close()


if __name__ == "__main__":
    harness.main()
