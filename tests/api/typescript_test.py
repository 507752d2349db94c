"""The generated declarations under the TypeScript compiler in strict mode: sample author
scripts that use every exposed bridge object through the synchronous and the promise forms
compile; a misspelt argument key is rejected."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from api_paths import API, GENERATOR, HERE, TABLES, TSC, skip

SAMPLES = os.path.join(HERE, "samples")
OPTIONS = ["--noEmit", "--strict", "--target", "es2020", "--lib", "es2020,dom"]


def exposed():
    with open(os.path.join(API, "exposure.json")) as source:
        exposure = json.load(source)
    names = set()
    for entry in exposure["objects"]:
        names.add(entry["property"])
        names |= {f"{entry['property']}.{o['scriptName']}" for o in entry["operations"]}
    return names


def needs(sample):
    with open(sample) as source:
        first = source.readline()
    match = re.match(r"// needs: (.*)", first)
    return set(match.group(1).split()) if match else set()


def read(path):
    with open(path) as source:
        return source.read()


def full_exposure():
    """An exposure that exposes every entry of the tables, as the shell will once every
    operation they describe has landed."""
    objects = []
    for name in sorted(os.listdir(TABLES)):
        with open(os.path.join(TABLES, name)) as source:
            table = json.load(source)
        objects.append({"property": table["property"], "class": table["class"],
                        "operations": [{"selector": o["name"], "scriptName": o["name"]} for o in table["operations"]],
                        "fields": [{"name": f["name"], "settable": True} for f in table["fields"]]})
    root = {"class": "WebViewDelegate", "operations": [],
            "fields": [{"name": o["property"], "settable": False} for o in objects]}
    return {"root": root, "objects": objects}


def compile_files(*files, declarations=None):
    folder = tempfile.mkdtemp(prefix="tavrin-tsc-")
    try:
        if declarations is None:
            shutil.copy(os.path.join(API, "tavrin.d.ts"), folder)
        else:
            with open(os.path.join(folder, "tavrin.d.ts"), "w") as out:
                out.write(declarations)
        names = ["tavrin.d.ts"]
        for path in files:
            shutil.copy(path, folder)
            names.append(os.path.basename(path))
        return subprocess.run([TSC, *OPTIONS, *names], cwd=folder, capture_output=True, text=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class StrictTypeScript(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(TSC, os.X_OK):
            skip("the TypeScript compiler is not installed (scripts/install-node-deps)")

    def test_samples_of_every_exposed_object_compile(self):
        available = exposed()
        samples = sorted(os.path.join(SAMPLES, name) for name in os.listdir(SAMPLES))
        chosen = [s for s in samples if needs(s) <= available]
        left_out = sorted(os.path.basename(s) for s in samples if s not in chosen)
        if left_out:
            print("samples of operations this build does not expose yet:", ", ".join(left_out))
        used = " ".join(read(s) for s in chosen)
        objects = {name for name in available if "." not in name}
        for prop in objects:
            self.assertIn(f"tavrin.{prop}.", used, f"no sample uses tavrin.{prop} synchronously")
            self.assertIn(f"tavrin.async.{prop}.", used, f"no sample uses tavrin.async.{prop}")
        done = compile_files(*chosen)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_every_sample_compiles_against_the_whole_tables(self):
        # Entries of operations that have not landed yet are checked too, before they land.
        folder = tempfile.mkdtemp(prefix="tavrin-full-")
        try:
            exposure = os.path.join(folder, "exposure.json")
            with open(exposure, "w") as out:
                json.dump(full_exposure(), out)
            dts = os.path.join(folder, "tavrin.d.ts")
            subprocess.run([sys.executable, GENERATOR, "--tables", TABLES, "--exposure", exposure,
                            "--dts", dts, "--check"], check=True)
            samples = sorted(os.path.join(SAMPLES, name) for name in os.listdir(SAMPLES))
            done = compile_files(*samples, declarations=read(dts))
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_a_misspelt_key_is_rejected(self):
        wrong = os.path.join(HERE, "wrong_key.ts")
        done = compile_files(wrong)
        self.assertNotEqual(done.returncode, 0)
        self.assertRegex(done.stdout, r"wrong_key\.ts\(3,.*'destination'")
        # The same script with the right key compiles, so the failure was the key's.
        folder = tempfile.mkdtemp(prefix="tavrin-tsc-right-")
        try:
            right = os.path.join(folder, "right_key.ts")
            with open(wrong) as source, open(right, "w") as out:
                out.write(source.read().replace("destination:", "dest:"))
            done = compile_files(right)
            self.assertEqual(done.returncode, 0, done.stdout)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
