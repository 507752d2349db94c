"""Minimising the main window under Weston (its X11 backend nested in a private Xvfb, which gives
it a seat) and bringing it back: tavrin.window.minimize() from a real page, then a second launch
of the application, or restore() from the page of a second window. Wayland tells no client that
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


def pixels(path, step=10):
    """{(x, y): (r, g, b)} of every `step`-th pixel, in both directions, of a picture file,
    which ImageMagick turns into a plain PPM picture."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        end = data.index(b"\n", at)
        line = data[at:end]
        at = end + 1
        if not line.startswith(b"#"):
            fields += line.split()
    width, height = int(fields[1]), int(fields[2])
    body = data[at:]
    return {(x, y): tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3])
            for y in range(0, height, step) for x in range(0, width, step)}


class WestonMinimizeTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())

    def page_says(self, app, text):
        return sum(1 for line in app.log() if "JavaScript console:" in line and line.endswith(text))

    def wait_for_page(self, app, text, count=1):
        harness.wait_until(lambda: self.page_says(app, text) >= count, 30, what=f"the page to say {text!r}")

    def screen(self, compositor):
        return pixels(compositor.screenshot(os.path.join(compositor.runtime, "screen.png")))

    def colours_shown(self, compositor):
        return set(self.screen(compositor).values())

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

    def click_into(self, compositor, colour, attempt=0):
        """Clicks into the page shown in `colour`, as a person gives a window the keyboard;
        Weston places windows where it likes. The pointer comes from elsewhere, and each attempt
        aims at another point of the page, so that Weston sees it move into the window even when
        it had missed an earlier move. Nothing when that page is not shown."""
        points = sorted(point for point, shown in self.screen(compositor).items() if shown == colour)
        if not points:
            return
        x, y = points[(len(points) // 2 + attempt * 37) % len(points)]
        compositor.desktop.x(["xdotool", "mousemove", "1", "1", "mousemove", str(x), str(y),
                              "click", "1"], check=True)

    def click_until(self, compositor, colour, app, text):
        """Clicks into the page in `colour` until its page says `text`. On a busy machine Weston
        may take the first click before it knows the pointer is in the window; a click that
        arrives is not repeated."""
        before = self.page_says(app, text)
        attempts = iter(range(1000))
        def arrived():
            if self.page_says(app, text) > before:
                return True
            self.click_into(compositor, colour, next(attempts))
            return harness.wait_until_or_none(lambda: self.page_says(app, text) > before, 5)
        harness.wait_until(arrived, what=f"a click to make the page say {text!r}")

    def test_a_second_launch_brings_a_minimized_window_back(self):
        with harness.Desktop() as desktop, weston.Weston(desktop) as compositor:
            public = harness.fixture({"index.html": "<script>location.replace('main.html?minimize')</script>",
                                      "main.html": MAIN_PAGE})
            with weston.WestonApp(compositor, public) as app:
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
