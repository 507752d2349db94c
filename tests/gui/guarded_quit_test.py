"""Quitting and closing further windows from real pages: a page whose beforeunload asks to stay
gets the question "Leave this page?"; "Stay" keeps the process and the page as they were, and
"Leave" lets the quit (Ctrl+Q, the menu's Quit) or the close go on. A quit asks every page
on the screen in turn; a page without a handler quits at once. Pages report what the user
typed through document.title, numbering each report."""

import os
import unittest

import harness

QUESTION = "Leave this page?"

# A page that keeps what the user types; with GUARDED it asks to stay while it holds any.
PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<textarea id="notes" autofocus></textarea>
<script>
const PREFIX = '%(prefix)s';
let reports = 0;
function say(what) { document.title = PREFIX + what + ' #' + (++reports); }
const notes = document.getElementById('notes');
// Keys are taken wherever the page's focus is, so a key pressed before the text area has
// taken the focus still counts.
document.addEventListener('keydown', (event) => {
  if (event.key.length !== 1 || event.ctrlKey) return;
  event.preventDefault();
  notes.value += event.key;
  say('typed ' + notes.value);
});
if (%(guarded)s) {
  addEventListener('beforeunload', (event) => {
    if (notes.value) { event.preventDefault(); event.returnValue = ''; }
  });
}
document.addEventListener('keydown', (event) => {
  if (event.ctrlKey && event.key === 'o') {
    tavrin.window.open(JSON.stringify({url: 'public/second.html'}));
    say('opened');
  }
});
say('ready');
</script>"""


def page(prefix, guarded):
    return PAGE % {"prefix": prefix, "guarded": "true" if guarded else "false"}


class Window:
    """A window of the application whose page reports numbered results."""

    def __init__(self, desktop, window, prefix=""):
        self.desktop = desktop
        self.window = window
        self.prefix = prefix
        self.reports = 1

    def press(self, keys):
        self.desktop.key(self.window, keys)

    def next_report(self):
        self.reports += 1
        title = self.desktop.wait_for_title(self.window, rf"#{self.reports}$")
        return title[len(self.prefix):].rsplit(" #", 1)[0]

    def type(self, text):
        """Types `text` into the page, one key at a time, and answers what the page then holds."""
        for letter in text:
            self.press(letter)
            report = self.next_report()
        return report


def answer_question(desktop, keys):
    """Answers the leave-page question and waits until it has gone."""
    desktop.answer_dialog(QUESTION, keys)
    harness.wait_until(lambda: not desktop.windows_named("^" + QUESTION + "$"),
                       what="the question answered")


def exit_status(app):
    harness.wait_until(lambda: app.process.poll() is not None, what="the application ended")
    return app.process.returncode


class GuardedQuitTest(unittest.TestCase):
    def test_quit_answered_stay_keeps_the_page_and_leave_quits(self):
        public = harness.fixture({"index.html": page("", guarded=True)})
        with harness.Desktop(window_manager=True) as desktop, harness.App(desktop, public) as app:
            main = Window(desktop, desktop.wait_for_window(r"^ready #1$"))
            self.assertEqual(main.type("abc"), "typed abc")
            # Ctrl+Q, then the menu's Quit (F10 opens the application menu; Up wraps to its
            # last item, Quit): each time Stay, the default button.
            for quit_keys, kept in (("ctrl+q", "typed abcd"), ("F10 Up Return", "typed abcde")):
                with self.subTest(quit=quit_keys):
                    main.press(quit_keys)
                    answer_question(desktop, "Return")
                    self.assertIsNone(app.process.poll())
                    self.assertEqual(main.type(kept[-1]), kept)
            main.press("ctrl+q")
            answer_question(desktop, "alt+l")
            self.assertEqual(exit_status(app), 0)

    def test_further_window_close_and_a_quit_that_asks_it(self):
        public = harness.fixture({"index.html": page("", guarded=False),
                                  "second.html": page("second ", guarded=True)})
        with harness.Desktop(window_manager=True) as desktop, harness.App(desktop, public) as app:
            main = Window(desktop, desktop.wait_for_window(r"^ready #1$"))
            main.press("ctrl+o")
            self.assertEqual(main.next_report(), "opened")
            second = Window(desktop, desktop.wait_for_window(r"^second ready #1$"), "second ")
            self.assertEqual(second.type("xy"), "typed xy")

            # A quit from the main window asks the second page too; Stay keeps both.
            main.press("ctrl+q")
            answer_question(desktop, "Return")
            self.assertIsNone(app.process.poll())
            self.assertTrue(desktop.is_mapped(second.window))
            self.assertEqual(second.type("z"), "typed xyz")

            desktop.close(second.window)
            answer_question(desktop, "Escape")
            self.assertTrue(desktop.is_mapped(second.window))
            self.assertEqual(second.type("w"), "typed xyzw")

            desktop.close(second.window)
            answer_question(desktop, "alt+l")
            harness.wait_until(lambda: not desktop.is_mapped(second.window), what="the window closed")
            self.assertIsNone(app.process.poll())

            # The main page has no handler and the closed window is not asked again.
            main.press("ctrl+q")
            self.assertEqual(exit_status(app), 0)

    def test_page_without_handler_quits_at_once(self):
        public = harness.fixture({"index.html": page("", guarded=False)})
        with harness.Desktop(window_manager=True) as desktop, harness.App(desktop, public) as app:
            main = Window(desktop, desktop.wait_for_window(r"^ready #1$"))
            self.assertEqual(main.type("abc"), "typed abc")
            main.press("ctrl+q")
            self.assertEqual(exit_status(app), 0)
            self.assertFalse(desktop.windows_named("^" + QUESTION + "$"))


if __name__ == "__main__":
    harness.main()
