"""tavrin-pack for authors: --new starts an application that packs and runs, --link makes a
bundle whose public folder is the author's own so an edit shows after Reload (with the bridge
still installed), --api adds the declarations to a folder, and a public folder without
index.html packs with a warning."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness

PACK = os.path.join(harness.BUILD, "bin", "tavrin-pack")


def pack(*arguments):
    return subprocess.run([PACK, *arguments], capture_output=True, text=True)


class PackerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-packer-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_a_new_application_packs_and_runs(self):
        app_folder = os.path.join(self.folder, "notes")
        made = pack("--new", app_folder)
        self.assertEqual(made.returncode, 0, made.stderr)
        for relative in ("public/index.html", "public/app.js", "public/project.json", "public/tavrin.d.ts",
                         "public/tavrin-async.js", "icon.svg"):
            self.assertTrue(os.path.isfile(os.path.join(app_folder, relative)), relative)
        again = pack("--new", app_folder)
        self.assertNotEqual(again.returncode, 0, "a folder with files in it must not be overwritten")
        self.assertIn("not empty", again.stderr)
        with harness.Desktop() as desktop:
            app = harness.App(desktop, os.path.join(app_folder, "public"), name="Notes",
                              extra_pack_args=["--icon", os.path.join(app_folder, "icon.svg")])
            with app:
                desktop.wait_for_window("^My Application$")

    def test_a_linked_bundle_shows_an_edit_after_reload(self):
        public = harness.fixture({"index.html": "<title>first</title><script>"
                                  "document.title += ' ' + typeof tavrin.app.getAppName();</script>"})
        with harness.Desktop() as desktop:
            app = harness.App(desktop, public, extra_pack_args=["--link"])
            self.assertEqual(os.path.realpath(app.public), os.path.realpath(public))
            with app:
                window = desktop.wait_for_window("^first string$")
                with open(os.path.join(public, "index.html"), "w") as out:
                    out.write("<title>second</title><script>"
                              "document.title += ' ' + typeof tavrin.app.getAppName();</script>")
                desktop.key(window, "ctrl+r")
                desktop.wait_for_title(window, "^second string$")
            shutil.rmtree(app.root, ignore_errors=True)
            self.assertTrue(os.path.isfile(os.path.join(public, "index.html")),
                            "removing a linked bundle must leave the author's folder alone")

    def test_api_adds_the_declarations_to_a_public_folder(self):
        public = os.path.join(self.folder, "public")
        os.makedirs(public)
        added = pack("--api", "--public", public)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertEqual(sorted(os.listdir(public)), ["tavrin-async.js", "tavrin.d.ts"])

    def test_a_public_folder_without_index_html_packs_with_a_warning(self):
        public = harness.fixture({"start.html": "<title>start</title>"})
        packed = pack("--public", public, "--name", "NoIndex", "--no-strip", "--out",
                      os.path.join(self.folder, "NoIndex.app"))
        self.assertEqual(packed.returncode, 0, packed.stderr)
        self.assertIn("warning:", packed.stderr)
        self.assertIn("has no index.html", packed.stderr)
        with_index = pack("--public", harness.fixture({"index.html": "<title>i</title>"}), "--name", "Index",
                          "--no-strip", "--out", os.path.join(self.folder, "Index.app"))
        self.assertNotIn("warning:", with_index.stderr)

    def test_identifiers_that_are_not_reverse_dns_names_are_refused(self):
        cases = {"not an id": 2, "Notes": 2, "org.example.": 2, "org..Notes": 2, "org.example.3d": 2,
                 "org/example.Notes": 2, "org.example.Notes": 0, "org.example_2.my-notes": 0}
        public = harness.fixture({"index.html": "<title>i</title>"})
        for identifier, status in cases.items():
            with self.subTest(identifier=identifier):
                packed = pack("--public", public, "--name", "Notes", "--identifier", identifier, "--no-strip",
                              "--out", os.path.join(self.folder, "Notes.app"))
                self.assertEqual(packed.returncode, status, packed.stderr)
                if status:
                    self.assertIn("not a reverse-DNS name", packed.stderr)
                    self.assertEqual(os.listdir(self.folder), [], "a refused identifier makes nothing")
                else:
                    shutil.rmtree(os.path.join(self.folder, "Notes.app"))
                    shutil.rmtree(os.path.join(self.folder, "Notes.debug"), True)

    def test_a_description_the_archive_would_refuse_is_refused(self):
        public = harness.fixture({"index.html": "<title>i</title>"})
        for description, reason in (("Notes for the desktop", "starts with the package name notes"),
                                    ("two\nlines", "one line"), ("x" * 81, "longer than 80")):
            with self.subTest(description=description):
                packed = pack("--public", public, "--name", "Notes", "--description", description, "--no-strip",
                              "--deb", "--out", os.path.join(self.folder, "Notes.app"))
                self.assertEqual(packed.returncode, 1, packed.stderr)
                self.assertIn(reason, packed.stderr)
                self.assertFalse([name for name in os.listdir(self.folder) if name.endswith(".deb")])

    def test_deb_and_link_together_are_refused(self):
        refused = pack("--public", self.folder, "--name", "X", "--deb", "--link", "--out",
                       os.path.join(self.folder, "X.app"))
        self.assertEqual(refused.returncode, 2)
        self.assertIn("--link", refused.stderr)


if __name__ == "__main__":
    harness.main()
