"""Plug-in tasks from a real page: the sample plug-in packed into the application bundle, run
with execTask, and a task class built into the test shell, run with execBuildInTask. Reports
reach the page through the delegate and through the plug-in notification, from the plug-in's
own threads. Pages report through document.title."""

import json
import os
import re
import shutil
import unittest

import harness

TEST_SHELL = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")
SAMPLE = os.path.join(harness.BUILD, "plugins", "SampleTask.bundle")

# Shared by the pages: reports(name) collects what the page function `name` receives, and
# next(name, count) waits for that many.
COMMON = """<!doctype html><meta charset="utf-8"><title>loading</title><script>
const w = tavrin.window;
const text = (object) => JSON.stringify(object);
const received = {};
const waiting = {};
function receiver(name) {
  received[name] = [];
  window[name] = (value) => {
    received[name].push(value);
    const wait = waiting[name];
    if (wait && received[name].length >= wait.count) { delete waiting[name]; wait.resolve(received[name]); }
  };
}
function next(name, count, seconds = 20) {
  if (received[name].length >= count) return Promise.resolve(received[name]);
  return new Promise((resolve, reject) => {
    waiting[name] = {count, resolve};
    setTimeout(() => reject(new Error(name + " got " + received[name].length + " of " + count)), seconds * 1000);
  });
}
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
function check(name, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want))
    failures.push(name + ": got " + JSON.stringify(got) + ", want " + JSON.stringify(want));
}
function finish(prefix) { document.title = failures.length ? "fail " + failures.join("; ") : prefix; }
</script>"""

MAIN_PAGE = COMMON + """<script>
["noThread", "soon", "fromRun", "fromMethod", "fromEcho", "fromBuiltIn", "builtInNoThread",
 "afterFail", "listed", "missing"].forEach(receiver);
const sample = {useThread: true, taskToolPath: "/plugin/SampleTask.bundle", bundleClassName: "SampleTask"};
const byWay = (reports) => Object.fromEntries(reports.map((r) => [r.way, r]));

async function run() {
  // Without useThread nothing is looked up or loaded, whatever the other keys say.
  w.execTask(text({callback: "noThread", taskToolPath: "/PlugIns/SampleTask.bundle",
                   bundleClassName: "SampleTask", packageMode: "zip"}));
  check("no thread", (await next("noThread", 1))[0], {success: true});
  check("nothing loaded", [w.lastPluginBundlePath(), w.lastBundleTask()], ["", undefined]);

  w.execTask(text({...sample, packageMode: "zip", callback: "soon", passBack: "soon"}));
  w.execTask(text({useThread: true, taskToolPath: "/PlugIns/Missing.bundle", callback: "missing"}));
  w.execTask(text({useThread: true, taskToolPath: "/PlugIns/../../../Outside.bundle",
                   bundleClassName: "SampleTask", passBack: "missing"}));

  // runWithArgv: with the arguments unchanged, one report each way, from the plug-in's threads.
  w.execTask(text({...sample, passBack: "fromRun", arguments: {a: [1, "é", null]}}));
  const run = byWay(await next("fromRun", 2));
  check("run ways", Object.keys(run).sort(), ["delegate", "notification"]);
  check("run entry", run.delegate.entry, "runWithArgv:");
  check("run argv", run.notification.argv, {a: [1, "é", null]});
  check("lifecycle", run.delegate.lifecycle, "QuorvexLAB");
  check("bundle path", /\\/Contents\\/PlugIns\\/SampleTask\\.bundle$/.test(run.delegate.bundlePath), true);
  const firstPath = w.lastPluginBundlePath();
  check("first path", firstPath, run.delegate.bundlePath);

  // callMethod:WithArgv: through another spelling of the same bundle: loaded once.
  w.execTask(text({...sample, taskToolPath: "/Plugin/SampleTask.bundle", callMethod: "hello",
                   passBack: "fromMethod"}));
  const method = byWay(await next("fromMethod", 2));
  check("method entry", method.notification.entry, "callMethod:hello");
  check("method argv", method.delegate.argv, null);
  check("attached once", [run.delegate.attached, method.delegate.attached], [1, 1]);
  check("path kept", w.lastPluginBundlePath(), firstPath);

  // A class that does not answer setMySelfBundlePath: still runs.
  w.execTask(text({...sample, bundleClassName: "SampleEcho", passBack: "fromEcho", arguments: [2]}));
  check("echo", (await next("fromEcho", 1))[0], {echo: [2]});

  // A task that throws: the failure is dropped, and the next task runs.
  w.execTask(text({...sample, callMethod: "fail", passBack: "afterFail"}));
  w.execTask(text({...sample, callMethod: "again", passBack: "afterFail"}));
  check("after fail", (await next("afterFail", 2)).map((r) => r.entry), ["callMethod:again", "callMethod:again"]);

  // A notification whose object is a list is ignored; the marker posted after it arrives.
  w.execTask(text({...sample, callMethod: "notDictionary", passBack: "listed"}));
  check("listed", await next("listed", 1), [{marker: true}]);

  w.execBuildInTask(text({className: "BuiltInProbe", callback: "builtInNoThread"}));
  check("built-in no thread", (await next("builtInNoThread", 1))[0], {success: true});
  w.execBuildInTask(text({useThread: true, className: "NoSuchClass", passBack: "fromBuiltIn"}));
  w.execBuildInTask(text({useThread: true, className: "BuiltInProbe", passBack: "fromBuiltIn",
                          arguments: {n: 5}}));
  check("built-in", (await next("fromBuiltIn", 1))[0],
        {builtIn: true, method: "", argv: {n: 5}, lifecycle: "QuorvexLAB"});

  await pause(300);
  check("silent", [received.soon, received.missing, received.fromBuiltIn.length], [[], [], 1]);
  check("listed once", received.listed.length, 1);
  finish("done");
}
run().catch((error) => { document.title = "fail " + error; });
</script>"""

