"""Menu items changed and bound from real pages, read from outside through the accessibility
bus and chosen with the pointer (xdotool): hiding, showing and renaming; `title` with `action`
renaming only; bound items calling their function in the main window's page, also when a
second window bound them and while the main window is hidden; and the menu bar leaving the
frame to the web view in full screen. Pages act on keys the test presses and report through
document.title, numbering each report."""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = (1280, 800)

COMMON = """
const w = tavrin.window;
const text = (object) => JSON.stringify(object);
let reports = 0;
function say(what) { document.title = PREFIX + what + ' #' + (++reports); }
function set(argument) { w.setMenuProperty(text(Object.assign({callback: 'changed'}, argument))); }
function changed(answer) { say('changed ' + text(answer)); }
document.addEventListener('keydown', (event) => {
  const action = actions[event.key];
  if (!action) return;
  try { action(); } catch (error) { say('error ' + error); }
});
"""

MAIN_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
const PREFIX = '';
function aboutChosen(argument) { say('about chosen ' + JSON.stringify(argument)); }
function closeChosen(argument) { say('close chosen ' + JSON.stringify(argument)); }
function boundBySecond(argument) { say('main page ran ' + JSON.stringify(argument)); }
const actions = {
  h: () => set({menuTag: 101, hideMenu: true, title: 'Not this', action: 'aboutChosen'}),
  s: () => set({menuTag: 101, hideMenu: false}),
  n: () => set({menuTag: 101, title: 'Renamed About'}),
  t: () => set({menuTag: 202, title: 'Named Only', action: 'closeChosen'}),
  a: () => set({menuTag: 101, action: 'aboutChosen'}),
  c: () => set({menuTag: 202, action: 'closeChosen'}),
  o: () => { w.open(text({url: 'public/second.html'})); say('opened'); },
  f: () => { w.toggleFullscreen(); say('fullscreen'); },
  z: () => say('size ' + innerWidth + 'x' + innerHeight),
};
""" + COMMON + """
say('ready');
</script>"""

SECOND_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
const PREFIX = 'second ';
function boundBySecond(argument) { say('second page ran'); }
const actions = {
  b: () => set({menuTag: 102, action: 'boundBySecond'}),
};
""" + COMMON + """
say('ready');
</script>"""


def gi_python():
    """A Python that has the GObject bindings of the accessibility bus, or none."""
    candidates = [sys.executable, shutil.which("python3", path="/usr/bin:/bin")]
    for candidate in candidates:
        if candidate and subprocess.run([candidate, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                                        capture_output=True).returncode == 0:
            return candidate
    return None


class Page:
    """A window whose page reports numbered results."""

    def __init__(self, desktop, window, prefix=""):
        self.desktop = desktop
        self.window = window
        self.prefix = prefix
        self.reports = 1

    def text(self):
        return self.desktop.title(self.window)[len(self.prefix):].rsplit(" #", 1)[0]

    def next_report(self):
        self.reports += 1
        title = self.desktop.wait_for_title(self.window, rf"#{self.reports}$")
        return title[len(self.prefix):].rsplit(" #", 1)[0]

    def press(self, key):
        self.desktop.key(self.window, key)
        return self.next_report()


class MenuBars:
    """The application's menu bars as the accessibility bus shows them."""

    def __init__(self, desktop, app, python):
        self.desktop = desktop
        self.app = app
        self.python = python

    def read_once(self):
        return subprocess.run([self.python, os.path.join(HERE, "menu_bar_reader.py"), str(self.app.process.pid)],
                              env=self.desktop.env, capture_output=True, text=True, timeout=30)

    def read(self):
        """{window title: menu bar}; waits while the accessibility bus starts and while it
        does not list a menu bar yet."""
        answers = []

        def answered():
            out = self.read_once()
            answers.append(out)
            return out.returncode == 0 and json.loads(out.stdout)

        try:
            return harness.wait_until(answered, interval=0.3, what="the menu bars on the accessibility bus")
        except AssertionError:
            last = answers[-1]
            raise AssertionError(f"the reader answered {last.returncode}: {last.stdout} {last.stderr}")

    def menu(self, window_title, menu_name):
        bars = self.read()
        bar = next((bar for title, bar in bars.items() if re.search(window_title, title)), None)
        if bar is None:
            return None
        return next((menu for menu in bar["children"] if menu["name"] == menu_name), None)

    def items(self, window_title, menu_name):
        """{item name: visible} of one menu."""
        menu = self.menu(window_title, menu_name)
        return {item["name"]: item["visible"] for item in menu["children"]}

    def wait_for_items(self, window_title, menu_name, check, what):
        return harness.wait_until(lambda: check(self.items(window_title, menu_name)),
                                  what=f"{what}; now {self.items(window_title, menu_name)}")

    def click(self, extents):
        x, y, width, height = extents
        self.desktop.x(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2),
                        "click", "1"], check=True)

    def choose(self, window, window_title, menu_name, item_name):
        """Opens the menu by a click on its title in that window's menu bar, then clicks the
        item, as a user does."""
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)], check=True)
        self.click(self.menu(window_title, menu_name)["extents"])

        def shown_item():
            menu = self.menu(window_title, menu_name)
            item = next((item for item in menu["children"] if item["name"] == item_name), None)
            return item if item and item["showing"] and item["extents"][2] > 1 else None

        item = harness.wait_until(shown_item, what=f"{item_name!r} shown in the open menu")
        self.click(item["extents"])


