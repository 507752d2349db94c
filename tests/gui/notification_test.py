"""The notice and growl objects from real pages against a stand-in notification server on the
private session bus, and the notice object's alerts answered with xdotool."""

import json
import os
import re
import subprocess
import sys
import threading
import unittest

import harness

TEST_SHELL = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")
SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_server.py")


def page(script):
    return ("<!doctype html><meta charset='utf-8'><title>loading</title><script>\n"
            "function text(o) { return JSON.stringify(o); }\n"
            f"try {{\n{script}\n}} catch (e) {{ document.title = 'fail ' + e; }}\n</script>")


def gi_python():
    """A Python that has GLib's bindings (python3-gi), for the stand-in server."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import gi"], capture_output=True).returncode == 0:
            return candidate
    return None


class NotificationServer:
    """notification_server.py on the desktop's session bus, listing `capabilities` beside its own."""

    def __init__(self, desktop, capabilities=()):
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen([gi_python(), SERVER, *capabilities], env=desktop.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        harness.wait_until(lambda: "owner" in self.output(), what="the notification server")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.strip())

    def output(self):
        with self.lock:
            return list(self.lines)

    def notifications(self):
        return [json.loads(line) for line in self.output() if line.startswith("{")]

    def invoke(self, notification_id):
        count = self.output().count("invoked")
        self.process.stdin.write(f"invoke {notification_id}\n")
        self.process.stdin.flush()
        harness.wait_until(lambda: self.output().count("invoked") > count, what="ActionInvoked sent")

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class NotificationTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(TEST_SHELL):
            harness.skip("the test shell is not built")
        if not gi_python():
            harness.skip("no Python with GLib's bindings (python3-gi) for the stand-in server")

    def app(self, desktop, script):
        return harness.App(desktop, harness.fixture({"index.html": page(script)}), shell=TEST_SHELL)

    def test_notice_is_missing_without_a_server_and_appears_with_one(self):
        script = """
        var loads = Number(sessionStorage.getItem("loads") || 0) + 1;
        sessionStorage.setItem("loads", loads);
        if (tavrin.notice) document.title = "notice present " + typeof tavrin.notice.alert;
        else { document.title = "notice absent " + typeof tavrin.growl.notify + " " + loads;
               setTimeout(function () { location.reload(); }, 300); }
        """
        with harness.Desktop() as desktop:
            with self.app(desktop, script):
                window = desktop.wait_for_window("^notice ")
                self.assertEqual(desktop.title(window), "notice absent function 1")
                # Still absent after the page has looked again a few times.
                title = desktop.wait_for_title(window, r"^notice (present|absent function [3-9])")
                self.assertRegex(title, "^notice absent")
                server = NotificationServer(desktop)
                try:
                    desktop.wait_for_title(window, "^notice present")
                    self.assertEqual(desktop.title(window), "notice present function")
                finally:
                    server.stop()

    def test_notifications_arrive_and_a_click_brings_the_window_to_the_front(self):
        script = """
        tavrin.notice.notify(text({title: "Build done", content: "All 12 passed <b>100%</b>"}));
        tavrin.notice.notify(text({content: "no title"}));
        tavrin.growl.notify(text({title: "From growl", content: "fallback"}));
        tavrin.notice.notify(text({title: "a\\u0000b", content: "x\\u0000y"}));
        document.title = "posted";
        """
        with harness.Desktop(window_manager=True) as desktop:
            server = NotificationServer(desktop)
            try:
                with self.app(desktop, script):
                    window = desktop.wait_for_window("^posted$")
                    harness.wait_until(lambda: len(server.notifications()) >= 4, what="four notifications")
                    posted = server.notifications()
                    self.assertEqual([(n["summary"], n["body"]) for n in posted],
                                     [("Build done", "All 12 passed <b>100%</b>"), ("", "no title"),
                                      ("From growl", "fallback"),
                                      # A NUL is shown, not where the text ends.
                                      ("a\ufffdb", "x\ufffdy")])
                    self.assertEqual(posted[0]["hints"].get("sound-name"), "message-new-instant")
                    self.assertNotIn("sound-name", posted[2]["hints"])
                    self.assertIn("default", posted[0]["actions"])

                    for clicked in (posted[0], posted[2]):
                        desktop.x(["xdotool", "windowminimize", "--sync", str(window)], check=True)
                        harness.wait_until(lambda: not desktop.is_mapped(window), what="the window minimized")
                        server.invoke(clicked["id"])
                        harness.wait_until(lambda: desktop.is_mapped(window) and
                                           desktop.x(["xdotool", "getactivewindow"]).strip() == str(window),
                                           what="the window in front after a click on %r" % clicked["summary"])
            finally:
                server.stop()

    def test_alert_answers_by_button_and_refuses_without_a_dialog(self):
        script = """
        var refused = [
          tavrin.notice.alert(text({message: "m", buttons: ["1", "2", "3", "4", "5", "6"]})),
          tavrin.notice.alert(text({message: "m", buttons: ["OK"], alertType: "alert"})),
          tavrin.notice.alert(text({message: "m", buttons: ["OK"], alertType: "Warning"})),
          tavrin.notice.alert(text({message: "m", buttons: []})),
          tavrin.notice.alert(text({message: "m"})),
          tavrin.notice.alert("not json")];
        document.title = "refused " + refused.join(",");
        setTimeout(function () {
          var answers = [];
          for (var i = 0; i < 3; ++i)
            answers.push(tavrin.notice.alert(text({title: "Pick " + i, message: "100% %d %@ sure",
                                                  buttons: ["One", "Two", "Three", "Four", "Five"],
                                                  alertType: "Critical"})));
          answers.push(tavrin.notice.alert(text({title: "Number", message: 42, buttons: ["OK"],
                                                 alertType: "Information"})));
          document.title = "answers " + answers.join(",");
        }, 500);
        """
        with harness.Desktop(window_manager=True) as desktop:
            server = NotificationServer(desktop)
            try:
                with self.app(desktop, script) as app:
                    window = desktop.wait_for_window("^refused ")
                    self.assertEqual(desktop.title(window), "refused " + ",".join(["-1"] * 6))
                    self.assertFalse([l for l in app.log() if l.startswith("test: alert")], "no dialog shown")
                    # The first button is the default; Tab moves on to the next one.
                    for index, keys in enumerate(["Return", "Tab space", "Tab Tab space"]):
                        desktop.answer_dialog(f"Pick {index}", keys)
                    desktop.answer_dialog("Number", "Return")
                    desktop.wait_for_title(window, "^answers ")
                    self.assertEqual(desktop.title(window), "answers 1,0,-1,1")
                    shown = [l for l in app.log() if l.startswith("test: alert")]
                    self.assertEqual(shown, ["test: alert error buttons One|Two|Three",
                                             "test: alert texts Pick 0|100% %d %@ sure",
                                             "test: alert error buttons One|Two|Three",
                                             "test: alert texts Pick 1|100% %d %@ sure",
                                             "test: alert error buttons One|Two|Three",
                                             "test: alert texts Pick 2|100% %d %@ sure",
                                             "test: alert info buttons OK",
                                             "test: alert texts Number|42"])
            finally:
                server.stop()


if __name__ == "__main__":
    harness.main()