# The stress page and the window it opens: every window with a window object gets the
# notification's report; only the caller's window gets the delegate's.
STRESS_PAGE = COMMON + """<script>
receiver("stressed");
receiver("everywhere");
const sample = {useThread: true, taskToolPath: "/PlugIns/SampleTask.bundle", bundleClassName: "SampleTask"};
window.secondReady = () => go();
w.open(text({url: "public/second.html"}));
let started = false;
async function go() {
  if (started) return;
  started = true;
  w.execTask(text({...sample, callMethod: "hello", passBack: "everywhere"}));
  const ways = (await next("everywhere", 2)).map((r) => r.way).sort();
  check("main window ways", ways, ["delegate", "notification"]);

  w.execTask(text({...sample, callMethod: "stress", passBack: "stressed",
                   arguments: {threads: 16, reports: 1000}}));
  const reports = await next("stressed", 1000, 60);
  const expected = new Array(16).fill(0);
  let outOfOrder = 0;
  for (const report of reports) {
    if (report.sequence !== expected[report.thread]) outOfOrder++;
    expected[report.thread] = report.sequence + 1;
  }
  check("per thread", [outOfOrder, expected.reduce((a, b) => a + b, 0)], [0, 1000]);
  await pause(300);
  check("no more", received.stressed.length, 1000);
  finish("stress done " + reports.length);
}
</script>"""

SECOND_PAGE = COMMON + """<script>
receiver("everywhere");
receiver("stressed");
window.secondReady = () => {};
next("everywhere", 1).then(async () => {
  await pause(300);
  document.title = "second " + received.everywhere.map((r) => r.way).join(",");
}).catch((error) => { document.title = "second fail " + error; });
// Its notification tells the first window that this one is ready.
w.execTask(text({useThread: true, taskToolPath: "/PlugIns/SampleTask.bundle",
                 bundleClassName: "SampleTask", callMethod: "ready", passBack: "secondReady"}));
</script>"""


class PluginsTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(SAMPLE):
            self.skipTest("the sample plug-in is not built")

    def launch(self, desktop, pages):
        plugins = harness.fixture({})
        shutil.copytree(SAMPLE, os.path.join(plugins, "SampleTask.bundle"))
        app = harness.App(desktop, harness.fixture(pages), shell=TEST_SHELL,
                          extra_pack_args=("--plugins", plugins))
        # A real bundle outside the application bundle, which a ".." path would reach.
        shutil.copytree(SAMPLE, os.path.join(app.root, "Outside.bundle"))
        return app

    def test_tasks_from_a_page(self):
        with harness.Desktop() as desktop:
            app = self.launch(desktop, {"index.html": MAIN_PAGE})
            with app:
                window = desktop.wait_for_window(r"^(done|fail)")
                self.assertEqual(desktop.title(window), "done")
                log = "\n".join(app.log())
                self.assertIn("... comeon soon-[Window execTask:] [Line ", log)
                self.assertIn("can't find [/PlugIns/Missing.bundle] plugin-[Window execTask:] [Line ", log)
                self.assertIn("can't find [/PlugIns/../../../Outside.bundle] plugin-[Window execTask:] [Line ", log)
                self.assertRegex(log, r"Notice by SampleTask  #####  -\[LibCallbackService "
                                      r"taskService:didPassBackInfo:withCallback:\] \[Line \d+\] ")
                self.assertRegex(log, r"\[MainThread\]##Notice by SampleTask  #####  -\[LibCallbackService "
                                      r"receivePluginNotification:\] \[Line \d+\] ")
                self.assertIn("Notice by BuiltInProbe  #####", log)
                # The list notification of notDictionary logs nothing: one line for its marker.
                markers = [line for line in app.log() if "##Notice by" in line]
                self.assertEqual(len(markers), 4, markers)  # run, hello, again, marker
                self.assertIsNone(app.process.poll(), "the application survived the throwing task")
                maps = harness.read_text(f"/proc/{app.process.pid}/maps")
                self.assertEqual(len({line.split()[-1] for line in maps.splitlines()
                                      if line.endswith("SampleTask.so")}), 1)

    def test_reports_reach_every_window_and_stay_in_order_under_stress(self):
        with harness.Desktop() as desktop:
            app = self.launch(desktop, {"index.html": STRESS_PAGE, "second.html": SECOND_PAGE})
            with app:
                main = desktop.wait_for_window(r"^(stress done|fail)")
                self.assertEqual(desktop.title(main), "stress done 1000")
                second = desktop.wait_for_window(r"^second ")
                self.assertEqual(desktop.title(second), "second notification")


if __name__ == "__main__":
    harness.main()
