"""Ctrl+Shift+I opens the web inspector in developer mode (enableDeveloperDebug), docked in the
window, which the page sees as a shorter viewport; without developer mode the keys do nothing."""

import json
import re
import time
import unittest

import harness

PAGE = """<!doctype html><title>loading</title><script>
const report = () => { document.title = 'height ' + window.innerHeight; };
addEventListener('resize', report);
addEventListener('load', report);
</script>"""


def height(title):
    return int(re.match(r"height (\d+)", title).group(1))


class InspectorTest(unittest.TestCase):
    def run_page(self, developer):
        public = harness.fixture({"index.html": PAGE,
                                  "project.json": json.dumps({"enableDeveloperDebug": developer})})
        with harness.Desktop() as desktop:
            with harness.App(desktop, public, extra_pack_args=[]):
                window = desktop.wait_for_window("^height [0-9]+$")
                before = height(desktop.title(window))
                desktop.key(window, "ctrl+shift+i")
                if developer:
                    desktop.wait_for_title(window, r"^height \d+$")
                    harness.wait_until(lambda: height(desktop.title(window)) < before,
                                       what="the inspector to take part of the window")
                else:
                    time.sleep(2)
                    self.assertEqual(height(desktop.title(window)), before)

    def test_the_keys_open_the_inspector_in_developer_mode(self):
        self.run_page(True)

    def test_without_developer_mode_the_keys_do_nothing(self):
        self.run_page(False)


if __name__ == "__main__":
    harness.main()
