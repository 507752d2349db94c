"""The window object in real windows under openbox: moving and sizing in bottom-left
coordinates, maximising and its answer, minimising and full screen of the main window also
from a second window, windows opened by the page, the launch records in the preferences, and a
preference value that outlives a restart. Pages act on keys the test presses and report through
document.title, numbering each report."""

import contextlib
import json
import os
import plistlib
import re
import subprocess
import time
import unittest

import harness

SCREEN = (1280, 800)

# Each key runs one action; every report ends with " #n", n counting the reports.
MAIN_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
const w = tavrin.window;
const text = (object) => JSON.stringify(object);
let reports = 0;
function say(what) { document.title = what + ' #' + (++reports); }
const actions = {
  x: () => { w.move(text({x: 40})); say('moved'); },
  s: () => { w.move(text({x: 100, y: 50})); w.resize(text({width: 500, height: 400})); say('sized'); },
  z: () => { w.resize(text({width: 600, height: 300})); say('resized'); },
  e: () => {
    try { w.open(text({})); say('no error'); } catch (error) { say('threw ' + (error instanceof Error)); }
  },
  t: () => {
    const list = w.availableFonts();
    say('fonts ' + JSON.stringify({same: JSON.stringify(list) === w.availableFontsStrList(), list: list}));
  },
  m: () => { w.maximize(); say('maximized ' + w.isMaximized()); },
  q: () => say('asked ' + w.isMaximized()),
  n: () => { w.move(text({x: 1, y: 0})); say('nudged ' + w.isMaximized()); },
  r: () => { w.restore(); say('restored'); },
  i: () => { w.minimize(); say('minimized'); },
  f: () => { w.toggleFullscreen(); say('fullscreen'); },
  o: () => { w.open(text({url: 'public/second.html'})); say('opened'); },
  l: () => { location.reload(); },
  c: () => say('callback ' + w.dragDropJSCallback()),
};
document.addEventListener('keydown', (event) => {
  const action = actions[event.key];
  if (!action) return;
  try { action(); } catch (error) { say('error ' + error); }
});
say('ready');
</script>"""

SECOND_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
const w = tavrin.window;
const mine = 'mine' + Math.floor(Math.random() * 1e9);
w.setDragDropJSCallback_(mine);
let reports = 0;
function say(what) { document.title = 'second ' + mine + ' ' + what + ' #' + (++reports); }
const actions = {
  i: () => { w.minimize(); say('minimized'); },
  f: () => { w.toggleFullscreen(); say('fullscreen'); },
  w: () => say(w.dragDropJSCallback() === mine ? 'own' : 'other ' + w.dragDropJSCallback()),
};
document.addEventListener('keydown', (event) => {
  const action = actions[event.key];
  if (!action) return;
  try { action(); } catch (error) { say('error ' + error); }
});
say('ready');
</script>"""

