"""A bridge call that waits: while the notice object's alert stays open for two seconds, the web
process that made the call spends next to no processor time, on either transport."""

import os
import time
import unittest

import harness
from notification_test import NotificationServer, gi_python

TEST_SHELL = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")

PAGE = """<!doctype html><meta charset='utf-8'><title>loading</title><script>
setTimeout(function () {
  var answer = tavrin.notice.alert(JSON.stringify({title: "Hold", message: "waiting",
                                                   buttons: ["OK"]}));
  document.title = "answered " + answer;
}, 300);
document.title = "asking";
</script>"""

# Clock ticks of /proc/PID/stat.
TICKS = os.sysconf("SC_CLK_TCK")


def descendants(pid):
    """Every process below `pid`."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                continue
    found, frontier = [], [pid]
    while frontier:
        below = children.get(frontier.pop(), [])
        found += below
        frontier += below
    return found


def command_name(pid):
    with open(f"/proc/{pid}/comm") as comm:
        return comm.read().strip()


def cpu_seconds(pid):
    """User and system time of the process so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class BridgeWaitTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(TEST_SHELL):
            harness.skip("the test shell is not built")
        if not gi_python():
            harness.skip("no Python with GLib's bindings (python3-gi) for the stand-in server")

    def test_a_call_held_open_costs_the_web_process_no_processor_time(self):
        for transport in ("shared", "socket"):
            with self.subTest(transport=transport):
                self.held_call(transport)

    def held_call(self, transport):
        with harness.Desktop(window_manager=True) as desktop:
            server = NotificationServer(desktop)
            try:
                app = harness.App(desktop, harness.fixture({"index.html": PAGE}), shell=TEST_SHELL)
                app.extra_env = {"TAVRIN_BRIDGE_TRANSPORT": transport}
                with app:
                    window = desktop.wait_for_window("^asking$")
                    desktop.wait_for_window("^Hold$")
                    web = [pid for pid in descendants(app.process.pid)
                           if command_name(pid).startswith("WebKitWebProces")]
                    self.assertEqual(len(web), 1, "one web process")
                    before = cpu_seconds(web[0])
                    time.sleep(2)
                    spent = cpu_seconds(web[0]) - before
                    desktop.answer_dialog("Hold", "Return")
                    desktop.wait_for_title(window, "^answered ")
                    self.assertEqual(desktop.title(window), "answered 1")
                    # A wait that spins takes the whole two seconds of a core, or most of them on
                    # a busy machine; a quarter leaves room for a loaded machine's late painting
                    # and collection without letting a spinning wait pass.
                    self.assertLess(spent, 0.5, "the web process kept the processor busy while it waited")
            finally:
                server.stop()


if __name__ == "__main__":
    harness.main()
