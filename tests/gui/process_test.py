"""The application as a process: the name the system shows for it, quitting on SIGTERM and
SIGINT through its teardown, and cookies kept from one launch to the next."""

import contextlib
import json
import os
import plistlib
import signal
import sqlite3
import subprocess
import time
import unittest

import harness

READY_PAGE = "<!doctype html><title>ready</title>"

# Served by the local server; reports the cookie it found, then sets one that lasts an hour.
COOKIE_PAGE = """<!doctype html><title>loading</title>
<script>
addEventListener('load', () => {
  const found = document.cookie;
  document.cookie = 'visit=seen; max-age=3600; path=/';
  document.title = 'cookie [' + found + '] ' + location.protocol;
});
</script>"""


def stored_cookies(store):
    """The names of the cookies in the web engine's store, or none while it cannot be read."""
    try:
        with contextlib.closing(sqlite3.connect(f"file:{store}?mode=ro", uri=True, timeout=1)) as db:
            return [row[0] for row in db.execute("SELECT name FROM moz_cookies")]
    except sqlite3.Error:
        return []


def read_preferences(app):
    with open(app.preferences, "rb") as source:
        return plistlib.load(source)


class ProcessTest(unittest.TestCase):
    def test_the_process_keeps_the_executables_name_and_its_threads_their_own(self):
        public = harness.fixture({"index.html": READY_PAGE,
                                  "project.json": json.dumps({"AppExInfo": {"enableHttpServer": True}})})
        with harness.Desktop() as desktop, harness.App(desktop, public) as app:
            desktop.wait_for_window("^ready$")
            with open(f"/proc/{app.process.pid}/comm") as comm:
                self.assertEqual(comm.read().strip(), "tavrin")
            shown = subprocess.run(["ps", "-o", "comm=", "-p", str(app.process.pid)], capture_output=True,
                                   text=True, check=True).stdout.strip()
            self.assertEqual(shown, "tavrin")
            tasks = f"/proc/{app.process.pid}/task"
            names = set()
            for task in os.listdir(tasks):
                with open(os.path.join(tasks, task, "comm")) as comm:
                    names.add(comm.read().strip())
            self.assertIn("HTTPServer", names)

    def test_term_and_int_quit_through_the_teardown(self):
        with harness.Desktop() as desktop:
            for number in (signal.SIGTERM, signal.SIGINT):
                app = harness.App(desktop, harness.fixture({"index.html": READY_PAGE}))
                with self.subTest(signal=number.name), app:
                    desktop.wait_for_window("^ready$")
                    harness.wait_until(lambda: os.path.exists(app.preferences) and
                                       "sys_lastLaunchTime" in read_preferences(app), what="the launch records")
                    self.assertNotIn("sys_lastUseTime", read_preferences(app))
                    app.process.send_signal(number)
                    self.assertEqual(app.process.wait(timeout=harness.remaining()), 0)
                    self.assertIn("sys_lastUseTime", read_preferences(app))

    def test_a_cookie_with_max_age_outlives_a_restart(self):
        public = harness.fixture({"index.html": COOKIE_PAGE,
                                  "project.json": json.dumps({"AppExInfo": {"enableHttpServer": True}})})
        with harness.Desktop() as desktop:
            app = harness.App(desktop, public)
            with app:
                window = desktop.wait_for_window("^cookie ")
                self.assertEqual(desktop.title(window), "cookie [] http:")
                # The cookie travels to the network process and its store.
                store = os.path.join(app.home, ".local", "share", app.name, "cookies.sqlite")
                harness.wait_until(lambda: "visit" in stored_cookies(store), interval=0.2, what="the stored cookie")
                desktop.key(window, "ctrl+q")
                harness.wait_until(lambda: app.process.poll() is not None, what="quit")
                app.start()
                window = desktop.wait_for_window("^cookie ")
                self.assertEqual(desktop.title(window), "cookie [visit=seen] http:")
                self.assertEqual(os.stat(store).st_mode & 0o777, 0o600, "sessions are the owner's alone")


if __name__ == "__main__":
    harness.main()
