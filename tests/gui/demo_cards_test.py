"""The demo's cards hold their values: at the demo's own window size and at a narrow one, the
paths the bridge answers (the home and Documents folders, long in a test's home) stay inside
their card, wrapped where they must be. The demo's page is run with a script added that
measures every value against its card once the page has laid out."""

import json
import os
import shutil
import tempfile
import unittest

import harness

DEMO_PUBLIC = os.path.join(harness.SOURCE, "examples", "demo", "public")

MEASURER = """<script>
addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {
  const outside = [];
  for (const card of document.querySelectorAll('.card')) {
    const edge = card.getBoundingClientRect().right;
    for (const value of card.querySelectorAll('dd')) {
      const text = document.createRange();
      text.selectNodeContents(value);
      if (Math.max(value.getBoundingClientRect().right, text.getBoundingClientRect().right) > edge)
        outside.push(value.id);
    }
  }
  const documents = document.getElementById('documents').textContent;
  document.title = 'measured ' + JSON.stringify({ outside, documents, width: innerWidth });
})));
</script>
</body>"""


def demo_page(width, height):
    """A copy of the demo's page that measures its cards, in a window of this size."""
    public = tempfile.mkdtemp(prefix="tavrin-cards-")
    shutil.copytree(DEMO_PUBLIC, public, dirs_exist_ok=True)
    index = os.path.join(public, "index.html")
    with open(index) as page:
        html = page.read()
    with open(index, "w") as page:
        page.write(html.replace("</body>", MEASURER))
    settings = os.path.join(public, "project.json")
    with open(settings) as read:
        project = json.load(read)
    project["AppExInfo"]["size"] = [width, height]
    with open(settings, "w") as write:
        json.dump(project, write)
    return public


class DemoCardsTest(unittest.TestCase):
    def test_every_value_stays_inside_its_card(self):
        with harness.Desktop() as desktop:
            for width in (1000, 520):
                with self.subTest(width=width):
                    public = demo_page(width, 700)
                    self.addCleanup(shutil.rmtree, public, True)
                    with harness.App(desktop, public, name="Cards"):
                        title = desktop.title(desktop.wait_for_window("^measured "))
                    report = json.loads(title[len("measured "):])
                    self.assertEqual(report["width"], width)
                    self.assertTrue(report["documents"].endswith("/Documents"), report)
                    self.assertEqual(report["outside"], [], report)


if __name__ == "__main__":
    harness.main()
