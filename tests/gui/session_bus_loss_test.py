"""The application outlives its session bus: when the bus goes away it says so and keeps
serving its page, and a quit on a signal says which signal it was. GLib's default for the bus
connection is to raise SIGTERM when it closes, which ended the application with status 0 and
no word in its log."""

import signal
import unittest

import harness

PAGE = """<!doctype html><title>ready</title><script>
document.addEventListener('keydown', (event) => {
  if (event.key === 'n') document.title = 'named ' + tavrin.app.getAppName();
});
</script>"""


class SessionBusLossTest(unittest.TestCase):
    def test_the_application_outlives_its_session_bus_and_says_why_it_quits(self):
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture({"index.html": PAGE})) as app:
            window = desktop.wait_for_window("^ready$")
            bus = next(each for each in desktop.processes if each.args[0] == "dbus-daemon")
            bus.kill()
            bus.wait()
            app.wait_for_log("the session bus went away")
            # A sandboxed web process ends with its bus proxy and the page loads again: the
            # key is pressed until the page that answers it is there.
            harness.wait_until(lambda: desktop.key(window, "n") or desktop.title(window) == "named Probe",
                               timeout=30, interval=0.5, what="the page to answer after the bus went away")
            self.assertIsNone(app.process.poll())

            app.process.send_signal(signal.SIGTERM)
            self.assertEqual(app.process.wait(timeout=30), 0)
            app.wait_for_log("quitting on SIGTERM")


if __name__ == "__main__":
    harness.main()
