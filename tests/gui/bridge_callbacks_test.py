"""Script callbacks in a real page: they run after the call that posted them and after the
script turn it belongs to, in the order they were posted, whether they fit the shared ring or
go over the socket (one larger than the ring, thousands queued while the page is busy), and
awkward texts reach the page as the page sent them."""

import os
import unittest

import harness

TEST_SHELL = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")
MANY = 20000

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title><script>
const t = tavrin.test;
const failures = [];
function check(name, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want))
    failures.push(name + ": got " + JSON.stringify(got).slice(0, 300));
}
const seen = [], many = [];
window.first = (a) => seen.push("first" + a.n);
window.after = (a) => seen.push("after" + a.n);
// A callback larger than a shared slot and than the ring: its name alone is 2 MiB.
const big = "b".repeat(2 << 20);
window[big] = (a) => seen.push("big" + a.n);
window.onMany = (a) => { if (many.length === 0) seen.push("many"); many.push(a.n); };
const awkward = "a\\u0000b\\ud83d\\ude00\\ud800c";
window.echoed = (a) => {
  seen.push("echoed");
  check("order", seen, ["returned", "plain text", "turn ends", "first0", "first1", "big0",
                        "after0", "many", "echoed"]);
  check("many in order", many.every((n, i) => n === i), true);
  check("many", many.length, %d);
  check("awkward text", a.text, "a\\u0000b\\ud83d\\ude00\\ufffdc");
  check("awkward length", a.text.length, 7);
  document.title = failures.length ? "fail " + failures.join("; ") : "passed";
};
setTimeout(() => {
  t.callbackLater('{"callback":"first","count":2}');
  seen.push("returned");
  seen.push(t.text());
  t.callbackLater(JSON.stringify({callback: big}));
  t.callbackLater('{"callback":"after"}');
  t.callbackLater(JSON.stringify({callback: "onMany", count: %d}));
  // Busy while they queue up: none may run before this turn ends.
  const until = performance.now() + 300;
  while (performance.now() < until) {}
  t.echoLater(awkward);
  seen.push("turn ends");
}, 100);
</script>""" % (MANY, MANY)

# A callback posted during a call runs at a later turn of the loop: after the calling script's
# following statements and the promise jobs they queued; the promise jobs it queues run before
# the next callback, and what it throws is the page's uncaught exception, which stops no other.
# One posted during a call from a child frame runs in the main frame all the same. Where a
# timer set before the call falls among them is the loop's choice, so it is left out.
TURN_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title><script>
const t = tavrin.test;
const seen = window.seen = [];
let uncaught = 0;
window.onerror = (message) => { if (String(message).includes("thrown0")) uncaught++; else seen.push(message); };
window.step = (a) => {
  seen.push("step" + a.n);
  Promise.resolve().then(() => seen.push("job" + a.n));
  if (a.n === 0) throw new Error("thrown0");
};
window.fromFrame = () => {
  seen.push("from frame");
  const want = ["returned", "turn ends", "caller job", "step0", "job0", "step1", "job1",
                "frame returned", "from frame"];
  const got = JSON.stringify(seen.filter((each) => each !== "timeout")) + ", uncaught " + uncaught;
  document.title = got === JSON.stringify(want) + ", uncaught 1" ? "passed" : "fail " + got;
};
setTimeout(() => {
  setTimeout(() => {
    seen.push("timeout");
    const frame = document.createElement("iframe");
    frame.src = "frame.html";
    document.body.appendChild(frame);
  }, 0);
  t.callbackLater('{"callback":"step","count":2}');
  seen.push("returned");
  Promise.resolve().then(() => seen.push("caller job"));
  seen.push("turn ends");
}, 100);
</script><body></body>"""

FRAME_PAGE = """<!doctype html><meta charset="utf-8"><script>
tavrin.test.callbackLater('{"callback":"fromFrame"}');
parent.seen.push("frame returned");
</script>"""

# Callbacks that each post the next one during their own call: thousands of them, each after
# the call that posted it has returned.
CHAIN = 3000
CHAIN_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title><script>
let done = 0, inside = 0, calling = false;
window.link = () => {
  if (calling) inside++;
  if (++done === %d) {
    document.title = inside === 0 ? "passed" : "fail: " + inside + " ran inside a call";
    return;
  }
  calling = true;
  tavrin.test.callbackLater('{"callback":"link"}');
  calling = false;
};
setTimeout(() => tavrin.test.callbackLater('{"callback":"link"}'), 100);
</script>""" % CHAIN


# Callback names as a script resolves them, each time it runs: a top-level const, which is no
# property of the window, a method reached through its object, and a function the page
# replaced between two callbacks.
NAMES_PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title><script>
const t = tavrin.test;
const seen = [];
const lexical = (a) => seen.push("lexical" + a.n);
window.holder = {method(a) { seen.push("method" + a.n + (this === holder)); }};
window.swap = () => { seen.push("first"); window.swap = () => seen.push("second"); };
window.last = () => {
  const want = ["lexical0", "method0true", "first", "second"];
  const got = JSON.stringify(seen);
  document.title = got === JSON.stringify(want) ? "passed" : "fail " + got;
};
setTimeout(() => {
  t.callbackLater('{"callback":"lexical"}');
  t.callbackLater('{"callback":"holder.method"}');
  t.callbackLater('{"callback":"swap","count":2}');
  t.callbackLater('{"callback":"last"}');
}, 100);
</script>"""


class BridgeCallbacksTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(TEST_SHELL):
            harness.skip("the test shell is not built")

    def test_callbacks_keep_their_order_and_their_texts_on_both_transports(self):
        for transport in ("shared", "socket"):
            with self.subTest(transport=transport):
                with harness.Desktop() as desktop:
                    app = harness.App(desktop, harness.fixture({"index.html": PAGE}),
                                      shell=TEST_SHELL)
                    app.extra_env = {"TAVRIN_BRIDGE_TRANSPORT": transport}
                    with app:
                        window = desktop.wait_for_window("^(passed|fail)", timeout=120)
                        self.assertEqual(desktop.title(window), "passed")

    def run_page(self, files, transport="shared"):
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture(files), shell=TEST_SHELL)
            app.extra_env = {"TAVRIN_BRIDGE_TRANSPORT": transport}
            with app:
                window = desktop.wait_for_window("^(passed|fail)", timeout=120)
                return desktop.title(window)

    def test_a_callback_posted_during_a_call_runs_when_the_calling_script_is_done(self):
        for transport in ("shared", "socket"):
            with self.subTest(transport=transport):
                title = self.run_page({"index.html": TURN_PAGE, "frame.html": FRAME_PAGE}, transport)
                self.assertEqual(title, "passed")

    def test_a_callback_name_is_resolved_as_a_script_resolves_it_each_time(self):
        self.assertEqual(self.run_page({"index.html": NAMES_PAGE}), "passed")

    def test_thousands_of_chained_callbacks_each_run_after_the_call_that_posted_them(self):
        self.assertEqual(self.run_page({"index.html": CHAIN_PAGE}), "passed")


if __name__ == "__main__":
    harness.main()
