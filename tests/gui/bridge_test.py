"""The script bridge in real WebKitGTK pages: values crossing it, callbacks after the call,
frames, reloads, other origins and a replaced web process. The pages run on the test shell,
whose root object also holds the test-only object `test`, and report through document.title."""

import http.server
import json
import os
import signal
import threading
import unittest

import harness

TEST_SHELL = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")

# Shared by the pages: check() collects failures, report() puts the verdict in the title.
CHECKS = """<meta charset="utf-8"><script>
var failures = [];
function check(name, got, want) {
  var same = JSON.stringify(got) === JSON.stringify(want) && typeof got === typeof want;
  if (!same) failures.push(name + ": got " + JSON.stringify(got) + " (" + typeof got + ")");
}
function report(prefix) {
  document.title = failures.length ? "fail " + failures.join("; ") : prefix;
}
</script>"""

VALUES_PAGE = CHECKS + """<title>loading</title><script>
try {
  var t = tavrin.test;
  check("same root", tavrin === QVXLabJs && tavrin === quillojs, true);
  check("same object", tavrin.test === QVXLabJs.test, true);
  check("method", typeof t.echo, "function");
  check("text", t.text(), "plain text");
  check("number", t.number(), 2.5);
  check("truth", t.truth(), 1);
  check("list", t.list(), ["a", 1, [1, null]]);
  check("list undefined", t.list()[2][1], undefined);
  check("nothing", t.nothing(), undefined);
  check("echo text", t.echo("é€😀 \\"q\\""), "é€😀 \\"q\\"");
  check("echo lone surrogate", t.echo("a\\ud800b"), "a\\ufffdb");
  check("echo number", t.echo(3.5), 3.5);
  check("echo boolean", t.echo(true), 1);
  check("echo null", t.echo(null), undefined);
  check("echo undefined", t.echo(undefined), "opaque");
  check("echo object", t.echo({a: 1}), "opaque");
  check("echo array", t.echo([1]), "opaque");
  check("no argument", t.echo(), undefined);
  var native = t.object();
  check("native object", typeof native, "object");
  check("passed back", t.isSame(native), 1);
  check("echoed native", t.isSame(t.echo(t)), 1);
  check("not the same", t.isSame({}), 0);
  var thrown = null;
  try { t.fail("it broke"); } catch (e) { thrown = e instanceof Error ? e.message : "not an Error"; }
  check("script error", thrown, "it broke");
  try { t.fail("it\\u0000broke"); } catch (e) { thrown = e.message; }
  check("script error holding a NUL", thrown, "it\\u0000broke");
  check("echo NUL", t.echo("a\\u0000b"), "a\\u0000b");
  check("echo long NUL", t.echo("\\u0000".repeat(5000)).length, 5000);
  check("bytes that are not UTF-8", t.awkwardBytes(), "n\\u0000u\\ufffdl");
  // Long answers, on either side of the length from which the extension decodes them itself.
  var piece = t.awkwardTextTimes(1);
  check("awkward piece", piece, "\\ufeffn\\u0000u\\ufffdl\\ufffd\\ufffd\\ufffd\\ufffdé😀");
  [3449, 3450, 200000].forEach(function (n) {
    check("awkward text " + n, t.awkwardTextTimes(n) === piece.repeat(n), true);
  });
  // On either side of the answer slot (256 KiB for the frame, 14 bytes of it ahead of the
  // text), and long answers right after each other: a shorter one after a longer one, then a
  // longer one again.
  var times = [13796, 13797, 20000, 15000, 20001, 11000, 300000];
  var answered = times.map(function (n) { return t.awkwardTextTimes(n); });
  times.forEach(function (n, i) {
    check("awkward text in a row " + n, answered[i] === piece.repeat(n), true);
  });
  [262130, 262131, 4000000, 3000000].map(function (n) { return [n, t.textOfLength(n)]; })
    .forEach(function (each) {
      check("ASCII text " + each[0], each[1] === "x".repeat(each[0]), true);
    });
  var sent = "\\ufeffA\\u0000é😀\\ud800z", back = "\\ufeffA\\u0000é😀\\ufffdz";
  [4369, 4370, 300000].forEach(function (n) {
    check("long echo " + n, t.echo(sent.repeat(n)) === back.repeat(n), true);
  });
  // From 1 MiB on a text is read in pieces of 65536 units, converted on several threads: a
  // pair across a cut stays whole, a lone surrogate at a cut is replaced once, an 8-bit
  // Latin-1 text just under and over the length keeps every character.
  var pairs = "x" + "😀".repeat(600000);
  check("pairs across cuts", t.echo(pairs) === pairs, true);
  check("pairs across cuts, bytes", t.length(pairs), 1 + 4 * 600000);
  var lead = "y".repeat(65535) + "\\ud800" + "z".repeat(1 << 20);
  check("lone lead at a cut", t.echo(lead) === lead.replace("\\ud800", "\\ufffd"), true);
  var trail = "y".repeat(65536) + "\\udc00" + "z".repeat(1 << 20);
  check("lone trail at a cut", t.echo(trail) === trail.replace("\\udc00", "\\ufffd"), true);
  [(1 << 20) - 1, 1 << 20, (1 << 20) + 65537].forEach(function (n) {
    var latin = "é\\u0000".repeat(n >> 1) + "ÿ".repeat(n & 1);
    check("Latin-1 echo " + n, t.echo(latin) === latin, true);
    check("Latin-1 bytes " + n, t.length(latin), 3 * (n >> 1) + 2 * (n & 1));
  });
  t.counter = 7;
  check("field", t.counter, 7);
  t.remembered = "x";
  check("text field", t.remembered, "x");
  t.remembered = "x\\u0000y";
  check("text field holding a NUL", t.remembered, "x\\u0000y");
  check("requestedWindow", tavrin.requestedWindow, undefined);
  check("not json", t.argumentObject("not json"), "{}");
  check("array", t.argumentObject("[1,2]"), "{}");
  check("null", t.argumentObject(null), "{}");
  check("object", t.argumentObject('{"a":[1,"b"]}'), '{"a":[1,"b"]}');
  check("length", t.length("é"), 2);
  check("unknown", t.noSuchOperation, undefined);
  report("values pass");
} catch (e) { document.title = "fail exception " + e; }
</script>"""

