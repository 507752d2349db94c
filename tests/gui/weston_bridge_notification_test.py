"""The script bridge and notifications of a Wayland client under Weston (its X11 backend nested
in a private Xvfb, which gives it a seat), with the pages of the X11 tests: values and callbacks
crossing the bridge on the test shell, and notifications reaching the stand-in server on the
test's bus, whose click brings the minimised window back to the screen."""

import unittest

import harness
import weston
from bridge_test import CALLBACK_PAGE, TEST_SHELL, VALUES_PAGE
from notification_test import NotificationServer, gi_python, page

NOTIFYING = """
tavrin.notice.notify(text({title: "Build done", content: "All 12 passed <b>100%</b>"}));
tavrin.notice.notify(text({title: "a\\u0000b", content: "x\\u0000y"}));
document.addEventListener('visibilitychange', () => console.log('now ' + document.visibilityState));
document.addEventListener('keydown', (event) => {
  if (event.key === 'i') tavrin.window.minimize();
});
document.title = "posted";
"""


class WestonBridgeTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())

    def test_values_and_callbacks_cross_the_bridge(self):
        for name, source, verdict in (("values", VALUES_PAGE, "^values pass$"),
                                      ("callbacks", CALLBACK_PAGE, "^callbacks pass 7$")):
            with self.subTest(name), harness.Desktop() as desktop, weston.Weston(desktop) as compositor, \
                    weston.WestonApp(compositor, harness.fixture({"index.html": weston.reporting(source)}),
                                     shell=TEST_SHELL) as app:
                self.assertRegex(weston.Seat(compositor, app).wait_for_title(verdict + "|^fail"), verdict)

    def test_notifications_arrive_and_a_click_brings_the_minimized_window_back(self):
        if not gi_python():
            self.skipTest("no Python with GLib's bindings (python3-gi) for the stand-in server")
        with harness.Desktop() as desktop, weston.Weston(desktop) as compositor:
            server = NotificationServer(desktop)
            self.addCleanup(server.stop)
            public = harness.fixture({"index.html": weston.reporting(page(NOTIFYING))})
            with weston.WestonApp(compositor, public, shell=TEST_SHELL) as app:
                seat = weston.Seat(compositor, app)
                seat.wait_for_title("^posted$")
                harness.wait_until(lambda: len(server.notifications()) >= 2, what="two notifications")
                posted = server.notifications()
                self.assertEqual([(n["summary"], n["body"]) for n in posted],
                                 [("Build done", "All 12 passed <b>100%</b>"), ("a\ufffdb", "x\ufffdy")])
                seat.focus()
                seat.press("i")
                seat.wait_for("now hidden")
                harness.wait_until(lambda: not seat.shows(weston.PAGE_COLOUR), interval=0.3,
                                   what="the window gone from the screen")
                server.invoke(posted[0]["id"])
                seat.wait_for("now visible")
                harness.wait_until(lambda: seat.shows(weston.PAGE_COLOUR), interval=0.3,
                                   what="the window back on the screen")


if __name__ == "__main__":
    harness.main()
