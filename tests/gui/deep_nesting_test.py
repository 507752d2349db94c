"""Deeply nested JSON from a page, in the configuration file and in the information
dictionary: the application stays up and treats the text as unreadable."""

import os
import subprocess
import unittest

import harness

DEEP_CALLS = """<!doctype html><title>start</title>
<script>
const nested = '{"a":'.repeat(100000) + '1' + '}'.repeat(100000);
const keys = ['src', 'dest', 'filePath', 'appInfo', 'key', 'value', 'callback', 'title', 'action'];
const deep = '{' + keys.map(key => '"' + key + '":' + nested).join(',') + '}';
const answers = [];
function done(result) { answers.push(result.success); }
for (const object of [tavrin.window, tavrin.binaryFileWriter, tavrin.app])
  for (const name of ['copyFile', 'saveAppInfoToLocal', 'setInfoToUserDefaults', 'getFileInfo',
                      'setMenuProperty', 'writeTextToFile', 'base64ToFile', 'openURL'])
    if (typeof object[name] === 'function') { try { object[name](deep); } catch (e) {} }
tavrin.window.findFile('{"callback":"done","path":"/nonexistent-folder","name":"x"}');
setTimeout(() => { document.title = 'alive ' + tavrin.app.getAppName() + ' ' + answers.length; }, 200);
</script>"""


def deep_plist(depth):
    return ('<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleName</key>'
            + "<array>" * depth + "</array>" * depth + "</dict></plist>")


class DeepNestingTest(unittest.TestCase):
    def test_a_deep_argument_from_the_page_leaves_the_application_running(self):
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture({"index.html": DEEP_CALLS})) as app:
            window = desktop.wait_for_window("^alive Probe")
            self.assertIsNone(app.process.poll())

    def test_a_deep_configuration_file_is_unreadable_and_the_start_page_opens(self):
        nested = '{"a":' * 100000 + "{}" + "}" * 100000
        config = ('{"AppExInfo": {"size": %s, "menuHideList": %s, "enableHttpServer": %s}, "Tasks": %s}'
                  % (nested, nested, nested, nested))
        public = harness.fixture({"index.html": "<!doctype html><title>ready</title>",
                                  "project.json": config})
        with harness.Desktop() as desktop, harness.App(desktop, public) as app:
            desktop.wait_for_window("^ready$")
            self.assertIsNone(app.process.poll())

    def test_a_deep_information_dictionary_is_named_as_unreadable(self):
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": "<title>x</title>"}))
            with open(os.path.join(app.bundle, "Contents", "Info.plist"), "w") as out:
                out.write(deep_plist(100000))
            result = subprocess.run([os.path.join(app.bundle, "Contents", "Linux", "tavrin")],
                                    env=app.env(), capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 1, result.stderr[-2000:])
            self.assertIn("Info.plist could not be read", result.stderr)


if __name__ == "__main__":
    harness.main()
