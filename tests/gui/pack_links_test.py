"""tavrin-pack and symbolic links in a public folder: links that stay inside it are followed,
links that lead out of it are skipped with a warning unless the author asks for them."""

import os
import subprocess
import tempfile
import unittest

import harness


class PackLinksTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tavrin-pack-links-")
        self.public = os.path.join(self.root, "public")
        os.makedirs(os.path.join(self.public, "inner"))
        os.makedirs(os.path.join(self.root, "private"))
        self.write(os.path.join(self.public, "index.html"), "<title>x</title>")
        self.write(os.path.join(self.public, "inner", "page.html"), "inner")
        self.write(os.path.join(self.root, "private", "secret.txt"), "secret")
        os.symlink(os.path.join(self.root, "private", "secret.txt"), os.path.join(self.public, "secret.txt"))
        os.symlink(os.path.join(self.root, "private"), os.path.join(self.public, "private-folder"))
        os.symlink("inner/page.html", os.path.join(self.public, "alias.html"))
        os.symlink("../../private/secret.txt", os.path.join(self.public, "inner", "up.txt"))
        os.symlink("nowhere.txt", os.path.join(self.public, "dangling.txt"))
        os.symlink("inner", os.path.join(self.public, "inner-alias"))
        os.symlink("..", os.path.join(self.public, "inner", "loop"))

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.root])

    @staticmethod
    def write(path, text):
        with open(path, "w") as out:
            out.write(text)

    def pack(self, *extra):
        out = os.path.join(self.root, "Probe.app")
        result = subprocess.run([os.path.join(harness.BUILD, "bin", "tavrin-pack"), "--public", self.public,
                                 "--name", "Probe", "--identifier", "org.tavrin.test.Probe",
                                 "--no-strip", "--out", out, *extra], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return os.path.join(out, "Contents", "Resources", "public"), result.stderr

    def test_links_leading_out_are_skipped_with_a_warning(self):
        public, warnings = self.pack()
        with open(os.path.join(public, "alias.html")) as source:
            self.assertEqual(source.read(), "inner")
        for name in ("secret.txt", "private-folder", "inner/up.txt"):
            with self.subTest(name=name):
                self.assertFalse(os.path.lexists(os.path.join(public, name)))
                self.assertIn(f"skipped {name}, a link that leads out of the public folder", warnings)
        self.assertIn("skipped dangling.txt, a link that leads nowhere", warnings)
        with open(os.path.join(public, "inner-alias", "page.html")) as source:
            self.assertEqual(source.read(), "inner")
        self.assertIn("skipped inner/loop, a link that leads back to a folder above it", warnings)
        self.assertNotIn("alias.html", warnings)

    def test_the_author_can_ask_for_them(self):
        public, warnings = self.pack("--follow-outside-links")
        with open(os.path.join(public, "secret.txt")) as source:
            self.assertEqual(source.read(), "secret")
        self.assertTrue(os.path.isfile(os.path.join(public, "private-folder", "secret.txt")))
        self.assertNotIn("leads out", warnings)


if __name__ == "__main__":
    harness.main()
