"""How the shell starts from a bundle whose information dictionary is broken or names folders
that would leave the user's data and configuration folders."""

import os
import plistlib
import subprocess
import unittest

import harness

PAGE = "<!doctype html><title>ready</title>"


class BundleInfoTest(unittest.TestCase):
    def setUp(self):
        self.desktop = harness.Desktop().__enter__()
        self.app = harness.App(self.desktop, harness.fixture({"index.html": PAGE}))
        self.info = os.path.join(self.app.bundle, "Contents", "Info.plist")

    def tearDown(self):
        self.app.__exit__(None, None, None)
        self.desktop.__exit__(None, None, None)

    def run_shell(self):
        executable = os.path.join(self.app.bundle, "Contents", "Linux", "tavrin")
        return subprocess.run([executable], env=self.app.env(), capture_output=True, text=True,
                              errors="replace", timeout=30)

    def rewrite_info(self, **keys):
        with open(self.info, "rb") as source:
            info = plistlib.load(source)
        info.update(keys)
        with open(self.info, "wb") as out:
            plistlib.dump(info, out)

    def files_below(self, folder):
        return sorted(os.path.relpath(os.path.join(top, name), folder)
                      for top, dirs, files in os.walk(folder) for name in dirs + files)

    def test_names_that_are_no_single_folder_name_refuse_the_launch(self):
        cases = [("CFBundleName", "../../x"), ("CFBundleIdentifier", "../../x"),
                 ("CFBundleName", ".."), ("CFBundleIdentifier", "a/b"), ("CFBundleName", "")]
        for key, value in cases:
            with self.subTest(key=key, value=value):
                keys = {"CFBundleName": "Probe", "CFBundleIdentifier": self.app.identifier}
                keys[key] = value
                self.rewrite_info(**keys)
                before = self.files_below(self.app.root)
                result = self.run_shell()
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"refusing to start: {key}", result.stderr)
                self.assertIn("it names a folder", result.stderr)
                self.assertEqual(self.files_below(self.app.root), before)

    def test_an_unreadable_property_list_is_named_in_the_log(self):
        for content in (b"", b"<?xml version='1.0'?><plist><dict><key>x</key>", b"\xff\xfe garbage"):
            with self.subTest(content=content):
                with open(self.info, "wb") as out:
                    out.write(content)
                result = self.run_shell()
                self.assertEqual(result.returncode, 1)
                self.assertIn("the property list", result.stderr)
                self.assertIn(os.path.join("Probe.app", "Contents", "Info.plist") + " could not be read",
                              result.stderr)
                self.assertNotIn("runs from inside an application bundle", result.stderr)


if __name__ == "__main__":
    harness.main()
