"""The demo's tour of the bridge objects: one button per object of the root object, each
answered through the promise layer. A page made of the demo's own files clicks every button
and reports what each shows."""

import json
import os
import shutil
import tempfile
import unittest

import harness

DEMO_PUBLIC = os.path.join(harness.SOURCE, "examples", "demo", "public")

CLICKER = """<!doctype html><meta charset="utf-8"><title>loading</title>
<ul id="tour"></ul>
<script src="tavrin-async.js"></script>
<script src="bridge-tour.js"></script>
<script>
(async () => {
  const objects = Object.keys(tavrin).filter((key) => key !== 'requestedWindow' && typeof tavrin[key] === 'object');
  const shown = {};
  for (const button of document.querySelectorAll('#tour button')) {
    button.click();
    const output = button.nextElementSibling;
    for (let i = 0; i < 100 && (output.textContent === '…' || output.textContent === ''); i++) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    shown[button.id.slice('tour-'.length)] = { enabled: !button.disabled, text: output.textContent };
  }
  document.title = 'tour ' + JSON.stringify({ objects, shown });
})().catch((failure) => { document.title = 'failed ' + failure; });
</script>"""


class DemoTourTest(unittest.TestCase):
    def test_every_bridge_object_has_a_button_that_answers(self):
        public = tempfile.mkdtemp(prefix="tavrin-tour-")
        self.addCleanup(shutil.rmtree, public, True)
        shutil.copytree(DEMO_PUBLIC, public, dirs_exist_ok=True)
        with open(os.path.join(public, "index.html"), "w") as out:
            out.write(CLICKER)
        with harness.Desktop() as desktop:
            with harness.App(desktop, public, name="Tour", extra_pack_args=["--api", "--version", "3.1"]):
                window = desktop.wait_for_window("^(tour|failed) ")
                title = desktop.title(window)
        self.assertTrue(title.startswith("tour "), title)
        report = json.loads(title[len("tour "):])
        shown = report["shown"]
        for name in report["objects"]:
            with self.subTest(name):
                self.assertIn(name, shown, "the tour has no button for it")
                self.assertTrue(shown[name]["enabled"])
                self.assertNotIn("failed", shown[name]["text"])
                self.assertNotEqual(shown[name]["text"], "")
        self.assertEqual(shown["app"]["text"], "Tour 3.1")
        self.assertRegex(shown["window"]["text"], r"^index.html: \d+ bytes$")
        self.assertEqual(shown["dock"]["text"], "badge 1")
        self.assertRegex(shown["clipboard"]["text"], r"^copied at ")
        self.assertRegex(shown["binaryFileWriter"]["text"], r"^written ")
        self.assertEqual(shown["menuitems_settings"]["text"], "Cut is off")


if __name__ == "__main__":
    harness.main()
