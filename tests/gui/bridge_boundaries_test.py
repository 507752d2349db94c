"""What a real page cannot do through the bridge: a sandboxed frame of an own page gets no
root object, and a call too large for the bridge fails alone, leaving the bridge working."""

import unittest

import harness

SANDBOXED = {
    "index.html": """<!doctype html><title>start</title>
<script>
const seen = {};
addEventListener('message', event => {
  seen[event.data.name] = event.data.root;
  if (Object.keys(seen).length === 2)
    document.title = 'frames sandboxed=' + seen.sandboxed + ' plain=' + seen.plain;
});
</script>
<iframe sandbox="allow-scripts" src="frame.html#sandboxed"></iframe>
<iframe src="frame.html#plain"></iframe>""",
    "frame.html": """<!doctype html><script>
parent.postMessage({name: location.hash.slice(1), root: typeof tavrin + '/' + typeof quillojs},
                   '*');
</script>""",
}

# Two texts whose lengths together pass the bridge's frame limit of 512 MiB.
TOO_LARGE = {
    "index.html": """<!doctype html><title>start</title>
<script>
const half = 'x'.repeat(268435457);
let failure = 'no error';
try { tavrin.clipboard.copy(half, half); } catch (error) { failure = String(error.message); }
document.title = 'large: ' + failure + ' | then: ' + tavrin.app.getAppName();
</script>""",
}


class BridgeBoundariesTest(unittest.TestCase):
    def test_a_sandboxed_frame_of_an_own_page_gets_no_root_object(self):
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture(SANDBOXED)):
            window = desktop.wait_for_window("^frames ")
            self.assertEqual(desktop.title(window), "frames sandboxed=undefined/undefined plain=object/object")

    def test_a_call_too_large_for_the_bridge_fails_alone(self):
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture(TOO_LARGE)) as app:
            window = desktop.wait_for_window("^large: ")
            self.assertEqual(desktop.title(window),
                             "large: the arguments of this call are too large for the native bridge"
                             " | then: Probe")
            self.assertIsNone(app.process.poll())


if __name__ == "__main__":
    harness.main()
