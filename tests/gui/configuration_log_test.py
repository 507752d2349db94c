"""What the terminal says about a configuration with mistakes, as an author running the
application sees it: a misspelt key is named once with the key it resembles, and a size pair
that is too short names the setting that was not used and those skipped after it, while the
window opens all the same."""

import json
import unittest

import harness

CONFIGURATION = {
    "enableDeveloperDebg": True,
    "AppExInfo": {"minSize": [480], "size": [700, 500], "menuTitleList": [{"tag": 101, "title": "About"}]},
}


class ConfigurationLogTest(unittest.TestCase):
    def test_mistakes_are_named_on_the_terminal(self):
        public = harness.fixture({"index.html": "<title>configured</title>",
                                  "project.json": json.dumps(CONFIGURATION)})
        with harness.Desktop() as desktop:
            with harness.App(desktop, public) as app:
                desktop.wait_for_window("^configured$")
                app.wait_for_log("AppExInfo.minSize is not used")
                misspelt = [line for line in app.log() if "enableDeveloperDebg" in line]
                self.assertEqual(misspelt, ["The configuration project.json: enableDeveloperDebg is not a key the "
                                            "shell reads (did you mean enableDeveloperDebug?)"])
                skipped = [line for line in app.log() if "AppExInfo.minSize" in line]
                self.assertEqual(len(skipped), 1, app.log())
                self.assertIn("(minSize holds fewer than two elements: [480]); the launch goes on, skipped after "
                              "it: size and menuTitleList", skipped[0])
                self.assertFalse([line for line in app.log() if "A launch step failed" in line], app.log())


if __name__ == "__main__":
    harness.main()
