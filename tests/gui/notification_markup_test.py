"""Notification texts against a stand-in notification server that reads bodies as markup
(it lists body-markup): the bodies that notice.notify and growl.notify post reach it with the
markup characters escaped, so that they show as the page wrote them, while the same bodies go
unchanged to a server that shows bodies as plain text. Titles are plain text on every server."""

import json
import unittest

import harness
from notification_test import NotificationServer, gi_python

TEXTS = [
    {"title": "Tom & <Jerry>", "content": "<b>bold</b> & <a href=\"https://example.org\">link</a>"},
    {"title": "picture", "content": "<img src=\"file:///etc/passwd\"/> 1 < 2 > 0 &amp; 'quoted'"},
]

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
const TEXTS = TEXTS_JSON;
for (const text of TEXTS) {
  tavrin.notice.notify(JSON.stringify(text));
  tavrin.growl.notify(JSON.stringify(text));
}
document.title = 'posted';
</script>"""


def escaped(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class NotificationMarkupTest(unittest.TestCase):
    def setUp(self):
        if not gi_python():
            self.skipTest("no Python with GLib's bindings (python3-gi) for the stand-in server")

    def posted(self, capabilities):
        with harness.Desktop() as desktop:
            server = NotificationServer(desktop, capabilities)
            self.addCleanup(server.stop)
            public = harness.fixture({"index.html": PAGE.replace("TEXTS_JSON", json.dumps(TEXTS))})
            with harness.App(desktop, public) as app:
                desktop.wait_for_window("^posted$")
                harness.wait_until(lambda: len(server.notifications()) >= 2 * len(TEXTS), 30,
                                   what="every notification at the server")
                self.assertIn("Growl: the Growl client library failed to load", "\n".join(app.log()),
                              "growl.notify posts through the desktop's notifications here")
            return [(each["summary"], each["body"]) for each in server.notifications()]

    def test_bodies_are_escaped_for_a_server_that_reads_markup(self):
        expected = [(text["title"], escaped(text["content"])) for text in TEXTS for _ in range(2)]
        self.assertEqual(self.posted(["body-markup"]), expected)

    def test_bodies_go_unchanged_to_a_plain_text_server(self):
        expected = [(text["title"], text["content"]) for text in TEXTS for _ in range(2)]
        self.assertEqual(self.posted([]), expected)


if __name__ == "__main__":
    harness.main()