class MenusTest(unittest.TestCase):
    def setUp(self):
        self.python = gi_python()
        if not self.python:
            self.skipTest("no Python with the GObject bindings of the accessibility bus (python3-gi)")

    def launch(self, desktop):
        # The accessibility bridge is what lets the test read the menus from outside: the
        # machine's own accessibility bus, which the session bus starts. Its bus keeps its
        # socket in the runtime folder of the bus launcher, so each desktop gets its own folder.
        if not desktop.use_installed_service("org.a11y.Bus"):
            self.skipTest("the accessibility bus (at-spi2-core) is not installed")
        desktop.env.pop("NO_AT_BRIDGE", None)
        runtime = os.path.join(desktop.folder, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        subprocess.run(["dbus-update-activation-environment", f"XDG_RUNTIME_DIR={runtime}",
                        f"HOME={desktop.folder}"], env=desktop.env, check=True)
        app = harness.App(desktop, harness.fixture({"index.html": MAIN_PAGE, "second.html": SECOND_PAGE}))
        app.start()
        self.addCleanup(app.__exit__, None, None, None)
        page = Page(desktop, desktop.wait_for_window(r"^ready #1$"))
        return app, page, MenuBars(desktop, app, self.python)

    def test_items_hidden_shown_again_and_renamed_from_the_page(self):
        with harness.Desktop(window_manager=True) as desktop:
            app, page, bars = self.launch(desktop)
            self.assertTrue(bars.items("ready", "Probe")["About Probe"])
            self.assertEqual(page.press("h"), "changed {}", "the answer is an empty object")
            bars.wait_for_items(".", "Probe", lambda items: items.get("About Probe") is False,
                                "About hidden, not renamed")
            page.press("s")
            bars.wait_for_items(".", "Probe", lambda items: items.get("About Probe") is True,
                                "About shown again")
            page.press("n")
            bars.wait_for_items(".", "Probe", lambda items: items.get("Renamed About") is True,
                                "About renamed")
            # title with action renames only: choosing the item still closes the window.
            page.press("t")
            bars.wait_for_items(".", "File", lambda items: items.get("Named Only") is True,
                                "Close Window renamed")
            bars.choose(page.window, ".", "File", "Named Only")
            harness.wait_until(lambda: not desktop.is_mapped(page.window),
                               what="the unbound item closing the window")
            self.assertNotIn("close chosen", page.text())

    def test_bound_items_call_their_own_function_in_the_main_page(self):
        with harness.Desktop(window_manager=True) as desktop:
            app, page, bars = self.launch(desktop)
            page.press("a")
            page.press("c")
            bars.choose(page.window, ".", "Probe", "About Probe")
            self.assertEqual(page.next_report(), "about chosen {}")
            bars.choose(page.window, ".", "File", "Close Window")
            self.assertEqual(page.next_report(), "close chosen {}")
            self.assertTrue(desktop.is_mapped(page.window), "a bound Close Window item does not close")
            self.assertTrue(any("addMethod:" in line for line in app.log()))

    def test_an_item_bound_in_a_second_window_calls_the_main_page_also_while_it_is_hidden(self):
        with harness.Desktop(window_manager=True) as desktop:
            app, page, bars = self.launch(desktop)
            page.press("o")
            second = Page(desktop, desktop.wait_for_window(r"^second ready #1$"), "second ")
            self.assertEqual(second.press("b"), "changed {}")
            bars.choose(second.window, "^second", "Probe", "Hide Probe")
            self.assertEqual(page.next_report(), "main page ran {}")
            self.assertEqual(second.text(), "changed {}", "the second page's function stays uncalled")

            page.press("a")
            desktop.close(page.window)
            harness.wait_until(lambda: not desktop.is_mapped(page.window), what="the main window hidden")
            bars.choose(second.window, "^second", "Probe", "About Probe")
            self.assertEqual(page.next_report(), "about chosen {}")
            self.assertFalse(desktop.is_mapped(page.window))

    def test_full_screen_hides_the_menu_bar_and_gives_the_web_view_the_whole_frame(self):
        with harness.Desktop(window_manager=True, width=SCREEN[0], height=SCREEN[1]) as desktop:
            app, page, bars = self.launch(desktop)
            page.press("f")
            harness.wait_until(lambda: page.press("z") == f"size {SCREEN[0]}x{SCREEN[1]}",
                               what="the page filling the screen")
            bar = bars.read()
            self.assertFalse(any(entry["visible"] for entry in bar.values()), bar)
            page.press("f")
            harness.wait_until(lambda: not page.press("z").startswith(f"size {SCREEN[0]}x{SCREEN[1]}"),
                               what="full screen left")
            harness.wait_until(lambda: all(entry["visible"] for entry in bars.read().values()),
                               what="the menu bar back")


if __name__ == "__main__":
    harness.main()
