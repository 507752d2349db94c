"""The keys the harness presses reach the page, with a window manager and without one, in the
order they were given."""

import os
import shutil
import tempfile
import unittest

import harness

PAGE = """<!doctype html><meta charset="utf-8"><title>keys:</title>
<script>
addEventListener('keydown', (event) => { document.title += event.key; });
</script>"""


class HarnessKeysTest(unittest.TestCase):
    def test_pressed_keys_reach_the_page(self):
        public = tempfile.mkdtemp(prefix="tavrin-keys-")
        self.addCleanup(shutil.rmtree, public, True)
        with open(os.path.join(public, "index.html"), "w") as page:
            page.write(PAGE)
        for window_manager in (False, True):
            with self.subTest(window_manager=window_manager):
                with harness.Desktop(window_manager=window_manager) as desktop:
                    with harness.App(desktop, public, name="Keys"):
                        window = desktop.wait_for_window("^keys:$")
                        desktop.key(window, "a")
                        desktop.wait_for_title(window, "^keys:a$", timeout=30)
                        desktop.key(window, "b shift+c")
                        desktop.wait_for_title(window, "^keys:abShiftC$", timeout=30)


if __name__ == "__main__":
    harness.main()
