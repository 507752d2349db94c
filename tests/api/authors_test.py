"""What authors meet first: the promise layer refuses a call that would never be answered
before making it, the declarations require the keys an operation cannot do without, the
scaffold passes its own strict check, and the reference lists only what a page can reach."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from api_paths import API, BUILD, HERE, SOURCE, TSC, skip

STRICT = ["--noEmit", "--strict", "--target", "es2020", "--lib", "es2020,dom"]


def node():
    return shutil.which("node")


class PromiseLayerChecksTheArgument(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not node():
            skip("no node to run the promise layer in")
        done = subprocess.run([node(), os.path.join(HERE, "promise_checks.js"), os.path.join(API, "tavrin-async.js")],
                              capture_output=True, text=True, check=True, timeout=60)
        cls.report = json.loads(done.stdout)

    def test_calls_that_would_stay_unanswered_reject_at_once_without_a_call(self):
        cases = {
            "misspeltSource": 'copyFile: the key "src" is required',
            "noArgument": 'copyFile: the key "src" is required',
            "sourceNotAText": 'copyFile: the key "src" must be string, not number',
            "notJson": "copyFile: the argument text is not JSON",
            "readWithoutPath": 'getTextFromFile: the key "filePath" is required',
        }
        for name, message in cases.items():
            with self.subTest(name):
                case = self.report[name]
                self.assertEqual(case["calls"], [])
                self.assertIsInstance(case["outcome"], dict, "the promise did not settle at once")
                self.assertEqual(case["outcome"].get("rejected"), "TypeError")
                self.assertIn(message, case["outcome"]["message"])

    def test_complete_arguments_are_passed_on(self):
        self.assertEqual(self.report["complete"], {"outcome": {"resolved": {"success": True}}, "calls": ["window.copyFile"]})
        self.assertEqual(self.report["completeText"]["calls"], ["window.copyFile"])
        self.assertEqual(self.report["read"], {"outcome": {"resolved": "read"}, "calls": ["binaryFileWriter.getTextFromFile"]})


def compile_script(text, name="script.ts"):
    folder = tempfile.mkdtemp(prefix="tavrin-tsc-")
    try:
        shutil.copy(os.path.join(API, "tavrin.d.ts"), folder)
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)
        return subprocess.run([TSC, *STRICT, "tavrin.d.ts", name], cwd=folder, capture_output=True, text=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class StrictChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(TSC, os.X_OK):
            skip("the TypeScript compiler is not installed (scripts/install-node-deps)")

    def test_keys_an_operation_cannot_do_without_are_required(self):
        cases = [
            ("tavrin.async.window.copyFile({})", r"not assignable.*WindowCopyFileArgument"),
            ("tavrin.async.window.copyFile({ src: '/tmp/a' })", r"'dest'"),
            ("tavrin.async.window.removeFile({})", r"not assignable.*WindowRemoveFileArgument"),
            ("tavrin.async.binaryFileWriter.writeTextToFile({ text: 'x' })", r"'filePath'"),
            ("tavrin.async.window.capture()", r"Expected 1 argument"),
        ]
        for call, reported in cases:
            with self.subTest(call):
                done = compile_script(f"async function f() {{ await {call}; }}\n")
                self.assertNotEqual(done.returncode, 0, call)
                self.assertRegex(done.stdout, reported)
        done = compile_script("async function f() {\n"
                              "  await tavrin.async.window.copyFile({ src: '/tmp/a', dest: '/tmp/b' });\n"
                              "  await tavrin.async.window.openFile({});\n"
                              "  await tavrin.async.binaryFileWriter.writeTextToFile({ filePath: '/tmp/a' });\n}\n")
        self.assertEqual(done.returncode, 0, done.stdout)

    def test_the_scaffold_passes_its_own_check(self):
        folder = tempfile.mkdtemp(prefix="tavrin-scaffold-")
        try:
            app = os.path.join(folder, "my-app")
            subprocess.run([os.path.join(BUILD, "bin", "tavrin-pack"), "--new", app], check=True,
                           stdout=subprocess.DEVNULL)
            self.assertTrue(os.path.exists(os.path.join(app, "tsconfig.json")))
            with open(os.path.join(app, "public", "app.js")) as source:
                self.assertTrue(source.read().startswith("// @ts-check"))
            done = subprocess.run([TSC, "-p", app], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)
            # The check is real: a mistake in the script fails it.
            with open(os.path.join(app, "public", "app.js"), "a") as out:
                out.write("tavrin.async.window.copyFile({});\n")
            done = subprocess.run([TSC, "-p", app], capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


REACHABLE_TAGS = {1, 2, 3, 4, 5, 101, 102, 103, 201, 202}


class TheReferenceShowsWhatAPageCanDo(unittest.TestCase):
    def pages(self):
        folder = os.path.join(SOURCE, "docs", "api")
        return {name: open(os.path.join(folder, name)).read() for name in os.listdir(folder)}

    def exposure(self):
        with open(os.path.join(API, "exposure.json")) as source:
            return {o["property"]: {op["scriptName"] for op in o["operations"]} for o in json.load(source)["objects"]}

    def test_every_documented_operation_is_reachable(self):
        exposed = self.exposure()
        for name, text in self.pages().items():
            for prop, operation in re.findall(r"^#+ `([A-Za-z_]+)\.([A-Za-z0-9_$]+)\(", text, re.M):
                with self.subTest(f"{prop}.{operation}"):
                    self.assertIn(operation, exposed[prop])

    def test_internal_operations_stand_apart(self):
        window = self.pages()["window.md"]
        internal = window.index("## Internal operations")
        for name in ("$_$_copyFileOrDir_withProcessType_", "setWindowController_"):
            self.assertGreater(window.index(f"`window.{name}("), internal)
        self.assertLess(window.index("`window.copyFile("), internal)

    def test_menu_examples_use_tags_that_the_search_reaches(self):
        texts = list(self.pages().values())
        for path in ("README.md", "docs/guide.md", "examples/demo/public/app.js", "examples/demo/public/project.json"):
            with open(os.path.join(SOURCE, path)) as source:
                texts.append(source.read())
        used = set()
        for text in texts:
            used |= {int(tag) for tag in re.findall(r"menuTag: (\d+)", text)}
            used |= {int(tag) for tag in re.findall(r'"tag": (\d+)', text)}
        self.assertTrue(used)
        self.assertLessEqual(used, REACHABLE_TAGS)


if __name__ == "__main__":
    unittest.main(verbosity=2)
