"""Screen capture from a real page run as an X client inside a Wayland session (Weston with
XWayland), and as a Wayland client: neither can read the screen itself (the X root window there
does not hold what the compositor shows), so capture goes through the screenshot portal, here a
stand-in on a bus that starts no other service, and writes the portal's picture; with no portal
it answers success false with an error instead of a wrong picture."""

import json
import os
import subprocess
import unittest

import harness
import weston
from notification_test import gi_python

HERE = os.path.dirname(os.path.abspath(__file__))

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<style>html, body { margin: 0; height: 100%; background: rgb(10, 200, 30); }</style>
<script>
function captured(answer) { console.log('captured ' + JSON.stringify(answer)); }
tavrin.window.capture(JSON.stringify({filePath: TARGET_JSON, callback: 'captured'}));
</script>"""

# A session bus that activates no service: the test's stand-in portal is the only one.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>"""


def read_picture(path):
    """(width, height, set of (r, g, b) colours) of a picture file, read by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), {tuple(data[i:i + 3]) for i in range(0, len(data), 3)}


class XWaylandCaptureTest(unittest.TestCase):
    def setUp(self):
        reason = weston.available()
        if reason:
            self.skipTest(reason)
        if not gi_python():
            self.skipTest("no Python with GLib's bindings (python3-gi) for the stand-in portal")

    def quiet_bus(self, desktop):
        config = os.path.join(desktop.folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG % desktop.folder)
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        desktop.processes.append(bus)
        desktop.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        bus.stdout.close()

    def capture(self, portal_mode, as_x_client=True):
        with harness.Desktop() as desktop:
            self.quiet_bus(desktop)
            target = os.path.join(desktop.folder, "shot.png")
            if portal_mode:
                portal = subprocess.Popen([gi_python(), os.path.join(HERE, "screenshot_portal.py"), portal_mode,
                                           desktop.folder], env=desktop.env, stdout=subprocess.PIPE, text=True)
                desktop.processes.append(portal)
                self.assertEqual(portal.stdout.readline().strip(), "owner")
            with weston.Weston(desktop, backend="headless", xwayland=True) as compositor:
                public = harness.fixture({"index.html": PAGE.replace("TARGET_JSON", json.dumps(target))})
                with weston.WestonApp(compositor, public, as_x_client=as_x_client) as app:
                    app.wait_for_log("captured {", timeout=60)
                    line = next(each for each in app.log() if "captured {" in each)
                    answer = json.loads(line.split("captured ", 1)[1])
                    self.log = "\n".join(app.log())
            picture = read_picture(target) if os.path.exists(target) else None
            if portal_mode:
                portal.stdout.close()
            return answer, picture

    def test_the_picture_comes_from_the_screenshot_portal(self):
        answer, picture = self.capture("grant")
        self.assertEqual(answer, {"success": True})
        self.assertEqual(picture, (4, 3, {(200, 10, 30)}), "the portal's picture, not the X root window's")
        self.assertIn("belongs to a Wayland session", self.log)

    def test_a_wayland_clients_picture_comes_from_the_screenshot_portal(self):
        answer, picture = self.capture("grant", as_x_client=False)
        self.assertEqual(answer, {"success": True})
        self.assertEqual(picture, (4, 3, {(200, 10, 30)}))

    def test_without_a_portal_capture_answers_an_error(self):
        answer, picture = self.capture(None)
        self.assertFalse(answer["success"], answer)
        self.assertIn("screenshot portal is not available", answer.get("error", ""))
        self.assertIsNone(picture, "no file is written")
        self.assertIn("belongs to a Wayland session", self.log)


if __name__ == "__main__":
    harness.main()
