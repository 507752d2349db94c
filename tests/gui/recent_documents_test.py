"""The access authorization panel of the recent-documents step: a page offers items that must be
writable from a folder its user cannot write; the panel shows its texts and starts at the item;
confirming adds the item to the desktop's recent list, Escape adds nothing, and without the
flag no panel shows. Under root the application runs as an unprivileged user (setpriv)."""

import os
import shutil
import tempfile
import time
import unittest

import harness
from panels_test import Chooser

NOBODY = 65534

PAGE = """<meta charset="utf-8"><title>loading</title><script>
const LOCKED = %s;
function offer(path, mustWritable) {
  tavrin.window.addRecentDocument(JSON.stringify({url: path, mustWritable: mustWritable}));
}
window.onload = () => setTimeout(() => {
  offer(LOCKED + "/kept.txt", true);
  offer(LOCKED + "/sub", true);
  offer(LOCKED + "/refused.txt", true);
  offer(LOCKED + "/plain.txt", false);
  offer(LOCKED + "/kept.txt", true);
  document.title = "done";
}, 100);
</script>"""


class AuthorizationTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="tavrin-recent-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.locked = os.path.join(self.root, "locked")
        os.makedirs(os.path.join(self.locked, "sub"))
        for name in ("kept.txt", "refused.txt", "plain.txt"):
            with open(os.path.join(self.locked, name), "w") as out:
                out.write("x")
        os.chmod(self.root, 0o755)
        os.chmod(self.locked, 0o555)
        self.addCleanup(os.chmod, self.locked, 0o755)

    def test_items_in_a_folder_the_user_cannot_write_need_the_users_confirmation(self):
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": PAGE % repr(self.locked)}))
            if os.geteuid() == 0:
                app.run_as(NOBODY, NOBODY)
            recent = os.path.join(app.home, ".local/share/recently-used.xbel")
            with app:
                main = desktop.wait_for_window("loading")
                chooser = Chooser(desktop)
                texts = ('title "Authorize Confirm?", message "Authorize Access (Only Read and Write)", '
                         'prompt "Authorize"')

                panel = chooser.wait("Authorize Confirm\\?")
                app.wait_for_log(texts)
                # The panel starts at the item, so confirming takes it.
                self.click_authorize(chooser, panel)

                panel = chooser.wait("Authorize Confirm\\?")
                harness.wait_until(lambda: len([l for l in app.log() if texts in l]) == 2, what="the second panel")
                self.click_authorize(chooser, panel)

                chooser.wait("Authorize Confirm\\?")
                harness.wait_until(lambda: len([l for l in app.log() if texts in l]) == 3, what="the third panel")
                chooser.keys("Escape")

                self.assertEqual(desktop.wait_for_title(main, "^(done|error)"), "done")
                # Neither the item without the flag nor the one already listed asked again.
                self.assertEqual(len([l for l in app.log() if texts in l]), 3)
                harness.wait_until(lambda: os.path.exists(recent) and "plain.txt" in harness.read_text(recent),
                                   what="the recent list")
                listed = harness.read_text(recent)
                self.assertIn(f'href="file://{self.locked}/kept.txt"', listed)
                self.assertIn(f'href="file://{self.locked}/sub/"', listed)
                self.assertNotIn("refused.txt", listed)

    @staticmethod
    def click_authorize(chooser, panel):
        """The confirm button is the panel's bottom-right one."""
        _, _, width, _ = chooser.desktop.client_geometry(panel)
        chooser.click(panel, width - 40, 24)


if __name__ == "__main__":
    harness.main()
