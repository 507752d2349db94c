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


if __name__ == "__main__":
    harness.main()
