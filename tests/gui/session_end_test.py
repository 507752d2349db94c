"""The end of the desktop session from real pages, through a stand-in session manager on the
test's bus (session_manager.py): the application registers with it at launch; when the session
is about to end (QueryEndSession) a page with unsaved work (its beforeunload asks to stay)
puts "Leave this page?" to the user while the end is inhibited, "Stay" keeps the process and
the page, and "Leave" lets the application end; a page without such a handler lets the session
end at once."""

import os
import subprocess
import threading
import unittest

import harness
from guarded_quit_test import QUESTION, Window, answer_question, exit_status, page
from menus_test import gi_python

MANAGER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session_manager.py")
LOGOUT = 1


class SessionManager:
    """session_manager.py on the desktop's session bus."""

    def __init__(self, desktop):
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen([gi_python(), MANAGER], env=desktop.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        harness.wait_until(lambda: "owner" in self.output(), what="the session manager")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n").split("\t"))

    def output(self):
        with self.lock:
            return [fields[0] for fields in self.lines]

    def records(self, kind):
        with self.lock:
            return [fields[1:] for fields in self.lines if fields[0] == kind]

    def send(self, signal):
        count = len(self.records("sent"))
        self.process.stdin.write(signal + "\n")
        self.process.stdin.flush()
        harness.wait_until(lambda: len(self.records("sent")) > count, what=f"{signal} sent")

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class SessionEndTest(unittest.TestCase):
    def setUp(self):
        if not gi_python():
            self.skipTest("no Python with GLib's bindings (python3-gi) for the stand-in session manager")

    def start(self, desktop, guarded):
        manager = SessionManager(desktop)
        self.addCleanup(manager.stop)
        app = harness.App(desktop, harness.fixture({"index.html": page("", guarded)}))
        app.start()
        self.addCleanup(app.__exit__, None, None, None)
        main = Window(desktop, desktop.wait_for_window(r"^ready #1$"))
        harness.wait_until(lambda: manager.records("register"), what="the application registered")
        self.assertEqual(manager.records("register")[0][0], app.identifier)
        return manager, app, main

    def test_unsaved_work_asks_and_stay_keeps_the_application(self):
        with harness.Desktop(window_manager=True) as desktop:
            manager, app, main = self.start(desktop, guarded=True)
            self.assertEqual(main.type("abc"), "typed abc")

            manager.send("query")
            # The end is inhibited before the application's answer, so the session manager
            # tells the user why it waits.
            harness.wait_until(lambda: manager.records("response"), what="the application's answer")
            kinds = manager.output()
            self.assertLess(kinds.index("inhibit"), kinds.index("response"))
            _, reason, flags, cookie = manager.records("inhibit")[0]
            self.assertEqual((reason, int(flags) & LOGOUT), ("A page may have changes that are not saved", LOGOUT))
            answer_question(desktop, "Return")
            self.assertIsNone(app.process.poll())
            self.assertEqual(main.type("d"), "typed abcd")
            self.assertNotIn([cookie], manager.records("uninhibit"), "still inhibited after Stay")

            # The user gives up the end of the session, then ends it again and leaves the page.
            manager.send("cancel")
            manager.send("query")
            answer_question(desktop, "alt+l")
            self.assertEqual(exit_status(app), 0)

    def test_a_page_without_unsaved_work_lets_the_session_end(self):
        with harness.Desktop(window_manager=True) as desktop:
            manager, app, main = self.start(desktop, guarded=False)
            self.assertEqual(main.type("abc"), "typed abc")
            manager.send("query")
            self.assertEqual(exit_status(app), 0)
            self.assertFalse(desktop.windows_named("^" + QUESTION + "$"))


if __name__ == "__main__":
    harness.main()
