"""Script dialogs under Weston (its X11 backend nested in a private Xvfb, which gives it a
seat), from the page of the X11 dialog test on the test shell: two confirms and an alert shown
over the window as a Wayland client, answered with keys where Weston's keyboard focus is, Escape
for No and Return for the default button. Weston focuses a dialog when it maps it; a key pressed
before that reaches the page, which ignores it, and is pressed again."""

import os
import unittest

import harness
import weston
from web_view_delegate_test import TEST_SHELL, page

SCRIPT = """
setTimeout(function () {
  var first = confirm("First question?");
  var second = confirm("Second question?");
  alert("Last word");
  document.title = "answers " + first + " " + second;
}, 200);
document.title = "asking";
"""


class WestonDialogsTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())
        if not os.path.exists(TEST_SHELL):
            self.skipTest("the test shell is not built")

    def test_confirm_answered_no_then_yes_and_alert_with_its_button(self):
        public = harness.fixture({"index.html": weston.reporting(page(SCRIPT))})
        with harness.Desktop() as desktop, weston.Weston(desktop) as compositor, \
                weston.WestonApp(compositor, public, shell=TEST_SHELL) as app:
            seat = weston.Seat(compositor, app)
            shown = lambda: [line for line in app.log() if line.startswith("test: alert warning")]
            for count, key in enumerate(("Escape", "Return"), start=1):
                harness.wait_until(lambda: len(shown()) >= count, what=f"dialog {count} shown")
                seat.press_until(key, lambda: len(shown()) > count, f"dialog {count} answered with {key}")
            seat.press_until("Return", lambda: any(t.startswith("answers ") for t in seat.titles()),
                             "the alert answered")
            self.assertEqual(seat.wait_for_title("^answers "), "answers false true")
            self.assertEqual(shown(), ["test: alert warning buttons Yes|No"] * 2 +
                             ["test: alert warning buttons OK"])


if __name__ == "__main__":
    harness.main()
