"""Window sizes under Weston (its X11 backend nested in a private Xvfb, which gives it a seat), for
a Wayland client and for an X client of the session's XWayland. The configured size, resize and
maximize mean the window as it is seen, title bar included and shadows left out, as on X11: the
page measures the width asked for and the screen shows a window of the size asked for. Weston
places windows itself: a move leaves the window where it is, says so once in the log, and the
page then reads no position it does not have."""

import json
import os
import re
import subprocess
import unittest

import harness
import weston

SCREEN = (1280, 800)
BACKGROUND = (0x30, 0x30, 0x30)

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<style>html, body { margin: 0; height: 100%; background: rgb(10, 200, 30); }</style>
<script>
const w = tavrin.window;
const text = JSON.stringify;
const say = (what) => console.log('geometry ' + what + ' ' + innerWidth + 'x' + innerHeight);
const actions = {
  z: () => { w.resize(text({width: 600, height: 400})); say('resized'); },
  m: () => { w.maximize(); say('maximized'); },
  q: () => say('asked ' + w.isMaximized()),
  v: () => { w.move(text({x: 5, y: 5})); w.move(text({x: 50, y: 60})); say('moved'); },
};
document.addEventListener('keydown', (event) => { if (actions[event.key]) actions[event.key](); });
addEventListener('resize', () => say('size'));
say('ready');
</script>"""

CONFIG = json.dumps({"AppExInfo": {"size": [900, 640]}})


def picture(path):
    """(width, height, rows) of a picture file, rows of (r, g, b)."""
    width, height, body = weston.ppm(path)
    rows = [[tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def bright(pixel):
    """Title bars, menus and pages are far brighter than Weston's background; shadows darker."""
    return sum(pixel) > sum(BACKGROUND) + 90


