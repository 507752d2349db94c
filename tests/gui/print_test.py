"""window.print() from a real page: the desktop's print dialog opens over the window, and with
"Print to File" chosen and a file named in the test's folder (answered with xdotool) the page is
printed to a PDF file that holds the page's text. Cancelling prints nothing and gives the page
back its turn."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness

TEXT = "Quarterly totals 4711"
PAGE = f"""<!doctype html><meta charset="utf-8"><title>loading</title><h1>{TEXT}</h1>
<script>
let prints = 0;
document.addEventListener("keydown", (event) => {{
  if (event.key !== "p") return;
  window.print();
  document.title = "printed #" + (++prints);
}});
document.title = "ready";
</script>"""


def pdf_text(path):
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout


class PrintTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-print-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def print_page(self, desktop, answer):
        """Starts the application, has its page call print() and answers the print dialog
        with `answer(dialog)`; answers the application once the page has its turn again."""
        app = harness.App(desktop, harness.fixture({"index.html": PAGE}))
        # The printers of the machine's print server, where one runs, stay out of the list, and
        # GTK shows its own dialog even where the developer's desktop asks it to use portals.
        app.extra_env = {"CUPS_SERVER": os.path.join(self.folder, "no-print-server"), "GTK_USE_PORTAL": "0"}
        app.start()
        self.addCleanup(app.__exit__, None, None, None)
        window = desktop.wait_for_window("^ready$")
        desktop.key(window, "p")
        dialog = desktop.wait_for_window("^Print$")
        self.focus(desktop, dialog)
        answer(desktop, dialog)
        desktop.wait_for_title(window, r"^printed #1$")
        return app

    @staticmethod
    def focus(desktop, window):
        desktop.x(["xdotool", "windowactivate", "--sync", str(window)], check=True)
        harness.wait_until(lambda: desktop.x(["xdotool", "getactivewindow"]).strip() == str(window),
                           what=f"window {window} focused")

    def test_print_to_file_writes_the_page_as_pdf(self):
        output = os.path.join(self.folder, "printed page.pdf")

        def print_to_file(desktop, dialog):
            # Tab takes the focus to the printer list, whose first row, the only printer
            # here, is chosen; the next Tab reaches the button that names the output file.
            self.key(desktop, "Tab")
            self.key(desktop, "Tab", "space")
            chooser = desktop.wait_for_window("^Select a filename$")
            self.focus(desktop, chooser)
            self.key(desktop, "ctrl+a")
            desktop.x(["xdotool", "type", "--delay", "20", output], check=True)
            self.key(desktop, "Return")
            harness.wait_until(lambda: not desktop.windows_named("^Select a filename$"),
                               what="the file chooser closed")
            self.focus(desktop, dialog)
            self.key(desktop, "alt+p")

        with harness.Desktop(window_manager=True) as desktop:
            self.print_page(desktop, print_to_file)
            harness.wait_until(lambda: os.path.exists(output), what="the PDF file written")
            with open(output, "rb") as printed:
                self.assertEqual(printed.read(5), b"%PDF-")
            if not shutil.which("pdftotext"):
                self.skipTest("no pdftotext (poppler-utils) to read the printed text")
            # The file grows while the print operation writes it.
            harness.wait_until(lambda: TEXT in pdf_text(output), what="the page's text in the PDF")

    def test_cancel_prints_nothing_and_returns_to_the_page(self):
        with harness.Desktop(window_manager=True) as desktop:
            self.print_page(desktop, lambda desktop, dialog: self.key(desktop, "Escape"))
            self.assertFalse(desktop.windows_named("^Print$"))
            self.assertEqual(os.listdir(self.folder), [])

    @staticmethod
    def key(desktop, *keys):
        desktop.x(["xdotool", "key", "--clearmodifiers", *keys], check=True)


if __name__ == "__main__":
    harness.main()
