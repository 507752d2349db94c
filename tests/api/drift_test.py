"""The declaration file against the shell's exposure tables: every exposed name has a
declaration entry, a name added to a table without one fails the check, and entries whose
operation is not exposed stay out of the declarations."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

from api_paths import API, GENERATOR, TABLES, BUILD


def run_generator(exposure, *extra):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "exposure.json")
        with open(path, "w") as out:
            json.dump(exposure, out)
        dts = os.path.join(folder, "tavrin.d.ts")
        done = subprocess.run([sys.executable, GENERATOR, "--tables", TABLES, "--exposure", path,
                               "--dts", dts, "--check", *extra], capture_output=True, text=True)
        with open(dts) as source:
            return done, source.read()


class DeclarationsFollowTheExposureTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Dumped afresh from the bridge classes this build links, not read from a stale file.
        dump = subprocess.run([os.path.join(BUILD, "bin", "tavrin-exposure-dump")],
                              capture_output=True, text=True, check=True)
        cls.exposure = json.loads(dump.stdout)

    def object_entry(self, exposure, prop):
        return next(o for o in exposure["objects"] if o["property"] == prop)

    def test_every_exposed_name_is_declared(self):
        done, dts = run_generator(self.exposure)
        self.assertEqual(done.returncode, 0, done.stderr)
        for entry in self.exposure["objects"]:
            for operation in entry["operations"]:
                name = operation["scriptName"]
                if name in {f["name"] for f in entry["fields"]}:
                    continue
                self.assertIn(f" {name}(", dts, f"{entry['property']}.{name} has no declaration")

    def test_the_installed_declarations_match_the_tables(self):
        _, dts = run_generator(self.exposure)
        with open(os.path.join(API, "tavrin.d.ts")) as built:
            self.assertEqual(built.read(), dts)

    def test_an_exposed_name_without_an_entry_fails(self):
        cases = [("window", {"selector": "frobnicate:", "scriptName": "frobnicate_"}, "window.frobnicate_"),
                 ("app", {"selector": "quietly", "scriptName": "quietly"}, "app.quietly")]
        for prop, operation, reported in cases:
            with self.subTest(reported):
                exposure = copy.deepcopy(self.exposure)
                self.object_entry(exposure, prop)["operations"].append(operation)
                done, _ = run_generator(exposure)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(reported, done.stderr)

    def test_a_new_bridge_object_without_a_table_fails(self):
        exposure = copy.deepcopy(self.exposure)
        exposure["objects"].append({"property": "teleport", "class": "Teleport", "operations": [], "fields": []})
        done, _ = run_generator(exposure)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("teleport", done.stderr)

    def test_entries_not_exposed_are_left_out(self):
        exposure = copy.deepcopy(self.exposure)
        window = self.object_entry(exposure, "window")
        window["operations"] = [o for o in window["operations"] if o["scriptName"] != "copyFile"]
        done, dts = run_generator(exposure)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(" copyFile(", dts)
        self.assertIn(" copyDir(", dts)


if __name__ == "__main__":
    unittest.main(verbosity=2)
