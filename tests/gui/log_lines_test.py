"""What the application writes to its terminal: texts from the page (console messages, call
arguments, dropped file names) cannot start log lines of their own, their control characters
show as escapes; by default the terminal shows the page's console, warnings and errors, and
the shell's running account joins them with TAVRIN_LOG=debug."""

import os
import shutil
import tempfile
import unittest

import harness
from drops_test import DragSource, gi_python

DEMO_PUBLIC = os.path.join(harness.SOURCE, "examples", "demo", "public")
FORGED = "[error] forged"

CONTROL_PAGE = r"""<meta charset="utf-8"><title>loading</title><script>
var app = { dragDropJSCallback(result) { document.title = "dropped " + result.filesCount; } };
console.log("one\n[error] forged console line\rtwo\u001b[31mred\u0000after");
tavrin.window.execTask(JSON.stringify({ useThread: true,
  taskToolPath: "/PlugIns/none\n[error] forged task line\r\u001b[2J.bundle" }));
// A NUL inside a name the page asks for shows in the log, which would otherwise name a shorter one.
tavrin.window.execTask(JSON.stringify({ useThread: true, taskToolPath: "/PlugIns/cut\u0000off.bundle" }));
window.onload = () => { document.title = "ready"; };
</script>"""


def forged(lines):
    return [line for line in lines if line.startswith(FORGED) or "\x1b" in line or "\r" in line]


class PageTextsStayInTheirLines(unittest.TestCase):
    def test_console_messages_arguments_and_dropped_names_are_escaped(self):
        python = gi_python()
        root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-log-lines-"))
        self.addCleanup(shutil.rmtree, root, True)
        dropped = os.path.join(root, "x\n[error] forged log line.txt")
        with open(dropped, "w") as out:
            out.write("x")
        with harness.Desktop() as desktop:
            with harness.App(desktop, harness.fixture({"index.html": CONTROL_PAGE})) as app:
                main = desktop.wait_for_window("ready")
                console = app.wait_for_log("JavaScript console: index.html:")
                app.wait_for_log("can't find [/PlugIns/cut")
                if python:
                    source = DragSource(desktop, python, [dropped])
                    self.addCleanup(source.close)
                    source.drag_to(500, 400)
                    desktop.wait_for_title(main, "^dropped 1$")
                    app.wait_for_log(">>> ")
                lines = app.log()
        self.assertTrue(console)
        self.assertEqual(forged(lines), [])
        self.assertIn("index.html:3: one\\n[error] forged console line\\rtwo\\x1b[31mred",
                      "\n".join(lines))
        self.assertIn("can't find [/PlugIns/none\\n[error] forged task line\\r\\x1b[2J.bundle] plugin",
                      "\n".join(lines))
        self.assertIn("can't find [/PlugIns/cut\\x00off.bundle] plugin", "\n".join(lines))
        # WebKit hands the console message over as a C string: it ends at the page's NUL.
        self.assertIn("\\x1b[31mred\n", "\n".join(lines) + "\n")
        if not python:
            self.skipTest("no Python with GTK's bindings (python3-gi) for the drag source; "
                          "the console and the call were checked")
        self.assertIn(">>> " + root + "/x\\n[error] forged log line.txt", "\n".join(lines))


# Debug lines the demo's start makes: the menu binding of its page and the Growl library it
# does not ship.
DEBUG_TEXTS = ("addMethod:YES", "Growl: the Growl client library failed to load")


class TerminalLevels(unittest.TestCase):
    def run_demo(self, debug):
        with harness.Desktop() as desktop:
            desktop.env.pop("TAVRIN_LOG", None)
            if debug:
                desktop.env["TAVRIN_LOG"] = "debug"
            with harness.App(desktop, DEMO_PUBLIC, name="Demo", extra_pack_args=["--api"]) as app:
                app.wait_for_log("JavaScript console: app.js:")
                app.wait_for_log("Tavrin Demo is ready")
                return app.log()

    def test_by_default_the_terminal_shows_the_page_console_without_the_debug_lines(self):
        lines = self.run_demo(debug=False)
        text = "\n".join(lines)
        for debug_text in DEBUG_TEXTS:
            self.assertNotIn(debug_text, text)
        self.assertIn("JavaScript console: app.js:", text)

    def test_with_debug_the_terminal_shows_every_line(self):
        lines = self.run_demo(debug=True)
        text = "\n".join(lines)
        for debug_text in DEBUG_TEXTS:
            self.assertIn(debug_text, text)
        self.assertIn("JavaScript console: app.js:", text)


if __name__ == "__main__":
    harness.main()
