"""Web permissions and notifications of the application's pages, from real pages: a Notification
reaching a stand-in notification server, requests answered by the configuration and by the
question to the user (answered with xdotool), and a page of another origin refused."""

import functools
import http.server
import json
import os
import threading
import unittest

import harness
from notification_test import NotificationServer, gi_python

PROBES = """
function show(text) { document.title = text; }
function geolocation(done) {
  navigator.geolocation.getCurrentPosition(function () { done("position"); },
                                           function (e) { done("error " + e.code); },
                                           {timeout: 5000});
}
"""


def page(script):
    return ("<!doctype html><meta charset='utf-8'><title>loading</title><script>\n"
            f"{PROBES}\ntry {{\n{script}\n}} catch (e) {{ document.title = 'fail ' + e; }}\n</script>")


def configured(permissions):
    return json.dumps({"AppExInfo": {"permissions": permissions}})


class ForeignSite:
    """A site of another origin on a loopback port, serving `files`."""

    def __init__(self, files):
        self.folder = harness.fixture(files)
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=self.folder)
        handler.log_message = lambda *args: None
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class WebPermissionsTest(unittest.TestCase):
    def app(self, desktop, files):
        return harness.App(desktop, harness.fixture(files))

    def test_a_notification_reaches_the_desktop_and_its_click_raises_the_window(self):
        # The engine asks only from a click of the user.
        script = """
        document.addEventListener("click", function () {
          Notification.requestPermission().then(function (answer) {
            if (answer !== "granted") { show("permission " + answer); return; }
            var shown = new Notification("Backup done", {body: "12 files"});
            shown.onclick = function () { show("clicked"); };
            show("notified");
          });
        });
        show("ready");
        """
        if not gi_python():
            harness.skip("no Python with GLib's bindings (python3-gi) for the stand-in server")
        with harness.Desktop(window_manager=True) as desktop:
            server = NotificationServer(desktop)
            try:
                with self.app(desktop, {"index.html": page(script)}):
                    window = desktop.wait_for_window("^ready$")
                    desktop.x(["xdotool", "mousemove", "--window", str(window), "40", "30",
                               "click", "1"], check=True)
                    desktop.wait_for_title(window, "^(notified|permission|fail)")
                    self.assertEqual(desktop.title(window), "notified")
                    harness.wait_until(lambda: server.notifications(), what="the notification")
                    posted = server.notifications()[0]
                    self.assertEqual((posted["summary"], posted["body"]), ("Backup done", "12 files"))
                    desktop.x(["xdotool", "windowminimize", "--sync", str(window)], check=True)
                    harness.wait_until(lambda: not desktop.is_mapped(window), what="the window minimized")
                    server.invoke(posted["id"])
                    desktop.wait_for_title(window, "^clicked$")
                    harness.wait_until(lambda: desktop.is_mapped(window), what="the window raised")
            finally:
                server.stop()

    def test_the_configuration_answers_without_a_question(self):
        # Allowed: the engine's own answer, a position or "unavailable" (2) or a time-out (3)
        # where the machine has no location service; never the refusal (1).
        cases = (("allow", r"^geolocation (position|error [23])$", "allowed"),
                 ("deny", r"^geolocation error 1$", "refused"))
        for rule, expected, logged in cases:
            with self.subTest(rule=rule):
                files = {"index.html": page("geolocation(function (geo) { show('geolocation ' + geo); });"),
                         "project.json": configured({"geolocation": rule})}
                with harness.Desktop() as desktop:
                    with self.app(desktop, files) as app:
                        window = desktop.wait_for_window("^(geolocation|fail)")
                        self.assertRegex(desktop.title(window), expected)
                        app.wait_for_log(logged + " geolocation for file://")
                        self.assertFalse(desktop.windows_named("wants to"), "no question asked")

    def test_a_page_of_another_origin_is_refused_without_a_question(self):
        foreign_script = "geolocation(function (geo) { show('foreign ' + geo); });"
        site = ForeignSite({"index.html": page(foreign_script)})
        try:
            files = {"index.html": page(f"location.href = {json.dumps(site.url)};"),
                     "project.json": configured({"geolocation": "allow"})}
            with harness.Desktop() as desktop:
                with self.app(desktop, files) as app:
                    window = desktop.wait_for_window("^(foreign|fail)")
                    self.assertEqual(desktop.title(window), "foreign error 1")
                    app.wait_for_log("refused geolocation for " + site.url)
                    self.assertFalse(desktop.windows_named("wants to"), "no question asked")
        finally:
            site.stop()

    def test_ask_puts_the_question_to_the_user(self):
        script = """
        geolocation(function (first) {
          geolocation(function (again) { show("first " + first + "; again " + again); });
        });
        """
        for keys, refused in (("Return", False), ("Escape", True)):
            with self.subTest(keys=keys):
                with harness.Desktop(window_manager=True) as desktop:
                    with self.app(desktop, {"index.html": page(script)}):
                        question = "\u201cProbe\u201d wants to use your location"
                        desktop.answer_dialog(question, keys)
                        window = desktop.wait_for_window("^(first|fail)")
                        title = desktop.title(window)
                        if refused:
                            self.assertEqual(title, "first error 1; again error 1")
                        else:
                            self.assertRegex(title, r"^first (position|error [23]); again (position|error [23])$")
                        self.assertFalse(desktop.windows_named("wants to"), "asked once for the window")


if __name__ == "__main__":
    harness.main()
