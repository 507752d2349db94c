"""Minimising the main window under Weston (its X11 backend nested in a private Xvfb, which gives
it a seat) and bringing it back: Ctrl+M and a second launch of the application, then
tavrin.window.minimize() and restore() from a real page, that of a second window. Wayland tells no client that
its window is minimised, yet the window must leave the screen and come back, and the page's
document.visibilityState must follow. What the screen shows is read from the Xvfb screen; the
test's keys reach the focused window through Weston's seat."""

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
document.addEventListener('keydown', (event) => {
  if (event.key === 'i') { tavrin.window.minimize(); console.log('second minimized'); }
  if (event.key === 'r') { tavrin.window.restore(); console.log('second restored'); }
});
console.log('second ready');
</script>"""


def colours(path, step=10):
    """The set of (r, g, b) colours of every `step`-th pixel, in both directions, of a picture
    file, which ImageMagick turns into a plain PPM picture."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        end = data.index(b"\n", at) if data[at:at + 1] != b"#" else data.index(b"\n", at)
        line = data[at:end]
        at = end + 1
        if not line.startswith(b"#"):
            fields += line.split()
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at:]
    return {tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
            for y in range(0, height, step) for x in range(0, width, step)}


class WestonMinimizeTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())

    def page_says(self, app, text):
        return sum(1 for line in app.log() if "JavaScript console:" in line and line.endswith(text))

    def wait_for_page(self, app, text, count=1):
        harness.wait_until(lambda: self.page_says(app, text) >= count, 30, what=f"the page to say {text!r}")

    def colours_shown(self, compositor):
        return colours(compositor.screenshot(os.path.join(compositor.runtime, "screen.png")))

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

    def test_a_minimized_window_leaves_the_screen_and_comes_back(self):
        public = harness.fixture({"index.html": MAIN_PAGE, "second.html": SECOND_PAGE})
        with harness.Desktop() as desktop, weston.Weston(desktop) as compositor:
            # Keys go to the Weston window, which hands them to the focused Wayland window.
            desktop.x(["xdotool", "mousemove", "300", "300"], check=True)
            with weston.WestonApp(compositor, public) as app:
                self.wait_for_page(app, "main ready visible")
                self.wait_for_screen(compositor, True, PAGE_COLOUR, "the main window shown")
                # Ctrl+M, the Minimize item of the main window's menu, then the application
                # launched again while no other window is on the screen.
                self.press(desktop, "ctrl+m")
                self.wait_for_page(app, "main changed hidden")
                self.wait_for_screen(compositor, False, PAGE_COLOUR, "the main window gone")
                self.keep_screenshot(compositor, "weston-minimized.png")
                executable = os.path.join(app.bundle, "Contents", "Linux", "tavrin")
                again = subprocess.run([executable], env=app.env(), timeout=30, capture_output=True)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.wait_for_page(app, "main changed visible")
                self.wait_for_screen(compositor, True, PAGE_COLOUR, "the main window back")
                self.keep_screenshot(compositor, "weston-launched-again.png")

                # minimize() and restore() from the page of a second window.
                self.press(desktop, "o")
                self.wait_for_page(app, "second ready")
                self.wait_for_screen(compositor, True, SECOND_COLOUR, "the second window shown")
                self.press(desktop, "i")
                self.wait_for_page(app, "main changed hidden", 2)
                self.wait_for_screen(compositor, False, PAGE_COLOUR, "the main window gone again")
                self.press(desktop, "r")
                self.wait_for_page(app, "main changed visible", 2)
                self.wait_for_screen(compositor, True, PAGE_COLOUR, "the main window back again")
                self.keep_screenshot(compositor, "weston-restored.png")

if __name__ == "__main__":
    harness.main()
