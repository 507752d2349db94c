"""Every example of the window object's reference page, and of every other page that
api_examples_test.py leaves out, runs as written and answers (see api_examples.py): the open and
save panels answered as a person would, the plug-in examples given the sample plug-in, the
further window its page. The examples that take the window off the screen or out of its size
run after the others, since a dialog needs the page's window on screen."""

import os
import unittest

import api_examples
import api_examples_test
import harness

PLUGINS = os.path.join(harness.BUILD, "plugins")
# execBuildInTask's example runs the class that execTask's example has loaded.
LAST = ("window.execBuildInTask", "window.toggleFullscreen", "window.maximize", "window.minimize",
        "window.restore")


class ApiExamplesWindowTest(unittest.TestCase):
    def test_every_example_runs_and_answers(self):
        pages = [page for page in api_examples.all_pages() if page not in api_examples_test.PAGES]
        self.assertIn("window", pages)
        self.assertTrue(os.path.isdir(os.path.join(PLUGINS, "SampleTask.bundle")), "the sample plug-in is built")
        api_examples.run_examples(self, pages, last=LAST,
                                  files={"about.html": "<!doctype html><title>About</title>"},
                                  extra_pack_args=["--plugins", PLUGINS])


if __name__ == "__main__":
    harness.main()
