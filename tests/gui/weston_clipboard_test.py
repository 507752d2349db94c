"""The clipboard object on a Wayland display without a seat: Weston's headless backend has no
input devices, so there is no clipboard. A page's copy and paste must not bring the shell down;
they answer as an unavailable clipboard does (copy nothing, paste an empty text) and the shell
says once why."""

import unittest

import harness
import weston

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
const copied = tavrin.clipboard.copy('a text for nobody');
const pasted = tavrin.clipboard.paste();
tavrin.clipboard.copy('a second one');
console.log('clipboard ' + JSON.stringify({copied: typeof copied, pasted: pasted}));
</script>"""


class SeatlessClipboardTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())

    def test_copy_and_paste_without_a_seat_answer_as_an_unavailable_clipboard(self):
        with harness.Desktop() as desktop, weston.Weston(desktop, backend="headless") as compositor:
            with weston.WestonApp(compositor, harness.fixture({"index.html": PAGE})) as app:
                harness.wait_until(lambda: app.process.poll() is not None
                                   or any("clipboard {" in each for each in app.log()), 60,
                                   what="the page's answer or the end of the shell")
                self.assertIsNone(app.process.poll(), "the shell keeps running")
                answer = next(each for each in app.log() if "clipboard {" in each)
                self.assertTrue(answer.endswith('clipboard {"copied":"undefined","pasted":""}'), answer)
                told = [each for each in app.log() if "clipboard: this display has no seat" in each]
                self.assertEqual(len(told), 1, app.log())


if __name__ == "__main__":
    harness.main()
