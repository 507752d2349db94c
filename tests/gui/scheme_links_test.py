"""Links whose scheme the web view does not show (mailto:, tel:) from a real page, followed by
script and by the mouse: each reaches the desktop's handler of its scheme (a stand-in
registered in the application's own XDG folders that records its argument), and the page
stays where it is."""

import os
import unittest

import harness

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<style>body{margin:0} a{position:fixed;left:0;width:300px;height:80px;display:block;font-size:40px}</style>
<body>
<a id="mail" style="top:0" href="mailto:team@example.org?subject=Hello%20there">Mail us</a>
<a id="call" style="top:120px" href="tel:+4930123456">Call us</a>
<script>
let clicks = 0;
for (const link of document.querySelectorAll("a"))
  link.addEventListener("click", () => { document.title = "clicked " + ++clicks + " " + link.id; });
setTimeout(() => document.getElementById("mail").click(), 0);
</script></body>"""


def register_handler(app, record, schemes):
    """A desktop entry in the application's XDG data folder, the default handler of
    `schemes`, whose program appends its argument to `record`."""
    applications = os.path.join(app.home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    program = os.path.join(app.root, "handler.sh")
    with open(program, "w") as out:
        out.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    os.chmod(program, 0o755)
    mimes = [f"x-scheme-handler/{scheme}" for scheme in schemes]
    with open(os.path.join(applications, "tavrin-test-mail.desktop"), "w") as out:
        out.write("[Desktop Entry]\nType=Application\nName=Test mail\n"
                  f"Exec={program} %u\nMimeType={';'.join(mimes)};\nNoDisplay=true\n")
    with open(os.path.join(app.home, ".config", "mimeapps.list"), "w") as out:
        out.write("[Default Applications]\n" + "".join(f"{m}=tavrin-test-mail.desktop\n" for m in mimes))


class SchemeLinksTest(unittest.TestCase):
    def test_mailto_and_tel_links_reach_the_desktops_handler_and_the_page_stays(self):
        with harness.Desktop(window_manager=True) as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": PAGE}))
            record = os.path.join(app.root, "record.txt")
            register_handler(app, record, ["mailto", "tel"])
            recorded = lambda: harness.read_text(record).splitlines() if os.path.exists(record) else []
            with app:
                window = desktop.wait_for_window("^clicked 1 mail$")
                harness.wait_until(lambda: len(recorded()) == 1, what="the handler called for the script's click")
                self.assertEqual(recorded(), ["mailto:team@example.org?subject=Hello%20there"])
                app.wait_for_log("opened mailto:team@example.org?subject=Hello%20there with the desktop's handler")

                # The link is still there to be clicked: the page stayed.
                desktop.x(["xdotool", "mousemove", "--window", str(window), "40", "30", "click", "1"], check=True)
                desktop.wait_for_title(window, "^clicked 2 mail$")
                harness.wait_until(lambda: len(recorded()) == 2, what="the handler called for the mouse's click")
                desktop.x(["xdotool", "mousemove", "--window", str(window), "40", "150", "click", "1"], check=True)
                desktop.wait_for_title(window, "^clicked 3 call$")
                harness.wait_until(lambda: len(recorded()) == 3, what="the handler called for the tel: link")
                self.assertEqual(recorded()[1:], ["mailto:team@example.org?subject=Hello%20there", "tel:+4930123456"])
                # And after the tel: link too.
                desktop.x(["xdotool", "mousemove", "--window", str(window), "40", "30", "click", "1"], check=True)
                desktop.wait_for_title(window, "^clicked 4 mail$")
                harness.wait_until(lambda: len(recorded()) == 4, what="the handler called once more")
                self.assertFalse([line for line in app.log() if "can't be shown" in line.lower()])


if __name__ == "__main__":
    harness.main()