def window_seen(path, colour):
    """(x, y, width, height) of the window around the page shown in `colour`: the bright run
    through the page's middle, across and down, top-left origin."""
    width, height, rows = picture(path)
    page = [(x, y) for y in range(0, height, 8) for x in range(0, width, 8) if rows[y][x] == colour]
    if not page:
        return None
    px, py = page[len(page) // 2]
    left = right = px
    while left > 0 and bright(rows[py][left - 1]):
        left -= 1
    while right < width - 1 and bright(rows[py][right + 1]):
        right += 1
    top = bottom = py
    while top > 0 and bright(rows[top - 1][px]):
        top -= 1
    while bottom < height - 1 and bright(rows[bottom + 1][px]):
        bottom += 1
    return (left, top, right - left + 1, bottom - top + 1)


class WestonGeometryTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())
        self.clicked = False

    def reports(self, app, what):
        found = []
        for line in app.log():
            match = re.search(rf"JavaScript console:.*geometry {what} (\d+)x(\d+)$", line)
            if match:
                found.append((int(match.group(1)), int(match.group(2))))
        return found

    # The page reports its size when it is ready, on each resize event and after each action.
    def wait_for_width(self, app, width):
        return harness.wait_until(
            lambda: next((size for size in reversed(self.reports(app, "[a-z ]+")) if size[0] == width),
                         None),
            30, what=f"the page {width} wide, after {self.reports(app, '[a-z ]+')}")

    def seen(self, compositor):
        return window_seen(compositor.screenshot(os.path.join(compositor.runtime, "screen.png")),
                           (10, 200, 30))

    def wait_for_seen(self, compositor, check, what):
        last = {}

        def shown():
            last["seen"] = seen = self.seen(compositor)
            return seen if seen and check(seen) else None
        try:
            return harness.wait_until(shown, 30, interval=0.3, what=what)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the screen shows {last.get('seen')}") from None

    def press(self, compositor, key):
        """Types `key` into the page; the first time, a click into it gives it the keyboard,
        as Weston places windows where it likes."""
        desktop = compositor.desktop
        if not self.clicked:
            x, y, width, height = self.wait_for_seen(compositor, lambda seen: True, "the page")
            desktop.x(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1",
                       "mousemove", "0", str(SCREEN[1] - 1)], check=True)
            self.clicked = True
        desktop.x(["xdotool", "key", "--clearmodifiers", key], check=True)

    def launched(self, desktop, compositor, as_x_client):
        public = harness.fixture({"index.html": PAGE, "project.json": CONFIG})
        return weston.WestonApp(compositor, public, as_x_client=as_x_client)

    def test_wayland_sizes_are_the_window_seen_and_maximize_fills_the_screen(self):
        with harness.Desktop(width=SCREEN[0], height=SCREEN[1]) as desktop, \
                weston.Weston(desktop, width=SCREEN[0], height=SCREEN[1]) as compositor, \
                self.launched(desktop, compositor, False) as app:
            configured = self.wait_for_width(app, 900)
            self.wait_for_seen(compositor, lambda seen: seen[2:] == (900, 640),
                               "a window of 900 by 640 on the screen")
            self.press(compositor, "z")
            resized = self.wait_for_width(app, 600)
            self.assertEqual(configured[1] - resized[1], 240, "the page loses what the window loses")
            place = self.wait_for_seen(compositor, lambda seen: seen[2:] == (600, 400),
                                       "a window of 600 by 400 on the screen")
            self.press(compositor, "v")
            harness.wait_until(lambda: self.reports(app, "moved"), 30, what="the page's move")
            self.assertEqual(self.seen(compositor), place, "the window stays where it was")
            told = [line for line in app.log() if "move: this desktop places windows itself" in line]
            self.assertEqual(len(told), 1, "said once for two moves")
            self.press(compositor, "m")
            self.wait_for_width(app, SCREEN[0])
            self.wait_for_seen(compositor, lambda seen: seen[:3] == (0, 0, SCREEN[0]),
                               "the whole width of the screen")
            self.press(compositor, "q")
            harness.wait_until(lambda: self.reports(app, "asked 1"), 30, what="isMaximized 1")

    def x_window(self, compositor):
        """(x, y, width, height) of the application's X window in the XWayland server."""
        env = compositor.x_env()
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^loading$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if not found:
            return None
        out = subprocess.run(["xwininfo", "-id", found[0]], env=env, capture_output=True, text=True).stdout
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def x_window_fills_the_screen(self, compositor):
        """Whether the X window, with the frame's border on its sides and bottom and its title
        bar above, spans the screen."""
        window = self.x_window(compositor)
        if not window:
            return False
        x, y, width, height = window
        border = x
        return 0 <= border < 20 and x + width + border == SCREEN[0] and y + height + border == SCREEN[1]

    def xwayland_session(self):
        desktop = harness.Desktop(width=SCREEN[0], height=SCREEN[1])
        compositor = weston.Weston(desktop, width=SCREEN[0], height=SCREEN[1], xwayland=True)
        return desktop, compositor

    def test_xwayland_sizes_leave_the_frame_shadow_out(self):
        desktop, compositor = self.xwayland_session()
        with desktop, compositor, self.launched(desktop, compositor, True) as app:
            configured = self.wait_for_width(app, 900)
            self.press(compositor, "z")
            resized = self.wait_for_width(app, 600)
            self.assertEqual(configured[1] - resized[1], 240, "the page loses what the window loses")

    def test_xwayland_maximize_fills_the_screen(self):
        # Weston's X window manager places X windows itself: maximising is asked of it, and the
        # window, with the frame it draws around it, then fills the screen instead of keeping
        # its place and running off the screen's edges. The place is read from the X server:
        # on a busy machine Weston now and then shows a maximised X window a few pixels away
        # from where its X window manager put it.
        desktop, compositor = self.xwayland_session()
        with desktop, compositor, self.launched(desktop, compositor, True) as app:
            self.wait_for_width(app, 900)
            self.press(compositor, "m")
            harness.wait_until(lambda: self.x_window_fills_the_screen(compositor), 30,
                               what=f"the X window filling the screen, now {self.x_window(compositor)}")
            self.press(compositor, "q")
            harness.wait_until(lambda: self.reports(app, "asked 1"), 30, what="isMaximized 1")

if __name__ == "__main__":
    harness.main()
