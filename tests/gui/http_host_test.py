"""The local server of a launched application answers its own page and clients that name it,
and turns away a request that names another site, as a page of that site sends one once its
name has been rebound to the loopback address."""

import json
import re
import subprocess
import unittest

import harness

PAGE = """<!doctype html><title>loading</title>
<script>
addEventListener('load', () => {
  document.title = 'served ' + (typeof tavrin === 'object' ? 'bridge' : 'nobridge');
});
</script>"""


def status(*arguments):
    answer = subprocess.run(["curl", "-s", "-g", "--max-time", "30", "-o", "/dev/null", "-w", "%{http_code}",
                             *arguments], capture_output=True, text=True)
    return int(answer.stdout or 0)


class HttpHostTest(unittest.TestCase):
    def test_only_requests_that_name_the_server_are_answered(self):
        public = harness.fixture({"index.html": PAGE,
                                  "project.json": json.dumps({"AppExInfo": {"enableHttpServer": True}})})
        with harness.Desktop() as desktop, harness.App(desktop, public) as app:
            window = desktop.wait_for_window("^served ")
            self.assertEqual(desktop.wait_for_title(window, "bridge$"), "served bridge")
            app.wait_for_log("weburl = http://localhost:")
            port = int(next(re.search(r"weburl = http://localhost:(\d+)/", each).group(1)
                            for each in app.log() if "weburl = " in each))
            other = port + 1 if port < 65535 else port - 1
            page = "/index.html"
            cases = {
                "localhost": (status(f"http://localhost:{port}{page}"), 200),
                "127.0.0.1": (status(f"http://127.0.0.1:{port}{page}"), 200),
                "[::1]": (status(f"http://[::1]:{port}{page}"), 200),
                "LOCALHOST": (status("-H", f"Host: LOCALHOST:{port}", f"http://127.0.0.1:{port}{page}"), 200),
                "rebound name": (status("--resolve", f"evil.example:{port}:127.0.0.1",
                                        f"http://evil.example:{port}{page}"), 421),
                "other port": (status("-H", f"Host: 127.0.0.1:{other}", f"http://127.0.0.1:{port}{page}"), 421),
                "absolute target": (status("--request-target", f"http://evil.example{page}",
                                           f"http://localhost:{port}{page}"), 421),
                "userinfo": (status("-H", f"Host: user@localhost:{port}", f"http://localhost:{port}{page}"), 400),
                "no Host": (status("-H", "Host:", f"http://localhost:{port}{page}"), 400),
            }
            self.assertEqual({name: got for name, (got, _) in cases.items()},
                             {name: expected for name, (_, expected) in cases.items()})


if __name__ == "__main__":
    harness.main()