CALLBACK_PAGE = CHECKS + """<title>loading</title><script>
var order = [];
window.cb = function (result) {
  order.push("cb" + result.n);
  if (order.length == 7) {
    check("order", order, ["returned", "cb0", "cb1", "cb2", "cb0", "cb1", "cb2"]);
    tavrin.test.callbackLater(JSON.stringify({callback: "a.b.handler"}));
  }
};
window.a = {b: {handler: function (result) {
  check("dotted", result, {success: true, n: 0});
  check("awkward callback", window.awkwardText, "n\\u0000u\\ufffdl");
  // No callback key: nothing is evaluated, the call still answers.
  check("without callback", tavrin.test.callbackLater("{}"), undefined);
  check("not json", tavrin.test.callbackLater("not json"), undefined);
  // Promise jobs queued by a callback run right after it, as after any event; nothing else
  // would wake the page here.
  Promise.resolve().then(function () { report("callbacks pass " + order.length); });
}}};
window.throwing = function () { throw new Error("a failing callback"); };
window.awkward = function (text) { window.awkwardText = text; };
tavrin.test.awkwardCallback("awkward");
tavrin.test.callbackLater(JSON.stringify({callback: "throwing"}));
tavrin.test.callbackLater(JSON.stringify({callback: "cb", count: 3}));
order.push("returned");
tavrin.test.callbackLater(JSON.stringify({callback: "cb", count: 3, fromThread: true}));
</script>"""

FRAME_PARENT = """<title>loading</title><script>
window.fromFrame = function (result) { document.title = "frame callback " + result.n + " " + window.frameSaw; };
</script><iframe src="inner/frame.html"></iframe>"""

FRAME_CHILD = """<script>
window.fromFrame = function () { parent.document.title = "callback ran in the inner frame"; };
parent.frameSaw = typeof tavrin + " " + tavrin.test.echo("from frame");
tavrin.test.callbackLater(JSON.stringify({callback: "fromFrame"}));
</script>"""

RELOAD_PAGE = """<title>loading</title><script>
var t = tavrin.test;
if (t.remembered === "") {
  t.remembered = "kept";
  t.counter = t.counter + 1;
  window.keepMe = t;
  location.reload();
} else {
  document.title = "reloaded " + t.remembered + " " + t.counter;
}
</script>"""

CRASH_PAGE = """<title>loading</title><script>
var t = tavrin.test;
t.counter = t.counter + 1;
if (t.remembered === "") {
  t.remembered = "kept";
  document.title = "first load";
} else {
  document.title = "back " + t.remembered + " " + t.counter + " " + t.echo("works");
}
</script>"""

LONG_CALL_PAGE = """<title>loading</title><script>
var t = tavrin.test;
t.counter = t.counter + 1;
setTimeout(function () {
  var waited = t.waitFor(6);
  document.title = "waited " + waited + " load " + t.counter;
}, 200);
</script>"""

ORIGINS_PAGE = """<title>loading</title><script>
var seen = {};
window.addEventListener("message", function (event) {
  seen[event.data.who] = event.data.saw;
  if (Object.keys(seen).length == 2)
    document.title = "listed " + seen.listed + ", unlisted " + seen.unlisted;
});
</script>
<iframe src="http://127.0.0.1:PORT/frame.html?who=listed"></iframe>
<iframe src="http://localhost:PORT/frame.html?who=unlisted"></iframe>"""

REMOTE_FRAME = """<script>
var who = location.search.slice(5);
var saw = typeof window.tavrin;
if (saw === "object") saw += ":" + tavrin.test.echo("reached");
parent.postMessage({who: who, saw: saw}, "*");
</script>"""


