"""The launch sequence in a real window: configured sizes, menu lists, resize events, and the
main window that closing hides and a second launch brings back."""

import json
import os
import plistlib
import subprocess
import unittest

import harness

PAGE = """<!doctype html><title>ready</title>
<script>
let resizes = 0;
// A key the page hears: the keys pressed before it have been handled.
document.addEventListener('keydown', (e) => { if (e.key === 'k') document.title = 'heard k'; });
document.addEventListener('orientationchange', () => {
  resizes += 1;
  document.title = 'resized ' + resizes + ' ' + window.innerWidth + 'x' + window.innerHeight;
});
</script>"""


def saved_frame(app):
    """The words of the main window's saved frame (x y width height), or none."""
    try:
        with open(app.preferences, "rb") as source:
            return plistlib.load(source).get("NSWindow Frame TavrinWindow", "").split()
    except (OSError, plistlib.InvalidFileException, ValueError):
        return []


def public_with(config):
    files = {"index.html": PAGE}
    if config is not None:
        files["project.json"] = json.dumps(config)
    return harness.fixture(files)


class LaunchTest(unittest.TestCase):
    def run_app(self, desktop, config, name="Probe"):
        return harness.App(desktop, public_with(config), name=name)

    def test_size_with_auto_offset_sets_the_frame(self):
        cases = [({"autoOffset": True, "size": [800, 600]}, (816, 624)),
                 ({"size": [800, 600]}, (800, 600)),
                 ({"autoOffset": "no", "size": ["700", 500.0]}, (700, 500))]
        with harness.Desktop(window_manager=True) as desktop:
            for extended, expected in cases:
                with self.subTest(extended=extended), self.run_app(desktop, {"AppExInfo": extended}):
                    window = desktop.wait_for_window("^ready$")
                    harness.wait_until(lambda: desktop.frame_size(window) == expected,
                                       what=f"frame {expected}, now {desktop.frame_size(window)}")

    def test_a_malformed_max_size_stops_the_remaining_steps(self):
        config = {"AppExInfo": {"maxSize": 5, "minSize": [900, 700], "size": [640, 480],
                                "menuHideList": [{"tag": 103}]}}
        with harness.Desktop() as desktop, self.run_app(desktop, config) as app:
            window = desktop.wait_for_window("^ready$")
            # The page loads after the launch steps, and the failure is reported where they stop.
            app.wait_for_log("maxSize")
            self.assertNotEqual(desktop.client_geometry(window)[2:], (640, 480))
            # The menu list was not applied either: Quit still answers its accelerator.
            desktop.key(window, "ctrl+q")
            harness.wait_until(lambda: app.process.poll() is not None, what="the application to quit")

    def test_the_failure_is_logged_at_error_level_when_the_console_is_attached(self):
        config = {"AppExInfo": {"enableHttpServer": True, "maxSize": 5, "size": [640, 480]}}
        with harness.Desktop() as desktop, self.run_app(desktop, config) as app:
            desktop.wait_for_window("^ready$")
            line = app.wait_for_log("maxSize")
            self.assertIn("[error]", [l for l in app.log() if "maxSize" in l][0])
            self.assertTrue(any(l.startswith("weburl = http://localhost:") or "weburl = http://localhost:" in l
                                for l in app.log()), app.log())

    def test_a_server_switch_of_the_wrong_type_is_logged_and_the_start_page_still_opens(self):
        with harness.Desktop() as desktop:
            for value in (None, [1], {"on": True}):
                with self.subTest(value=value), self.run_app(desktop, {"AppExInfo": {"enableHttpServer": value}}) as app:
                    desktop.wait_for_window("^ready$")
                    app.wait_for_log("enableHttpServer")

    def test_a_configuration_that_cannot_be_parsed_is_logged_once_with_the_position(self):
        public = harness.fixture({"index.html": PAGE, "project.json": '{"AppExInfo": {"size": [640, 480],}}\n'})
        with harness.Desktop() as desktop, harness.App(desktop, public) as app:
            desktop.wait_for_window("^ready$")
            app.wait_for_log("project.json")
            app.stop()  # the whole log
            lines = [l for l in app.log() if "project.json" in l]
            self.assertEqual(len(lines), 1, app.log())
            self.assertIn("line 1, column 35", lines[0])

    def test_menu_hide_list_hides_and_shows_items_by_tag(self):
        with harness.Desktop() as desktop:
            hidden = {"AppExInfo": {"menuHideList": [{"tag": 103}, "skipped", {"tag": "999"}]}}
            with self.run_app(desktop, hidden) as app:
                window = desktop.wait_for_window("^ready$")
                desktop.key(window, "ctrl+q")
                desktop.key(window, "k")
                harness.wait_until(lambda: app.process.poll() is not None or desktop.title(window) == "heard k",
                                   what="the page to hear the key pressed after Ctrl+Q")
                self.assertIsNone(app.process.poll(), "a hidden Quit item must not quit")
            shown = {"AppExInfo": {"menuHideList": [{"tag": 103, "hide": False}]}}
            with self.run_app(desktop, shown) as app:
                window = desktop.wait_for_window("^ready$")
                desktop.key(window, "ctrl+q")
                harness.wait_until(lambda: app.process.poll() is not None, what="quit")

    def test_a_resize_fires_orientationchange(self):
        with harness.Desktop() as desktop, self.run_app(desktop, None):
            window = desktop.wait_for_window("^ready$")
            desktop.x(["xdotool", "windowsize", "--sync", str(window), "700", "500"], check=True)
            # The first event may be the window's first size; the resize brings a later one.
            desktop.wait_for_title(window, r"^resized \d+ 700x\d+$")

    def test_closing_hides_the_main_window_and_a_second_launch_brings_it_back(self):
        with harness.Desktop(window_manager=True) as desktop, self.run_app(desktop, None) as app:
            window = desktop.wait_for_window("^ready$")
            desktop.close(window)
            harness.wait_until(lambda: not desktop.is_mapped(window), what="the window to hide")
            self.assertIsNone(app.process.poll(), "closing the main window must not end the application")
            executable = os.path.join(app.bundle, "Contents", "Linux", "tavrin")
            second = subprocess.run([executable], env=app.env(), timeout=harness.remaining(), capture_output=True)
            self.assertEqual(second.returncode, 0, second.stderr)
            harness.wait_until(lambda: desktop.is_mapped(window), what="the same window to come back")

    def test_the_frame_is_restored_at_the_next_launch(self):
        with harness.Desktop(window_manager=True) as desktop:
            app = self.run_app(desktop, None)
            app.start()
            window = desktop.wait_for_window("^ready$")
            desktop.x(["xdotool", "windowsize", "--sync", str(window), "640", "420"], check=True)
            harness.wait_until(lambda: desktop.client_geometry(window)[2:] == (640, 420), what="resize")
            # The frame is saved a moment after each change: wait for the one of the new size.
            frame = [str(side) for side in desktop.frame_size(window)]
            harness.wait_until(lambda: saved_frame(app)[2:] == frame,
                               what=f"the saved frame of the size {frame}, now {saved_frame(app)}")
            app.stop()
            app.start()
            try:
                window = desktop.wait_for_window("^ready$")
                harness.wait_until(lambda: desktop.client_geometry(window)[2:] == (640, 420),
                                   what=f"restored size, now {desktop.client_geometry(window)}")
            finally:
                app.stop()


if __name__ == "__main__":
    harness.main()
