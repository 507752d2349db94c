"""Downloads from a real page (a data: and a blob: link with a download attribute) while files
of the same name exist in the home and Downloads folders, answered on GTK's save panel with
xdotool: a cancelled panel cancels the download and leaves every file as it was; a chosen name
is where the download goes; replacing a file takes the panel's confirmation and leaves the old
file in the desktop's trash."""

import os
import unittest

import harness
from panel_safety_test import press_until

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<style>body{margin:0} a{position:fixed;left:0;width:300px;height:80px;display:block;font-size:40px}</style>
<body>
<a id="data" style="top:0" download="index.html" href="data:text/html;charset=utf-8,%3Cp%3Efrom%20data%3C/p%3E">data</a>
<a id="blob" style="top:120px" download="index.html">blob</a>
<script>
document.getElementById("blob").href = URL.createObjectURL(new Blob(["<p>from blob</p>"], {type: "text/html"}));
document.title = "ready";
</script></body>"""

PANEL = "Save Download"


class DownloadsTest(unittest.TestCase):
    def test_downloads_go_only_where_the_user_chose_in_the_save_panel(self):
        with harness.Desktop(window_manager=True) as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": PAGE}))
            home_file = os.path.join(app.home, "index.html")
            downloads = os.path.join(app.home, "Downloads")
            download_file = os.path.join(downloads, "index.html")
            trashed = os.path.join(app.home, ".local", "share", "Trash", "files", "index.html")
            os.makedirs(downloads)
            with open(os.path.join(app.home, ".config", "user-dirs.dirs"), "w") as out:
                out.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
            for path, text in ((home_file, "unrelated home"), (download_file, "unrelated downloads")):
                with open(path, "w") as out:
                    out.write(text)
            click = lambda y: desktop.x(["xdotool", "mousemove", "--window", str(window), "40", str(y),
                                         "click", "1"], check=True)
            with app:
                window = desktop.wait_for_window("^ready$")

                # Cancelled: the download is cancelled and nothing is written anywhere.
                click(30)
                app.wait_for_log(f'file panel shown: title "{PANEL}", message "", prompt "", name "index.html"')
                desktop.answer_dialog(PANEL, "Escape")
                app.wait_for_log('download of "index.html" cancelled in the save panel')
                app.wait_for_log('download of "index.html" cancelled, nothing written')
                self.assertEqual(harness.read_text(home_file), "unrelated home")
                self.assertEqual(harness.read_text(download_file), "unrelated downloads")
                self.assertEqual(sorted(os.listdir(downloads)), ["index.html"])

                # A new name in the Downloads folder, where the panel opens.
                click(30)
                desktop.answer_dialog(PANEL, "ctrl+a")
                desktop.x(["xdotool", "type", "--delay", "20", "from-data.html"], check=True)
                chosen = os.path.join(downloads, "from-data.html")
                press_until(desktop, PANEL, "Return",
                            lambda: any(f"goes to {chosen}" in line for line in app.log()))
                app.wait_for_log(f'download of "index.html" saved to {chosen}')
                self.assertEqual(harness.read_text(chosen), "<p>from data</p>")

                # The suggested name over the existing file: declined once, then replaced.
                click(150)
                desktop.answer_dialog(PANEL, "Return")
                desktop.answer_dialog("Replace?", "Escape")
                harness.wait_until(lambda: not desktop.windows_named("^Replace\\?$"), what="the question gone")
                self.assertEqual(harness.read_text(download_file), "unrelated downloads")
                desktop.answer_dialog(PANEL, "Return")
                desktop.answer_dialog("Replace?", "Return")
                app.wait_for_log(f'download of "index.html" saved to {download_file}')
                self.assertEqual(harness.read_text(download_file), "<p>from blob</p>")
                self.assertEqual(harness.read_text(trashed), "unrelated downloads")
                self.assertEqual(harness.read_text(home_file), "unrelated home")
                self.assertEqual(sorted(os.listdir(downloads)), ["from-data.html", "index.html"])


if __name__ == "__main__":
    harness.main()
