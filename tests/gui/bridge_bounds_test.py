"""What a real page's loops of calls cost the application: a flood of callbacks the page cannot
read in time is bounded and its memory comes back, and a native object handed out again and
again costs nothing new. Memory is the application's own (its resident set), compared with the
work the page asked for."""

import os
import unittest

import harness

TEST_SHELL = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")

CALLBACK_NAME_LENGTH = 200000
FLOOD_CALLS = 6000

# One script turn of calls, each posting a callback whose name alone is 200 KB: the page reads
# none of them before the turn ends.
FLOOD = """<!doctype html><title>loading</title><script>
const name = 'f'.repeat(%d);
let called = 0;
window[name] = function () { called += 1; };
function flood() {
  const argument = JSON.stringify({callback: name});
  let accepted = 0, failed = 0, message = '';
  for (let i = 0; i < %d; ++i) {
    try { tavrin.test.callbackLater(argument); accepted += 1; }
    catch (error) { failed += 1; message = error.message; }
  }
  const drained = () => {
    if (called < accepted) return setTimeout(drained, 10);
    document.title = 'drained ' + accepted + ' failed ' + failed + ' | ' + message;
  };
  drained();
}
document.addEventListener('keydown', (event) => { if (event.key === 'f') flood(); });
document.title = 'ready';
</script>""" % (CALLBACK_NAME_LENGTH, FLOOD_CALLS)

FIRST_LOOP = 20000
SECOND_LOOP = 180000

HANDOUTS = """<!doctype html><title>loading</title><script>
let kept = 0;
function handOut(count) {
  for (let i = 0; i < count; ++i) if (tavrin.app.infoDictionary()) kept += 1;
  return kept;
}
document.addEventListener('keydown', (event) => {
  if (event.key === 'a') document.title = 'first ' + handOut(%d);
  if (event.key === 'b') document.title = 'second ' + handOut(%d);
});
document.title = 'ready';
</script>""" % (FIRST_LOOP, SECOND_LOOP)

# The window object's plug-in dictionary and current panel, read in loops whose results the page
# keeps, once a panel has been shown and cancelled.
WINDOW_FIRST_LOOP = 20000
WINDOW_SECOND_LOOP = 100000

WINDOW_HANDOUTS = """<!doctype html><title>loading</title><script>
const held = [];
function handOut(count) {
  const w = tavrin.window;
  for (let i = 0; i < count; ++i) held.push(w.pluginBundlePath2BundelTaskDic(), w.curSaveOpenPanel());
  return held.filter((each) => each).length;
}
function picked() { document.title = 'ready ' + (tavrin.window.curSaveOpenPanel() ? 'panel' : 'none'); }
document.addEventListener('keydown', (event) => {
  if (event.key === 'a') document.title = 'first ' + handOut(%d);
  if (event.key === 'b') document.title = 'second ' + handOut(%d);
});
setTimeout(() => tavrin.window.openFile(JSON.stringify({title: 'Pick', callback: 'picked'})), 50);
</script>""" % (WINDOW_FIRST_LOOP, WINDOW_SECOND_LOOP)


def memory(pid, field):
    """A field of /proc/PID/status in bytes (VmRSS: resident now, VmHWM: the most so far)."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no {field} for {pid}")


class BridgeBoundsTest(unittest.TestCase):
    def test_callbacks_a_page_cannot_read_in_time_are_bounded_and_their_memory_comes_back(self):
        with harness.Desktop() as desktop, \
                harness.App(desktop, harness.fixture({"index.html": FLOOD}), shell=TEST_SHELL) as app:
            window = desktop.wait_for_window("^ready$")
            pid = app.process.pid
            before = memory(pid, "VmRSS")
            desktop.key(window, "f")
            window = desktop.wait_for_window("^drained ", timeout=150)
            title = desktop.title(window)
            peak = memory(pid, "VmHWM")
            after = memory(pid, "VmRSS")
            accepted, failed = int(title.split()[1]), int(title.split()[3])
            self.assertGreater(failed, 0, title)
            self.assertIn("than it has read", title)
            self.assertEqual(accepted + failed, FLOOD_CALLS)
            # Every call that was taken had its callback run.
            self.assertGreater(accepted, 0)
            asked = FLOOD_CALLS * CALLBACK_NAME_LENGTH
            self.assertLess(peak - before, asked // 4,
                            f"{(peak - before) >> 20} MiB more at the peak for {asked >> 20} MiB asked")
            self.assertLess(after - before, asked // 16,
                            f"{(after - before) >> 20} MiB still held after the callbacks ran")
            self.assertIsNone(app.process.poll())

    def test_a_native_object_handed_out_again_costs_the_application_nothing_new(self):
        with harness.Desktop() as desktop, \
                harness.App(desktop, harness.fixture({"index.html": HANDOUTS}), shell=TEST_SHELL) as app:
            window = desktop.wait_for_window("^ready$")
            pid = app.process.pid
            desktop.key(window, "a")
            window = desktop.wait_for_window("^first ", timeout=60)
            self.assertEqual(desktop.title(window), f"first {FIRST_LOOP}")
            first = memory(pid, "VmRSS")
            desktop.key(window, "b")
            window = desktop.wait_for_window("^second ", timeout=150)
            self.assertEqual(desktop.title(window), f"second {FIRST_LOOP + SECOND_LOOP}")
            second = memory(pid, "VmRSS")
            # Nine times as many handouts again; a quarter of a kilobyte each would show.
            self.assertLess(second - first, SECOND_LOOP * 256,
                            f"{(second - first) >> 20} MiB more after {SECOND_LOOP} more handouts")

    def test_the_window_objects_accessors_hand_out_one_object_each(self):
        with harness.Desktop(window_manager=True) as desktop, \
                harness.App(desktop, harness.fixture({"index.html": WINDOW_HANDOUTS})) as app:
            desktop.answer_dialog("Pick", "Escape")
            window = desktop.wait_for_window("^ready ")
            self.assertEqual(desktop.title(window), "ready panel")
            pid = app.process.pid
            desktop.key(window, "a")
            window = desktop.wait_for_window("^first ", timeout=60)
            self.assertEqual(desktop.title(window), f"first {2 * WINDOW_FIRST_LOOP}")
            first = memory(pid, "VmRSS")
            desktop.key(window, "b")
            window = desktop.wait_for_window("^second ", timeout=150)
            handouts = 2 * WINDOW_SECOND_LOOP
            self.assertEqual(desktop.title(window), f"second {2 * WINDOW_FIRST_LOOP + handouts}")
            second = memory(pid, "VmRSS")
            # The page keeps all it was handed. An object and a handle of its own per handout
            # cost a few hundred bytes each; 64 bytes each would show.
            self.assertLess(second - first, handouts * 64,
                            f"{(second - first) >> 20} MiB more after {handouts} more handouts")


if __name__ == "__main__":
    harness.main()