# Stores a value on the first run and reads it back on the next.
STORE_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
const w = tavrin.window;
function stored(answer) { document.title = 'stored ' + JSON.stringify(answer); }
function read(answer) {
  if (answer.success) { document.title = 'read ' + JSON.stringify(answer); return; }
  w.setInfoToUserDefaults(JSON.stringify({key: 'answer', value: 3, callback: 'stored'}));
}
w.getInfoFromUserDefaults(JSON.stringify({key: 'answer', callback: 'read'}));
</script>"""


def press_key(desktop, window, key):
    """Types `key` into the window as the keyboard does: under a window manager GTK's web view
    takes real key events only, not ones sent to a window."""
    desktop.x(["xdotool", "windowactivate", "--sync", str(window)], check=True)
    desktop.x(["xdotool", "key", "--clearmodifiers", key], check=True)


class Page:
    """A window whose page reports numbered results."""

    def __init__(self, desktop, window, reports=1):
        self.desktop = desktop
        self.window = window
        self.reports = reports

    def press(self, key, pattern=r".*"):
        """Presses `key`, waits for the next report and answers its text without the number."""
        self.reports += 1
        press_key(self.desktop, self.window, key)
        title = self.desktop.wait_for_title(self.window, rf"#{self.reports}$")
        text = title.rsplit(" #", 1)[0]
        if not re.search(pattern, text):
            raise AssertionError(f"after {key!r}: {text!r} does not match {pattern!r}")
        return text


def frame(desktop, window):
    """The outer frame as (x, y, width, height) with a bottom-left origin and y upwards."""
    x, y, width, height = desktop.client_geometry(window)
    left, right, top, bottom = desktop.frame_extents(window)
    outer_height = height + top + bottom
    return (x - left, SCREEN[1] - (y - top + outer_height), width + left + right, outer_height)


def work_area(desktop):
    out = desktop.x(["xprop", "-root", "_NET_WORKAREA"])
    numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])]
    x, y, width, height = numbers[:4]
    return (x, SCREEN[1] - (y + height), width, height)


def states(desktop, window):
    return desktop.x(["xprop", "-id", str(window), "_NET_WM_STATE"])


def read_preferences(app):
    with open(app.preferences, "rb") as source:
        return plistlib.load(source)


class WindowTest(unittest.TestCase):
    @contextlib.contextmanager
    def launched(self, desktop):
        app = harness.App(desktop, harness.fixture({"index.html": MAIN_PAGE, "second.html": SECOND_PAGE}))
        with app:
            yield app, Page(desktop, desktop.wait_for_window(r"^ready #1$"))

    def wait_for_frame(self, desktop, window, check, what):
        harness.wait_until(lambda: check(frame(desktop, window)),
                           what=f"{what}, now {frame(desktop, window)}")

    def test_move_and_resize_use_bottom_left_coordinates(self):
        with harness.Desktop(window_manager=True) as desktop, self.launched(desktop) as (app, page):
            # A move and a resize in the same turn of the page: the resize keeps the move's
            # bottom-left corner although the window manager has not acted on the move yet.
            page.press("s", "^sized$")
            self.wait_for_frame(desktop, page.window, lambda f: f == (100, 50, 500, 400),
                                "the frame (100, 50, 500, 400)")
            page.press("x", "^moved$")
            self.wait_for_frame(desktop, page.window, lambda f: f == (40, 0, 500, 400),
                                "the bottom edge on the bottom of the screen at x 40")
            page.press("z", "^resized$")
            self.wait_for_frame(desktop, page.window, lambda f: f == (40, 0, 600, 300),
                                "the bottom-left corner kept, the top edge moved")
            self.assertEqual(page.press("e"), "threw true", "open without url is a script error")

    def test_maximize_is_answered_until_the_window_moves_and_restore_gives_the_frame_back(self):
        with harness.Desktop(window_manager=True) as desktop, self.launched(desktop) as (app, page):
            page.press("s", "^sized$")
            self.wait_for_frame(desktop, page.window, lambda f: f == (100, 50, 500, 400), "sized")
            self.assertEqual(page.press("m"), "maximized 1")
            area = work_area(desktop)
            self.wait_for_frame(desktop, page.window, lambda f: f == area, f"the work area {area}")
            self.assertEqual(page.press("q"), "asked 1", "still maximised once the frame is there")
            self.assertEqual(page.press("n"), "nudged 0")
            self.wait_for_frame(desktop, page.window, lambda f: f[0] == 1, "the one-point move")
            self.assertEqual(page.press("q"), "asked 0")
            page.press("r", "^restored$")
            self.wait_for_frame(desktop, page.window, lambda f: f == (100, 50, 500, 400),
                                "the frame from before maximize")

    def test_minimize_and_fullscreen_act_on_the_main_window(self):
        with harness.Desktop(window_manager=True) as desktop, self.launched(desktop) as (app, page):
            page.press("f", "^fullscreen$")
            harness.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in states(desktop, page.window),
                               what="full screen")
            page.press("f", "^fullscreen$")
            harness.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in states(desktop, page.window),
                               what="full screen off")
            page.press("i", "^minimized$")
            harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in states(desktop, page.window),
                               what="minimised")

    def test_a_second_window_minimizes_and_fullscreens_the_main_window(self):
        with harness.Desktop(window_manager=True) as desktop, self.launched(desktop) as (app, page):
            page.press("o", "^opened$")
            second = Page(desktop, desktop.wait_for_window(r"^second mine[0-9]+ ready #1$"))
            second.press("f", "fullscreen$")
            harness.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in states(desktop, page.window),
                               what="the main window in full screen")
            self.assertNotIn("_NET_WM_STATE_FULLSCREEN", states(desktop, second.window))
            second.press("i", "minimized$")
            harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in states(desktop, page.window),
                               what="the main window minimised")
            self.assertNotIn("_NET_WM_STATE_HIDDEN", states(desktop, second.window))

    def test_open_twice_leaves_two_windows_each_with_its_own_window_object(self):
        with harness.Desktop(window_manager=True) as desktop, self.launched(desktop) as (app, page):
            page.press("o", "^opened$")
            desktop.wait_for_window(r"^second mine[0-9]+ ready #1$")
            page.press("o", "^opened$")
            seconds = harness.wait_until(
                lambda: (lambda found: found if len(found) == 2 else None)(
                    desktop.windows_named(r"^second mine[0-9]+ ready #1$")), what="two windows")
            for window in seconds:
                self.assertTrue(desktop.is_mapped(window))
                self.assertEqual(Page(desktop, window).press("w").split(" ", 2)[2], "own")
            self.assertTrue(desktop.is_mapped(page.window))
            self.assertEqual(page.press("c"), "callback app.dragDropJSCallback")

    def test_the_font_list_is_the_desktops(self):
        with harness.Desktop(window_manager=True) as desktop, self.launched(desktop) as (app, page):
            answer = json.loads(page.press("t").split(" ", 1)[1])
            self.assertTrue(answer["same"], "availableFontsStrList is the JSON of availableFonts")
            installed = set()
            listing = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout
            for line in listing.splitlines():
                installed.update(name.strip() for name in line.split(","))
            self.assertTrue(installed & set(answer["list"]), (sorted(installed)[:5], answer["list"][:5]))

    def test_launch_records_are_written_once_per_window_object(self):
        with harness.Desktop(window_manager=True) as desktop, self.launched(desktop) as (app, page):
            harness.wait_until(lambda: os.path.exists(app.preferences) and
                               "sys_lastLaunchTime" in read_preferences(app), what="the records")
            first = read_preferences(app)
            self.assertEqual(first["sys_firstLaunchTime"], first["sys_lastLaunchTime"])
            self.assertLessEqual(abs(first["sys_lastLaunchTime"] - time.time()), 60)
            self.assertNotIn("sys_lastUseTime", first)
            time.sleep(1.5)  # a rewrite would now write a later second
            press_key(desktop, page.window, "l")
            page.reports = 1
            desktop.wait_for_title(page.window, r"^ready #1$")
            page.press("c")  # the reloaded page answers through the same window object
            self.assertEqual(read_preferences(app)["sys_lastLaunchTime"], first["sys_lastLaunchTime"],
                             "a reload does not write the records again")
            page.press("o", "^opened$")
            desktop.wait_for_window(r"^second mine[0-9]+ ready #1$")
            harness.wait_until(lambda: read_preferences(app)["sys_lastLaunchTime"] >
                               first["sys_lastLaunchTime"], what="the second window's record")
            self.assertEqual(read_preferences(app)["sys_firstLaunchTime"], first["sys_firstLaunchTime"])

    def test_a_stored_value_is_read_back_after_a_restart(self):
        with harness.Desktop(window_manager=True) as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": STORE_PAGE}))
            with app:
                self.restart_keeps_the_value(desktop, app)

    def restart_keeps_the_value(self, desktop, app):
        window = desktop.wait_for_window(r"^stored ")
        self.assertEqual(json.loads(desktop.title(window).split(" ", 1)[1]), {"success": True})
        press_key(desktop, window, "ctrl+q")  # quitting tears the window object down
        harness.wait_until(lambda: app.process.poll() is not None, what="quit")
        before = read_preferences(app)
        self.assertIn("sys_lastUseTime", before)
        app.start()
        window = desktop.wait_for_window(r"^read ")
        self.assertEqual(json.loads(desktop.title(window).split(" ", 1)[1]),
                         {"success": True, "result": 3})
        self.assertEqual(read_preferences(app)["sys_firstLaunchTime"], before["sys_firstLaunchTime"])


if __name__ == "__main__":
    harness.main()
