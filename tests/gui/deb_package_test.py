"""The Debian package of an application, as a user installs it: built by tavrin-pack from the
demo and from a freshly started application, unpacked with dpkg-deb into a temporary root, its
desktop entry validated, its Depends computed from the shell's libraries, the unpacked shell run
to its page with the bundle's identifier as window class, and lintian finding no error and no
warning but the missing manual page."""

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


PACK = os.path.join(harness.BUILD, "bin", "tavrin-pack")


def tool_missing(*names):
    return [name for name in names if shutil.which(name) is None]


def skip_without_packaging_tools():
    missing = tool_missing("dpkg-deb", "dpkg-shlibdeps", "desktop-file-validate", "lintian", "objcopy")
    if missing:
        harness.skip("packaging tools missing: " + ", ".join(missing))


def lintian_findings(deb):
    """lintian's errors and warnings, but the manual page that a launcher has no use for."""
    checked = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True, text=True)
    lines = [line for line in (checked.stdout + checked.stderr).splitlines() if re.match(r"[EW]: ", line)]
    print("lintian:", *lines, sep="\n  ")
    return [line for line in lines if "no-manual-page" not in line]


def desktop_file_findings(entry):
    checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    return checked.returncode, (checked.stdout + checked.stderr).strip()




class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_without_packaging_tools()
        cls.folder = tempfile.mkdtemp(prefix="tavrin-deb-test-")
        cls.bundle = os.path.join(cls.folder, "Demo.app")
        packed = subprocess.run(
            [PACK, "--public", os.path.join(DEMO, "public"),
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
        self.assertEqual(desktop_file_findings(entry), (0, ""))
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

    def test_lintian_finds_nothing_but_the_manual_page(self):
        self.assertEqual(lintian_findings(self.deb), [])

    def test_the_promise_layer_ships_and_the_declarations_stay_with_the_author(self):
        public = os.path.join(self.root, "opt", PACKAGE, "Demo.app", "Contents", "Resources", "public")
        self.assertTrue(os.path.isfile(os.path.join(public, "tavrin-async.js")))
        self.assertFalse(os.path.exists(os.path.join(public, "tavrin.d.ts")))
        self.assertTrue(os.path.isfile(os.path.join(self.bundle, "Contents", "Resources", "public", "tavrin.d.ts")),
                        "the bundle the author runs keeps its declarations")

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


class StartedApplicationPackageTest(unittest.TestCase):
    """An application as --new starts it, packed with nothing but its name: developer mode on,
    its declarations in the public folder, no --icon, no --description, and a display name that
    is the package name."""

    @classmethod
    def setUpClass(cls):
        skip_without_packaging_tools()
        cls.folder = tempfile.mkdtemp(prefix="tavrin-deb-started-")
        started = os.path.join(cls.folder, "notes")
        subprocess.run([PACK, "--new", started], check=True, stdout=subprocess.DEVNULL)
        cls.bundle = os.path.join(cls.folder, "Notes.app")
        cls.packed = subprocess.run([PACK, "--public", os.path.join(started, "public"), "--name", "Notes",
                                     "--deb", "--out", cls.bundle], capture_output=True, text=True)
        if cls.packed.returncode != 0:
            raise AssertionError(cls.packed.stderr)
        cls.deb = cls.packed.stdout.split()[-1]
        cls.root = os.path.join(cls.folder, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_lintian_and_the_desktop_entry_find_nothing(self):
        self.assertEqual(lintian_findings(self.deb), [])
        entry = os.path.join(self.root, "usr", "share", "applications", "org.tavrin.Notes.desktop")
        self.assertEqual(desktop_file_findings(entry), (0, ""))

    def test_the_packer_warns_of_developer_mode_and_leaves_the_declarations_out(self):
        self.assertRegex(self.packed.stderr, r"warning: .*enableDeveloperDebug")
        self.assertIn("left out of the package, as a file for authors: tavrin.d.ts", self.packed.stderr)
        public = os.path.join(self.root, "opt", "notes", "Notes.app", "Contents", "Resources", "public")
        self.assertEqual(sorted(os.listdir(public)),
                         ["app.js", "index.html", "project.json", "style.css", "tavrin-async.js"])

    def test_an_icon_is_installed_and_the_svg_loader_is_a_dependency(self):
        icon = os.path.join(self.root, "usr", "share", "icons", "hicolor", "scalable", "apps", "org.tavrin.Notes.svg")
        self.assertTrue(os.path.isfile(icon), "a bundle packed without --icon installs the default icon")
        entry = harness.read_text(os.path.join(self.root, "usr", "share", "applications", "org.tavrin.Notes.desktop"))
        self.assertIn("Icon=org.tavrin.Notes\n", entry)
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True, text=True,
                                 check=True).stdout
        self.assertRegex(depends, r"(^|, )librsvg2-common(,|$|\s)")

    def test_the_bundles_desktop_entry_names_no_folder_of_this_machine(self):
        entry = harness.read_text(os.path.join(self.bundle, "Contents", "Resources", "org.tavrin.Notes.desktop"))
        self.assertIn("Exec=notes\n", entry)
        self.assertNotIn(self.folder, entry)
        self.assertNotIn("=/", entry)


if __name__ == "__main__":
    harness.main()
