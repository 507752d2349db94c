"""The open and save panels from a real page, answered on GTK's file chooser with xdotool, where
they could lose a user's file or a page's call: a file replaced in the save panel is in the
desktop's trash (the test's own XDG data folder) when the page hears of the path, and the open
panel refuses a typed name that names nothing, staying open until an item that exists is
chosen."""

import os
import unittest

import harness

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title><script>
function panel(method, args) {
  return new Promise((resolve) => {
    window.answer = resolve;
    args.callback = "answer";
    setTimeout(() => tavrin.window[method](JSON.stringify(args)), 0);
  });
}
async function run() {
  const saved = await panel("saveFile", {title: "Save Report", fileName: "report", types: ["txt"]});
  document.title = "saved " + saved.success + " " + saved.fileName;
  const opened = await panel("openFile", {title: "Open Letter"});
  document.title = "opened " + opened.success + " " + opened.filesCount + " " + opened.filesArray[0].fileName;
}
run().catch((e) => { document.title = "error " + e; });
</script>"""


def press_until(desktop, title, key, done, attempts=8):
    """Presses `key` in the window titled `title` until `done()` holds. GTK's chooser drops a
    Return that comes while it still reads the typed folder or shows its completions, so a
    key that changed nothing is pressed again; one that did is never repeated."""
    for _ in range(attempts):
        windows = desktop.windows_named("^" + title + "$")
        if windows:
            desktop.x(["xdotool", "windowactivate", "--sync", str(windows[0])])
            desktop.x(["xdotool", "key", "--clearmodifiers", key])
        if harness.wait_until_or_none(done, timeout=5):
            return
    raise AssertionError(f"{key} in {title!r} changed nothing")


class PanelSafetyTest(unittest.TestCase):
    def test_a_replaced_file_is_in_the_trash_and_only_existing_items_open(self):
        with harness.Desktop(window_manager=True) as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": PAGE}))
            documents = os.path.join(app.home, "documents")
            os.makedirs(documents)
            report = os.path.join(documents, "report.txt")
            letter = os.path.join(documents, "letter.txt")
            for path, text in ((report, "the user's report"), (letter, "a letter")):
                with open(path, "w") as out:
                    out.write(text)
            trashed = os.path.join(app.home, ".local", "share", "Trash", "files", "report.txt")
            # The save panel opens in the application's working folder: the report's name is
            # there as the page offers it, and nothing needs typing over it.
            self.addCleanup(os.chdir, os.getcwd())
            os.chdir(documents)
            type_text = lambda text: desktop.x(["xdotool", "type", "--delay", "20", text], check=True)
            with app:
                window = desktop.wait_for_window("^loading$")

                desktop.answer_dialog("Save Report", "Return")
                desktop.answer_dialog("Replace?", "Return")
                desktop.wait_for_title(window, "^saved ")
                self.assertEqual(desktop.title(window), "saved true report.txt")
                self.assertFalse(os.path.exists(report), "the page finds nothing at the chosen path")
                self.assertEqual(harness.read_text(trashed), "the user's report")
                app.wait_for_log(f"the replaced file {report} is in the trash")

                missing = os.path.join(documents, "nothing-here.txt")
                desktop.answer_dialog("Open Letter", "ctrl+l ctrl+a")
                type_text(missing)
                press_until(desktop, "Open Letter", "Return", lambda: desktop.windows_named("^Not Found$"))
                desktop.answer_dialog("Not Found", "Return")
                harness.wait_until(lambda: not desktop.windows_named("^Not Found$"), what="the message gone")
                app.wait_for_log(f"file panel: {missing} does not exist; the panel stays open")
                self.assertEqual(desktop.title(window), "saved true report.txt", "no answer yet")
                desktop.answer_dialog("Open Letter", "ctrl+l ctrl+a")
                type_text(letter)
                press_until(desktop, "Open Letter", "Return", lambda: desktop.title(window).startswith("opened "))
                self.assertEqual(desktop.title(window), "opened true 1 letter.txt")
                self.assertFalse([line for line in app.log() if "cannot be read" in line])


if __name__ == "__main__":
    harness.main()
