"""What tavrin-pack makes of --document-type and --url-scheme: the declarations in the bundle's
Info.plist for the shell, a desktop entry that names the MIME types and takes the files and
links as URLs, and a Debian package that defines the type the system does not know, each
passing desktop-file-validate and lintian; malformed declarations are refused."""

import os
import plistlib
import shutil
import subprocess
import tempfile
import unittest

import harness
from deb_package_test import desktop_file_findings, lintian_findings, skip_without_packaging_tools

PACK = os.path.join(harness.BUILD, "bin", "tavrin-pack")
IDENTIFIER = "org.tavrin.test.Notes"
DECLARATIONS = ["--document-type", "text/plain:txt,text",
                "--document-type", "application/x-tavrin-notes:tnotes",
                "--url-scheme", "TavrinTest"]


def pack(folder, *arguments):
    public = harness.fixture({"index.html": "<title>notes</title>"})
    return subprocess.run([PACK, "--public", public, "--name", "Notes", "--identifier", IDENTIFIER,
                           "--description", "notebook for tests",
                           "--out", os.path.join(folder, "Notes.app"), *arguments],
                          capture_output=True, text=True)


class PackDeclarationsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_without_packaging_tools()
        cls.folder = tempfile.mkdtemp(prefix="tavrin-declarations-")
        packed = pack(cls.folder, *DECLARATIONS, "--deb")
        if packed.returncode != 0:
            raise AssertionError(packed.stderr)
        cls.bundle = os.path.join(cls.folder, "Notes.app")
        cls.deb = packed.stdout.split()[-1]
        cls.root = os.path.join(cls.folder, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_bundle_declares_the_types_and_schemes_to_the_shell(self):
        with open(os.path.join(self.bundle, "Contents", "Info.plist"), "rb") as source:
            info = plistlib.load(source)
        self.assertEqual(info["CFBundleDocumentTypes"], [
            {"CFBundleTypeMIMETypes": ["text/plain"], "CFBundleTypeExtensions": ["txt", "text"]},
            {"CFBundleTypeMIMETypes": ["application/x-tavrin-notes"], "CFBundleTypeExtensions": ["tnotes"]}])
        self.assertEqual(info["CFBundleURLTypes"], [{"CFBundleURLSchemes": ["tavrintest"]}])

    def test_the_desktop_entries_name_the_types_and_take_urls(self):
        for entry in (os.path.join(self.bundle, "Contents", "Resources", IDENTIFIER + ".desktop"),
                      os.path.join(self.root, "usr", "share", "applications", IDENTIFIER + ".desktop")):
            with self.subTest(entry=entry):
                self.assertEqual(desktop_file_findings(entry), (0, ""))
                text = harness.read_text(entry)
                self.assertIn("\nExec=notes %U\n", text)
                self.assertIn("\nMimeType=text/plain;application/x-tavrin-notes;x-scheme-handler/tavrintest;\n",
                              text)

    def test_the_package_defines_only_the_type_the_system_does_not_know(self):
        definitions = os.path.join(self.root, "usr", "share", "mime", "packages")
        self.assertEqual(os.listdir(definitions), [IDENTIFIER + ".xml"])
        text = harness.read_text(os.path.join(definitions, IDENTIFIER + ".xml"))
        self.assertIn('<mime-type type="application/x-tavrin-notes">', text)
        self.assertIn('<glob pattern="*.tnotes"/>', text)
        if os.path.exists("/usr/share/mime/text/plain.xml"):
            self.assertNotIn("text/plain", text)
        if shutil.which("xmllint"):
            subprocess.run(["xmllint", "--noout", os.path.join(definitions, IDENTIFIER + ".xml")], check=True)

    def test_lintian_finds_nothing_but_the_manual_page(self):
        self.assertEqual(lintian_findings(self.deb), [])

    def test_malformed_declarations_are_refused(self):
        cases = [
            ("--document-type", "text/plain"),            # no extensions
            ("--document-type", "text/plain:"),
            ("--document-type", "text/plain:txt,"),
            ("--document-type", "Text Plain:txt"),
            ("--document-type", "text/plain:.txt"),
            ("--document-type", "text/plain:t;xt"),
            ("--url-scheme", "2fa"),
            ("--url-scheme", "a b"),
            ("--url-scheme", "x-scheme:"),
        ]
        for option, value in cases:
            with self.subTest(option=option, value=value):
                folder = tempfile.mkdtemp(prefix="tavrin-declarations-refused-")
                self.addCleanup(shutil.rmtree, folder, True)
                refused = pack(folder, option, value)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertIn(f"{option} {value} is not", refused.stderr)
                self.assertFalse(os.path.exists(os.path.join(folder, "Notes.app")))


if __name__ == "__main__":
    harness.main()
