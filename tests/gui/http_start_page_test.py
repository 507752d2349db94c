"""With enableHttpServer the main window loads its start page from the local server, as a
template, and the page served from there reaches the native bridge."""

import json
import unittest

import harness

PAGE = """<!doctype html><title>loading</title>
<script>
addEventListener('load', () => {
  const bridge = typeof tavrin === 'object' && tavrin === QVXLabJs ? 'bridge' : 'nobridge';
  document.title = [location.protocol, location.hostname, '%%ALPHABET%%', bridge].join(' ');
});
</script>"""


class HttpStartPageTest(unittest.TestCase):
    def test_the_start_page_comes_from_the_server_and_reaches_the_bridge(self):
        public = harness.fixture({"index.html": PAGE,
                                  "project.json": json.dumps({"AppExInfo": {"enableHttpServer": True}})})
        with harness.Desktop() as desktop, harness.App(desktop, public) as app:
            window = desktop.wait_for_window("^http: ")
            self.assertEqual(desktop.wait_for_title(window, "bridge$"), "http: localhost A bridge")
            self.assertTrue(any("weburl = http://localhost:" in line for line in app.log()), app.log())
            # Quitting stops the server and ends the process; it does not wait for the
            # browser's kept-alive connections.
            desktop.key(window, "ctrl+q")
            harness.wait_until(lambda: app.process.poll() is not None, what="the application to end")


if __name__ == "__main__":
    harness.main()
