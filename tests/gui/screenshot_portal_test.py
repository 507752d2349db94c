"""The screenshot portal client, as desktops without X11 (Wayland) reach the screen, against a
stand-in portal on a private session bus: a granted picture is read at its size and colour and
the portal's file removed; a refusal by the user and a desktop without the portal each answer
a refusal."""

import os
import subprocess
import unittest

import harness
from menus_test import gi_python

PROBE = os.path.join(harness.BUILD, "bin", "tavrin-screen-capture-probe")
HERE = os.path.dirname(os.path.abspath(__file__))


class ScreenshotPortalTest(unittest.TestCase):
    def setUp(self):
        self.python = gi_python()
        if not self.python:
            self.skipTest("no Python with the GObject bindings (python3-gi) for the stand-in portal")

    def probe(self, desktop):
        return subprocess.run([PROBE], env=desktop.env, capture_output=True, text=True,
                              timeout=60).stdout.strip()

    def portal(self, desktop, mode):
        portal = subprocess.Popen([self.python, os.path.join(HERE, "screenshot_portal.py"), mode, desktop.folder],
                                  env=desktop.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(portal.stdout.close)
        self.addCleanup(portal.wait, 10)
        self.addCleanup(portal.terminate)
        self.assertEqual(portal.stdout.readline().strip(), "owner")
        return portal

    def test_a_granted_picture_is_read_and_the_portals_file_removed(self):
        with harness.Desktop() as desktop:
            portal = self.portal(desktop, "grant")
            self.assertEqual(self.probe(desktop), "picture 4x3 200,10,30")
            saved = portal.stdout.readline().split(" ", 1)[1].strip()
            self.assertFalse(os.path.exists(saved), "the portal's file made for the call is removed")

    def test_a_refusal_and_a_missing_portal_answer_a_refusal(self):
        with harness.Desktop() as desktop:
            self.assertRegex(self.probe(desktop), r"^refused .*screenshot portal is not available")
            self.portal(desktop, "deny")
            self.assertEqual(self.probe(desktop), "refused the screenshot portal refused the screenshot")


if __name__ == "__main__":
    harness.main()
