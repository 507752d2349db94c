"""Every example of the reference pages of the application, path, file writer and small objects
runs as written and answers (see api_examples.py); app.hide and app.unhide run after the others,
since a dialog needs the page's window on screen, and app.terminate, run last, ends the
application."""

import unittest

import api_examples
import harness

PAGES = ["app", "binaryFileWriter", "clipboard", "dock", "growl", "menuitems_settings", "notice", "path",
         "sound"]


class ApiExamplesTest(unittest.TestCase):
    def test_every_example_runs_and_answers(self):
        api_examples.run_examples(self, PAGES, last=("app.hide", "app.unhide"), ending="app.terminate")


if __name__ == "__main__":
    harness.main()
