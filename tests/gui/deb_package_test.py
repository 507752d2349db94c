"""The Debian package of an application, as a user installs it: built by tavrin-pack from the
demo, unpacked with dpkg-deb into a temporary root, its desktop entry validated, its Depends
computed from the shell's libraries, the unpacked shell run to its page with the bundle's
identifier as window class, and lintian finding no error."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

DEMO = os.path.join(harness.SOURCE, "examples", "demo")
PACKAGE = "demo"
IDENTIFIER = "org.tavrin.test.Demo"


def tool_missing(*names):
    return [name for name in names if shutil.which(name) is None]


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = tool_missing("dpkg-deb", "dpkg-shlibdeps", "desktop-file-validate", "lintian", "objcopy")
        if missing:
            harness.skip("packaging tools missing: " + ", ".join(missing))
        cls.folder = tempfile.mkdtemp(prefix="tavrin-deb-test-")
        cls.bundle = os.path.join(cls.folder, "Demo.app")
        packed = subprocess.run(
            [os.path.join(harness.BUILD, "bin", "tavrin-pack"), "--public", os.path.join(DEMO, "public"),
             "--name", "Demo", "--display-name", "Tavrin Demo", "--identifier", IDENTIFIER,
             "--version", "0.1.0", "--copyright", "Copyright 2026 the Tavrin developers",
             "--icon", os.path.join(DEMO, "icon.svg"), "--api", "--deb", "--out", cls.bundle],
            capture_output=True, text=True, check=True)
        cls.deb = packed.stdout.split()[-1]
        cls.root = os.path.join(cls.folder, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_the_desktop_entry_is_valid_and_names_the_launcher_icon_and_window_class(self):
        entry = os.path.join(self.root, "usr", "share", "applications", IDENTIFIER + ".desktop")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout.strip(), "", "desktop-file-validate reported something")
        text = harness.read_text(entry)
        for line in ("Name=Tavrin Demo", f"Exec={PACKAGE}", f"Icon={IDENTIFIER}", f"StartupWMClass={IDENTIFIER}"):
            self.assertIn(line + "\n", text)
        icon = os.path.join(self.root, "usr", "share", "icons", "hicolor", "scalable", "apps", IDENTIFIER + ".svg")
        self.assertTrue(os.path.isfile(icon))
        launcher = os.path.join(self.root, "usr", "bin", PACKAGE)
        self.assertEqual(os.readlink(launcher), f"/opt/{PACKAGE}/Demo.app/Contents/Linux/tavrin")

    def test_depends_comes_from_the_shells_libraries(self):
        depends = self.field("Depends")
        self.assertRegex(depends, r"(^|, )libwebkit2gtk-4\.1-0( \(|,|$)")
        self.assertRegex(depends, r"(^|, )libgtk-3-0( \(|,|$)")
        self.assertEqual(self.field("Package"), PACKAGE)

    def test_binaries_are_stripped_with_their_debug_information_apart(self):
        shell = os.path.join(self.root, "opt", PACKAGE, "Demo.app", "Contents", "Linux", "tavrin")
        sections = subprocess.run(["readelf", "-S", "-W", shell], capture_output=True, text=True).stdout
        self.assertNotIn(".debug_info", sections)
        self.assertIn(".gnu_debuglink", sections)
        build_id = re.search(r"Build ID: (\w+)", subprocess.run(["readelf", "-n", shell], capture_output=True,
                                                                 text=True).stdout).group(1)
        debug = os.path.join(self.folder, "Demo.debug", ".build-id", build_id[:2], build_id[2:] + ".debug")
        self.assertIn(".debug_info", subprocess.run(["readelf", "-S", "-W", debug], capture_output=True,
                                                    text=True).stdout)
        self.assertFalse(any("debug" in name for name in os.listdir(os.path.join(self.root, "opt", PACKAGE))))

    def test_lintian_finds_no_error(self):
        checked = subprocess.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True, text=True)
        lines = [line for line in (checked.stdout + checked.stderr).splitlines() if re.match(r"[EW]: ", line)]
        print("lintian:", *lines, sep="\n  ")
        self.assertEqual([line for line in lines if line.startswith("E: ")], [])

    def test_the_unpacked_shell_runs_to_its_page_as_its_own_window_class(self):
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": "<title>placeholder</title>"}), name="Demo")
            app.bundle = os.path.join(self.root, "opt", PACKAGE, "Demo.app")
            app.identifier = IDENTIFIER
            with app:
                window = desktop.wait_for_window("^Tavrin Demo$")
                wm_class = desktop.x(["xprop", "-id", str(window), "WM_CLASS"])
                self.assertIn(f'"{IDENTIFIER}", "{IDENTIFIER}"', wm_class)
                # The first two numbers of the property are the largest icon's width and height.
                icon = desktop.x(["xprop", "-id", str(window), "-len", "16", "-f", "_NET_WM_ICON", "32c",
                                  "_NET_WM_ICON"])
                self.assertRegex(icon, r"= 256, 256", "the window does not show the bundle's icon")


if __name__ == "__main__":
    harness.main()
