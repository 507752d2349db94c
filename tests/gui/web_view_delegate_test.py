"""The web view's delegate from real pages on the test shell: script dialogs answered with
xdotool, console messages in the application's log, the context menu the engine hands over,
links to another origin reaching the desktop's URL handler, and windows opened by script."""

import json
import os
import re
import unittest

import harness

TEST_SHELL = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")


def page(script, body=""):
    return ("<!doctype html><meta charset='utf-8'><title>loading</title>"
            "<style>body{margin:0} a{display:block;width:300px;height:80px;font-size:40px}</style>"
            f"<body>{body}<script>\ntry {{\n{script}\n}} catch (e) {{ document.title = 'fail ' + e; }}\n"
            "</script></body>")


def register_url_handler(app, record, schemes):
    """The desktop's default handler of `schemes` in the application's XDG folders: a script
    that appends the URL it is given to `record`."""
    applications = os.path.join(app.home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    script = os.path.join(app.root, "browser.sh")
    with open(script, "w") as out:
        out.write(f'#!/bin/sh\necho "$1" >> "{record}"\n')
    os.chmod(script, 0o755)
    mimes = [f"x-scheme-handler/{scheme}" for scheme in schemes]
    with open(os.path.join(applications, "tavrin-test-browser.desktop"), "w") as out:
        out.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                  f"Exec={script} %u\nMimeType={';'.join(mimes)};\nNoDisplay=true\n")
    with open(os.path.join(applications, "mimeapps.list"), "w") as out:
        out.write("[Default Applications]\n" + "".join(f"{m}=tavrin-test-browser.desktop\n" for m in mimes))


class WebViewDelegateTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(TEST_SHELL):
            harness.skip("the test shell is not built")

    def app(self, desktop, files):
        return harness.App(desktop, harness.fixture(files), shell=TEST_SHELL)

    def test_confirm_answered_no_then_yes_and_alert_with_its_button(self):
        script = """
        setTimeout(function () {
          var first = confirm("First question?");
          var second = confirm("Second question?");
          alert("Last word");
          document.title = "answers " + first + " " + second;
        }, 200);
        document.title = "asking";
        """
        with harness.Desktop(window_manager=True) as desktop:
            with self.app(desktop, {"index.html": page(script)}) as app:
                window = desktop.wait_for_window("^asking$")
                # "No" is the second button: Tab moves there from the default "Yes".
                desktop.answer_dialog("First question?", "Tab space")
                desktop.answer_dialog("Second question?", "Return")
                desktop.answer_dialog("Last word", "Return")
                desktop.wait_for_title(window, "^answers ")
                self.assertEqual(desktop.title(window), "answers false true")
                shown = [line for line in app.log() if line.startswith("test: alert warning")]
                self.assertEqual(shown, ["test: alert warning buttons Yes|No"] * 2 +
                                 ["test: alert warning buttons OK"])

    def test_console_message_logged_with_file_line_and_text(self):
        lines = ["// line %d" % n for n in range(1, 12)] + ['console.log("x");']
        files = {"index.html": "<!doctype html><title>console</title><script src='js/app.js'></script>",
                 "js/app.js": "\n".join(lines) + "\n"}
        with harness.Desktop() as desktop:
            with self.app(desktop, files) as app:
                desktop.wait_for_window("^console$")
                app.wait_for_log("JavaScript console: ")
                logged = [line for line in app.log() if "JavaScript console: " in line]
                self.assertEqual(logged, ["JavaScript console: app.js:12: x"])

    def context_menu_at(self, desktop, app, window, x, y):
        """Right-clicks the page at (x, y) of its window; answers (offered, shown) as lists of
        (tag, title)."""
        before = len(app.log())
        desktop.x(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "3"],
                  check=True)
        harness.wait_until(lambda: any(l.startswith("test: context menu shown") for l in app.log()[before:]),
                           what="the context menu")
        desktop.x(["xdotool", "key", "Escape"])
        found = {}
        for line in app.log()[before:]:
            match = re.match(r"test: context menu (offered|shown) (.*)$", line)
            if match:
                items = [item.split(":", 1) for item in match.group(2).split("|")] if match.group(2) else []
                found[match.group(1)] = [(int(tag), title) for tag, title in items]
        return found["offered"], found["shown"]

    def test_context_menu_without_back_forward_reload_and_separators(self):
        body = "<a id='link' href='other.html'>A link</a><div style='height:400px'></div>"
        files = {"index.html": page("document.title = 'menu';", body),
                 "other.html": page("document.title = 'other';")}
        with harness.Desktop(window_manager=True) as desktop:
            with self.app(desktop, files) as app:
                window = desktop.wait_for_window("^menu$")
                offered, shown = self.context_menu_at(desktop, app, window, 40, 30)
                tags = [tag for tag, _ in shown]
                self.assertIn(3, tags, "Copy Link stays: %s" % shown)
                self.assertIn(2, tags, "Download Linked File stays: %s" % shown)
                for removed in (0, 9, 10, 12):
                    self.assertNotIn(removed, tags)

                offered, shown = self.context_menu_at(desktop, app, window, 200, 300)
                self.assertTrue({9, 10} & {tag for tag, _ in offered} or 12 in [t for t, _ in offered],
                                "the page's menu offers history items: %s" % offered)
                self.assertEqual([item for item in offered if item[0] not in (0, 9, 10, 12)], shown)

    def test_blank_target_to_another_origin_opens_in_the_default_browser(self):
        body = "<a id='link' href='https://example.invalid/page?q=1' target='_blank'>Away</a>"
        files = {"index.html": page("document.title = 'links ' + history.length;", body)}
        with harness.Desktop(window_manager=True) as desktop:
            app = self.app(desktop, files)
            record = os.path.join(app.root, "opened.txt")
            register_url_handler(app, record, ["https", "http"])
            with app:
                window = desktop.wait_for_window("^links ")
                desktop.x(["xdotool", "mousemove", "--window", str(window), "40", "30", "click", "1"],
                          check=True)
                harness.wait_until(lambda: os.path.exists(record), what="the default browser")
                self.assertEqual(harness.read_text(record).split(), ["https://example.invalid/page?q=1"])
                self.assertEqual(desktop.title(window), "links 1", "the page stays put")
                self.assertEqual(len(desktop.windows_named("^links ")), 1)

    def test_window_open_gives_a_window_of_its_own_with_the_bridge(self):
        opener = """
        function openIt() {
          var opened = window.open("second.html");
          document.title = "opened " + (opened ? "window" : "null") + " " +
                           (tavrin.requestedWindow ? "requested" : "none");
        }
        document.title = "opener " + getComputedStyle(document.documentElement).overscrollBehaviorY;
        """
        second = """
        tavrin.window.move(JSON.stringify({x: 123, y: 100}));
        document.title = "second " + tavrin.app.getAppName() + " " + (window.opener ? "with opener" : "alone") +
                         " " + getComputedStyle(document.documentElement).overscrollBehaviorY;
        """
        files = {"index.html": page(opener, "<a href='javascript:openIt()'>Open</a>"),
                 "second.html": page(second, "<a href='javascript:window.close()'>Close</a>")}
        with harness.Desktop(window_manager=True) as desktop:
            with self.app(desktop, files):
                first = desktop.wait_for_window("^opener ")
                self.assertEqual(desktop.title(first), "opener none", "no bounce at the edges")
                desktop.x(["xdotool", "mousemove", "--window", str(first), "40", "30", "click", "1"],
                          check=True)
                desktop.wait_for_title(first, "^opened ")
                self.assertEqual(desktop.title(first), "opened window requested")
                other = desktop.wait_for_window("^second ")
                self.assertNotEqual(other, first)
                self.assertEqual(desktop.title(other), "second Probe with opener none")
                left = desktop.frame_extents(other)[0]
                harness.wait_until(lambda: desktop.client_geometry(other)[0] - left == 123,
                                   what="the second window at x 123")
                self.assertTrue(desktop.is_mapped(first), "the first window stays")
                desktop.x(["xdotool", "mousemove", "--window", str(other), "40", "30", "click", "1"],
                          check=True)
                harness.wait_until(lambda: not desktop.is_mapped(other), what="window.close() hiding it")
                self.assertTrue(desktop.is_mapped(first))

    def test_file_input_chooses_one_file_in_a_chooser_of_its_own(self):
        body = "<input id='f' type='file' multiple style='width:300px;height:80px'>"
        script = """
        var input = document.getElementById('f');
        input.onchange = function () {
          var names = [];
          for (var i = 0; i < input.files.length; ++i) names.push(input.files[i].name);
          document.title = "chosen " + input.files.length + " " + names.join(",");
        };
        document.title = "input";
        """
        with harness.Desktop(window_manager=True) as desktop:
            app = self.app(desktop, {"index.html": page(script, body)})
            chosen = os.path.join(app.root, "pick me.txt")
            with open(chosen, "w") as out:
                out.write("data")
            with app:
                window = desktop.wait_for_window("^input$")
                desktop.x(["xdotool", "mousemove", "--window", str(window), "40", "30", "click", "1"],
                          check=True)
                chooser = desktop.wait_for_window("^Open$")
                self.assertEqual(desktop.title(window), "input")
                # Typed into the chooser's location field as a person would; the field takes
                # keys only once the chooser has settled, so a lost attempt is made again.
                for _ in range(5):
                    if not desktop.windows_named("^Open$"):
                        break
                    desktop.x(["xdotool", "windowactivate", "--sync", str(chooser)])
                    desktop.x(["xdotool", "key", "--clearmodifiers", "ctrl+l"])
                    desktop.x(["xdotool", "type", "--delay", "20", chosen])
                    desktop.x(["xdotool", "key", "--clearmodifiers", "Return"])
                    try:
                        desktop.wait_for_title(window, "^chosen ", timeout=3)
                        break
                    except AssertionError:
                        pass
                desktop.wait_for_title(window, "^chosen ")
                self.assertEqual(desktop.title(window), "chosen 1 pick me.txt")


if __name__ == "__main__":
    harness.main()
