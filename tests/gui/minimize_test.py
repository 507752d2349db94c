"""Minimising the main window under openbox and bringing it back: from a real page
(tavrin.window.minimize() and Ctrl+M), then restore() called from a second window's page, a
second launch of the application, and the Show Main Window path that the second launch takes.
The window must really leave the screen (iconic, unmapped) and come back viewable, and the page's
document.visibilityState must follow. Pages act on keys the test presses, report through
document.title and log their visibility changes to the application's log."""

import os
import re
import subprocess
import unittest

import harness

MAIN_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
let reports = 0;
function say(what) { document.title = what + ' #' + (++reports); }
document.addEventListener('visibilitychange',
                          () => console.log('visibility ' + document.visibilityState));
const actions = {
  i: () => { tavrin.window.minimize(); say('minimized'); },
  o: () => { tavrin.window.open(JSON.stringify({url: 'public/second.html'})); say('opened'); },
};
document.addEventListener('keydown', (event) => {
  if (actions[event.key]) actions[event.key]();
});
say('ready ' + document.visibilityState);
</script>"""

SECOND_PAGE = """<!doctype html><meta charset="utf-8"><title>second</title>
<script>
let reports = 0;
document.addEventListener('keydown', (event) => {
  if (event.key !== 'r') return;
  tavrin.window.restore();
  document.title = 'second restored #' + (++reports);
});
</script>"""


def wm_state(desktop, window):
    """The ICCCM state the window manager gives the window: Normal, Iconic or Withdrawn."""
    found = re.search(r"window state: (\w+)", desktop.x(["xprop", "-id", str(window), "WM_STATE"]))
    return found.group(1) if found else None


def page_says(app, text):
    """How many console lines of the page end with `text`."""
    return sum(1 for line in app.log() if "JavaScript console:" in line and line.endswith(text))


class MinimizeTest(unittest.TestCase):
    def assert_minimized(self, desktop, app, window, hidden_lines):
        harness.wait_until(lambda: wm_state(desktop, window) == "Iconic", 15, what="the window iconic")
        harness.wait_until(lambda: not desktop.is_mapped(window), 15, what="the window unmapped")
        harness.wait_until(lambda: page_says(app, "visibility hidden") >= hidden_lines, 15,
                           what="the page to become hidden")

    def assert_back(self, desktop, app, window, visible_lines):
        harness.wait_until(lambda: desktop.is_mapped(window), 15, what="the window viewable again")
        self.assertEqual(wm_state(desktop, window), "Normal")
        harness.wait_until(lambda: page_says(app, "visibility visible") >= visible_lines, 15,
                           what="the page to become visible")

    def test_a_minimized_window_comes_back_through_restore_and_a_second_launch(self):
        public = harness.fixture({"index.html": MAIN_PAGE, "second.html": SECOND_PAGE})
        with harness.Desktop(window_manager=True) as desktop, harness.App(desktop, public) as app:
            main = desktop.wait_for_window(r"^ready visible #1$")
            desktop.key(main, "o")
            second = desktop.wait_for_window(r"^second$")

            desktop.key(main, "i")
            self.assert_minimized(desktop, app, main, 1)
            desktop.key(second, "r")
            desktop.wait_for_title(second, r"^second restored #1$")
            self.assert_back(desktop, app, main, 1)

            # With no other window on the screen, Ctrl+M (the Minimize item of the View menu),
            # then the application launched again.
            desktop.close(second)
            harness.wait_until(lambda: not desktop.is_mapped(second), 15, what="the second window closed")
            desktop.key(main, "ctrl+m")
            self.assert_minimized(desktop, app, main, 2)
            executable = os.path.join(app.bundle, "Contents", "Linux", "tavrin")
            again = subprocess.run([executable], env=app.env(), timeout=30, capture_output=True)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assert_back(desktop, app, main, 2)

if __name__ == "__main__":
    harness.main()
