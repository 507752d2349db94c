"""The reference pages in docs/api are what the generator makes from the tables, so an entry
changed in the tables without `make docs` fails here."""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

from api_paths import GENERATOR, SOURCE, TABLES


class ReferencePagesFollowTheTables(unittest.TestCase):
    def test_the_committed_pages_are_the_generated_ones(self):
        committed = os.path.join(SOURCE, "docs", "api")
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, GENERATOR, "--tables", TABLES, "--docs", folder], check=True)
            comparison = filecmp.dircmp(folder, committed)
            stale = comparison.diff_files + comparison.left_only + comparison.right_only
            self.assertEqual(stale, [], "docs/api differs from the tables; run `make docs`")
            for name in comparison.common_files:
                self.assertTrue(filecmp.cmp(os.path.join(folder, name), os.path.join(committed, name), shallow=False))


if __name__ == "__main__":
    unittest.main(verbosity=2)
