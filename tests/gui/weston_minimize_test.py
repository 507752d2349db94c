"""Minimising the main window under Weston (its X11 backend nested in a private Xvfb, which gives
it a seat) and bringing it back: tavrin.window.minimize() from a real page, then a second launch
of the application (also for an X client of XWayland), or restore() from the page of a second
window. Wayland tells no client that its window is minimised, yet the window must leave the
screen and come back, and the page's document.visibilityState must follow. What the screen
shows is read from the Xvfb screen; the test's keys reach the focused window through Weston's
seat."""

import os
import subprocess
import unittest

import harness
import weston

# Where the screenshots of the steps go, for a person to look at; none are kept by default.
SHOTS = os.environ.get("TAVRIN_TEST_SCREENSHOTS", "")

PAGE_COLOUR = (10, 200, 30)
SECOND_COLOUR = (200, 30, 10)

MAIN_PAGE = """<!doctype html><meta charset="utf-8"><title>main</title>
<style>html, body { margin: 0; height: 100%; background: rgb(10, 200, 30); }</style>
<script>
const say = (what) => console.log('main ' + what + ' ' + document.visibilityState);
document.addEventListener('visibilitychange', () => say('changed'));
// With ?minimize a click into the page minimises its window.
document.addEventListener('mousedown', () => {
  say('clicked');
  if (location.search !== '?minimize') return;
  tavrin.window.minimize();
  say('minimized');
});
document.addEventListener('keydown', (event) => {
  if (event.key !== 'o') return;
  tavrin.window.open(JSON.stringify({url: 'public/second.html'}));
  say('opened');
});
say('ready');
</script>"""

SECOND_PAGE = """<!doctype html><meta charset="utf-8"><title>second</title>
<style>html, body { margin: 0; height: 100%; background: rgb(200, 30, 10); }</style>
<script>
// Small, so that the main window stays in sight beside it. Minimising and restoring act on the
// main window, whichever page asks.
tavrin.window.resize(JSON.stringify({width: 240, height: 160}));
document.addEventListener('mousedown', () => console.log('second clicked'));
document.addEventListener('keydown', (event) => {
  if (event.key === 'i') { tavrin.window.minimize(); console.log('second minimized'); }
  if (event.key === 'r') { tavrin.window.restore(); console.log('second restored'); }
});
console.log('second ready');
</script>"""


class WestonMinimizeTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())

    def page_says(self, app, text):
        return weston.Seat(None, app).says(text)

    def wait_for_page(self, app, text, count=1):
        harness.wait_until(lambda: self.page_says(app, text) >= count, 30, what=f"the page to say {text!r}")

    def colours_shown(self, compositor):
        return set(weston.Seat(compositor, None).screen().values())

    def wait_for_screen(self, compositor, shows, colour, what):
        try:
            harness.wait_until(lambda: (colour in self.colours_shown(compositor)) == shows, 30,
                               interval=0.3, what=what)
        except AssertionError:
            self.keep_screenshot(compositor, "weston-failed.png")
            raise

    def keep_screenshot(self, compositor, name):
        if SHOTS:
            compositor.screenshot(os.path.join(SHOTS, name))

    def press(self, desktop, key):
        desktop.x(["xdotool", "key", "--clearmodifiers", key], check=True)

    def click_until(self, compositor, colour, app, text):
        weston.Seat(compositor, app).click_until(colour, text)

    def test_a_second_launch_brings_a_minimized_window_back(self):
        # As a Wayland client, and as an X client of XWayland, whose window manager (Weston's)
        # does not minimise X windows: the shell takes the window off the screen itself there.
        for as_x_client in (False, True):
            with self.subTest(as_x_client=as_x_client):
                self.launch_minimize_and_launch_again(as_x_client)

    def launch_minimize_and_launch_again(self, as_x_client):
        with harness.Desktop() as desktop, weston.Weston(desktop, xwayland=as_x_client) as compositor:
            public = harness.fixture({"index.html": "<script>location.replace('main.html?minimize')</script>",
                                      "main.html": MAIN_PAGE})
            with weston.WestonApp(compositor, public, as_x_client=as_x_client) as app:
                self.wait_for_page(app, "main ready visible")
                self.wait_for_screen(compositor, True, PAGE_COLOUR, "the main window shown")
                self.click_until(compositor, PAGE_COLOUR, app, "main minimized visible")
                self.wait_for_page(app, "main changed hidden")
                self.wait_for_screen(compositor, False, PAGE_COLOUR, "the main window gone")
                self.keep_screenshot(compositor, "weston-minimized.png")
                executable = os.path.join(app.bundle, "Contents", "Linux", "tavrin")
                again = subprocess.run([executable], env=app.env(), timeout=30, capture_output=True)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.wait_for_page(app, "main changed visible")
                self.wait_for_screen(compositor, True, PAGE_COLOUR, "the main window back")
                self.keep_screenshot(compositor, "weston-launched-again.png")

    def test_restore_from_another_windows_page_brings_the_main_window_back(self):
        public = harness.fixture({"index.html": MAIN_PAGE, "second.html": SECOND_PAGE})
        with harness.Desktop() as desktop, weston.Weston(desktop) as compositor:
            with weston.WestonApp(compositor, public) as app:
                self.wait_for_page(app, "main ready visible")
                self.wait_for_screen(compositor, True, PAGE_COLOUR, "the main window shown")
                self.click_until(compositor, PAGE_COLOUR, app, "main clicked visible")
                self.press(desktop, "o")
                self.wait_for_page(app, "second ready")
                self.wait_for_screen(compositor, True, SECOND_COLOUR, "the second window shown")
                self.click_until(compositor, SECOND_COLOUR, app, "second clicked")
                self.press(desktop, "i")
                self.wait_for_page(app, "main changed hidden")
                self.wait_for_screen(compositor, False, PAGE_COLOUR, "the main window gone")
                self.press(desktop, "r")
                self.wait_for_page(app, "main changed visible")
                self.wait_for_screen(compositor, True, PAGE_COLOUR, "the main window back")
                self.keep_screenshot(compositor, "weston-restored.png")

if __name__ == "__main__":
    harness.main()