class FrameServer:
    """A loopback HTTP server for frames of other origins; stops with the test."""

    def __init__(self, files):
        folder = harness.fixture(files)

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def web_processes(app_pid):
    return harness.processes_named(app_pid, "WebKitWebProcess")


class BridgeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(TEST_SHELL):
            harness.skip("the test shell is not built")

    def app(self, desktop, files, name="Probe"):
        return harness.App(desktop, harness.fixture(files), name=name, shell=TEST_SHELL)

    def run_page(self, files, verdict, timeout=None):
        with harness.Desktop() as desktop, self.app(desktop, files):
            window = desktop.wait_for_window(".")
            title = desktop.wait_for_title(window, verdict + "|^fail", timeout)
            self.assertRegex(title, verdict)

    def test_values_cross_the_bridge_as_their_kinds(self):
        self.run_page({"index.html": VALUES_PAGE}, "^values pass$")

    def test_on_one_core_the_calls_served_back_to_back_give_the_same_values(self):
        # Held to one core, the application serves a page's calls one after another without
        # going back to its loop; the values and the callbacks' order stay the same.
        one_core = ["taskset", "-c", str(min(os.sched_getaffinity(0)))]
        for page, verdict in ((VALUES_PAGE, "^values pass$"), (CALLBACK_PAGE, "^callbacks pass 7$")):
            with harness.Desktop() as desktop:
                app = self.app(desktop, {"index.html": page})
                app.prefix = one_core
                app.extra_env = {"TAVRIN_LOG": "debug"}
                with app:
                    window = desktop.wait_for_window(".")
                    title = desktop.wait_for_title(window, verdict + "|^fail")
                    self.assertRegex(title, verdict)
                    if page is VALUES_PAGE:
                        app.wait_for_log("served back to back")

    def test_callbacks_run_after_the_call_in_posting_order(self):
        self.run_page({"index.html": CALLBACK_PAGE}, "^callbacks pass 7$")

    def test_an_inner_frame_calls_and_its_callback_runs_in_the_main_frame(self):
        self.run_page({"index.html": FRAME_PARENT, "inner/frame.html": FRAME_CHILD},
                      "^frame callback 0 object from frame$")

    def test_a_reload_keeps_the_native_objects_and_their_state(self):
        self.run_page({"index.html": RELOAD_PAGE}, "^reloaded kept 1$")

    def test_pages_of_the_local_server_get_the_root_object(self):
        page = """<title>loading</title><script>
        document.title = location.protocol + " " + typeof tavrin + " " + tavrin.test.echo("served");
        </script>"""
        config = {"AppExInfo": {"enableHttpServer": True}}
        self.run_page({"index.html": page, "project.json": json.dumps(config)}, "^http: object served$")

    def test_frames_of_other_origins_get_no_root_object(self):
        frames = FrameServer({"frame.html": REMOTE_FRAME})
        try:
            page = ORIGINS_PAGE.replace("PORT", str(frames.port))
            config = {"AppExInfo": {"bridgeOrigins": [f"http://127.0.0.1:{frames.port}"]}}
            self.run_page({"index.html": page, "project.json": json.dumps(config)},
                          "^listed object:reached, unlisted undefined$")
        finally:
            frames.close()

    def test_origins_that_a_launch_task_writes_into_the_configuration_get_the_bridge(self):
        # The configuration names no origin until its launch task rewrites it; the documents
        # that get the bridge are settled only after the tasks ran.
        frames = FrameServer({"frame.html": REMOTE_FRAME})
        try:
            page = ORIGINS_PAGE.replace("PORT", str(frames.port))
            rewritten = {"AppExInfo": {"bridgeOrigins": [f"http://127.0.0.1:{frames.port}"]}}
            task = {"id": "origins", "taskAppPath": "/bin/sh", "waitUntilExit": True,
                    "command": ["-c", 'printf %s "$CONFIG" > "${BUNDEL_RESOURCE}/public/project.json"'],
                    "environmentDic": {"CONFIG": json.dumps(rewritten)}}
            config = {"Tasks": [task], "AppExInfo": {}}
            self.run_page({"index.html": page, "project.json": json.dumps(config)},
                          "^listed object:reached, unlisted undefined$")
        finally:
            frames.close()

    def test_a_long_call_leaves_the_blocked_web_process_alone(self):
        # WebKit may find the web process unresponsive meanwhile; the page is neither killed
        # nor loaded again.
        self.run_page({"index.html": LONG_CALL_PAGE}, "^waited 6 load 1$")

    def test_a_killed_web_process_is_replaced_and_the_bridge_works(self):
        with harness.Desktop() as desktop, self.app(desktop, {"index.html": CRASH_PAGE}) as app:
            window = desktop.wait_for_window("^first load$")
            children = web_processes(app.process.pid)
            self.assertTrue(children, "the web process runs below the application")
            for pid in children:
                os.kill(pid, signal.SIGKILL)
            title = desktop.wait_for_title(window, "^back ")
            self.assertEqual(title, "back kept 2 works")
            self.assertIsNone(app.process.poll())


if __name__ == "__main__":
    harness.main()
