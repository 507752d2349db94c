"""The open and save panels of a Wayland client under Weston (its X11 backend nested in a
private Xvfb, which gives it a seat), from a real page: GTK's own chooser answered with keys as
a person would, and the desktop portal's chooser (GTK_USE_PORTAL=1), here a stand-in on the
test's bus that reports the parent window it is given and answers with a file. Weston has no
xdg_foreign, so the portal cannot be told the window: the shell says so once, and the window
takes no input while the panel is open, as it does under a panel that is its child."""

import json
import os
import shutil
import subprocess
import tempfile
import threading
import unittest

import harness
import weston
from menus_test import gi_python
from panels_test import Chooser

HERE = os.path.dirname(os.path.abspath(__file__))

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title><script>
function answer(result) { console.log('answer ' + JSON.stringify(result)); }
const panels = {
  o: () => tavrin.window.openFile(JSON.stringify({title: 'Open one', callback: 'answer'})),
  s: () => tavrin.window.saveFile(JSON.stringify({title: 'Save one', types: ['txt'], callback: 'answer'})),
  c: () => tavrin.window.openFile(JSON.stringify({title: 'Cancel me', callback: 'answer'})),
};
document.addEventListener('keydown', (event) => {
  if (panels[event.key]) setTimeout(panels[event.key], 50);
});
console.log('ready');
</script>"""


class WaylandChooser(Chooser):
    """GTK's chooser as a Wayland window: found and read only through the accessibility bus,
    and given keys where Weston's keyboard focus is."""

    def __init__(self, seat, python):
        super().__init__(seat.compositor.desktop, seat.app, python)
        self.seat = seat

    def wait(self, title):
        self.title = title
        self.until(lambda chooser: chooser.get("active"), f"the chooser {title!r} shown with the focus")

    def keys(self, *keys):
        self.seat.press(*keys)

    def is_closed(self):
        return self.read() == {}

    def press(self, key, outcome=None, what=None):
        self.seat.press_until(key, outcome or self.is_closed, what or f"the chooser {self.title!r} to close after {key}")


class Portal:
    """file_chooser_portal.py on the desktop's session bus; its calls as they arrive."""

    def __init__(self, desktop, python):
        self.calls = []
        self.process = subprocess.Popen([python, os.path.join(HERE, "file_chooser_portal.py")], env=desktop.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        desktop.processes.append(self.process)
        if self.process.stdout.readline().strip() != "owner":
            raise AssertionError("the stand-in portal did not take its name")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.calls.append(json.loads(line))

    def answer(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()


class WestonPanelsTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())
        self.python = gi_python()
        if not self.python:
            self.skipTest("no Python with the GObject bindings (python3-gi)")
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-panels-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        with open(os.path.join(self.root, "a b.txt"), "w") as out:
            out.write("x" * 1500)

    def answers(self, seat):
        return [json.loads(line.split(" answer ", 1)[1]) for line in seat.app.log()
                if "JavaScript console:" in line and " answer {" in line]

    def next_answer(self, seat, count):
        harness.wait_until(lambda: len(self.answers(seat)) > count, what=f"answer {count + 1} of the page")
        return self.answers(seat)[count]

    def test_gtks_own_chooser_answered_with_keys(self):
        with harness.Desktop() as desktop:
            if not desktop.use_installed_service("org.a11y.Bus"):
                self.skipTest("the accessibility bus (at-spi2-core) is not installed")
            desktop.env.pop("NO_AT_BRIDGE", None)
            with weston.Weston(desktop) as compositor:
                subprocess.run(["dbus-update-activation-environment", f"XDG_RUNTIME_DIR={compositor.runtime}",
                                f"HOME={desktop.folder}"], env=desktop.env, check=True)
                with weston.WestonApp(compositor, harness.fixture({"index.html": weston.reporting(PAGE)})) as app:
                    seat = weston.Seat(compositor, app)
                    chooser = WaylandChooser(seat, self.python)
                    seat.wait_for("ready")
                    seat.focus()
                    seat.press("o")
                    chooser.wait("Open one")
                    chooser.type_location(os.path.join(self.root, "a b.txt"))
                    chooser.press("Return")
                    opened = self.next_answer(seat, 0)
                    self.assertEqual([opened["success"], opened["filesArray"][0]["filePath"]],
                                     [True, os.path.join(self.root, "a b.txt")])
                    seat.focus()
                    seat.press("s")
                    chooser.wait("Save one")
                    chooser.type_name(os.path.join(self.root, "report"))
                    chooser.press("Return")
                    saved = self.next_answer(seat, 1)
                    self.assertEqual([saved["success"], saved["filePath"]],
                                     [True, os.path.join(self.root, "report.txt")])
                    seat.focus()
                    seat.press("c")
                    chooser.wait("Cancel me")
                    chooser.press("Escape")
                    self.assertEqual(self.next_answer(seat, 2), {"success": False})

    def test_the_portals_chooser_opens_on_its_own_and_holds_the_windows_input_back(self):
        with harness.Desktop() as desktop, weston.Weston(desktop) as compositor:
            portal = Portal(desktop, self.python)
            app = weston.WestonApp(compositor, harness.fixture({"index.html": weston.reporting(PAGE)}))
            app.extra_env = {"GTK_USE_PORTAL": "1"}
            with app:
                seat = weston.Seat(compositor, app)
                seat.wait_for("ready")
                seat.focus()
                seat.press("o")
                harness.wait_until(lambda: portal.calls, what="the portal's OpenFile call")
                call = portal.calls[0]
                self.assertEqual([call["method"], call["title"]], ["OpenFile", "Open one"])
                # Weston offers no xdg_foreign: the chooser gets no parent, and the log says why.
                self.assertEqual(call["parent"], "", "a Wayland parent is only given as an exported handle")
                app.wait_for_log("file panel: this desktop cannot make the portal's chooser a child of the window")
                clicks = seat.says("pointer arrived")
                seat.click_into(weston.PAGE_COLOUR)
                portal.answer("answer " + os.path.join(self.root, "a b.txt"))
                opened = self.next_answer(seat, 0)
                self.assertEqual([opened["success"], opened["filesArray"][0]["filePath"]],
                                 [True, os.path.join(self.root, "a b.txt")])
                self.assertEqual(seat.says("pointer arrived"), clicks, "the page took a click under the panel")
                seat.focus()
                seat.press("s")
                harness.wait_until(lambda: len(portal.calls) > 1, what="the portal's SaveFile call")
                self.assertEqual(portal.calls[1]["method"], "SaveFile")
                portal.answer("answer " + os.path.join(self.root, "report.txt"))
                saved = self.next_answer(seat, 1)
                self.assertEqual([saved["success"], saved["filePath"]], [True, os.path.join(self.root, "report.txt")])
                told = [line for line in app.log() if "cannot make the portal's chooser a child" in line]
                self.assertEqual(len(told), 1, "said once")

    def test_the_format_chooser_clicked(self):
        self.skipTest("cannot apply under Wayland: the X11 test clicks the format chooser at its "
                      "place in the panel's window, whose position a Wayland window does not tell")


if __name__ == "__main__":
    harness.main()
