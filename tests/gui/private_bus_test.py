"""The test desktops' buses: the session bus starts the services put in the test's own folder
and no service installed on the machine, so a machine with portals and notification daemons
installed runs the tests as a bare one does; the system bus is the test's own too, so the
machine's logind, Avahi or UPower never answer a test application."""

import os
import sys
import unittest

import harness


def bus(desktop, method, *arguments, check=True, kind="session"):
    return desktop.x(["dbus-send", f"--{kind}", "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", f"org.freedesktop.DBus.{method}", *arguments], check=check)


def texts(reply):
    return sorted(line.split('"')[1] for line in reply.splitlines() if line.strip().startswith("string"))


def activatable(desktop, kind="session"):
    """The names the bus would start a service for, once it has read its service folder again."""
    bus(desktop, "ReloadConfig", kind=kind)
    return texts(bus(desktop, "ListActivatableNames", kind=kind))


def connected_processes(desktop, kind):
    """The process ids of the bus's clients."""
    names = [name for name in texts(bus(desktop, "ListNames", kind=kind)) if name.startswith(":")]
    pids = []
    for name in names:
        reply = bus(desktop, "GetConnectionUnixProcessID", f"string:{name}", check=False, kind=kind)
        pids += [int(line.split()[-1]) for line in reply.splitlines() if line.strip().startswith("uint32")]
    return pids


PAGE = "<!doctype html><title>ready</title>"


class PrivateBusTest(unittest.TestCase):
    def test_only_the_tests_own_services_are_started(self):
        with harness.Desktop() as desktop:
            self.assertEqual(activatable(desktop), ["org.freedesktop.DBus"])
            # A service of the test's own is started on the first call, with the desktop's display.
            record = os.path.join(desktop.folder, "started")
            with open(os.path.join(desktop.services, "org.tavrin.test.Probe.service"), "w") as out:
                out.write("[D-BUS Service]\nName=org.tavrin.test.Probe\n"
                          f"Exec={sys.executable} -c \"import os; open('{record}', 'w').write(os.environ['DISPLAY'])\"\n")
            self.assertEqual(activatable(desktop), ["org.freedesktop.DBus", "org.tavrin.test.Probe"])
            # It ends without taking the name, which the bus answers as an error.
            bus(desktop, "StartServiceByName", "string:org.tavrin.test.Probe", "uint32:0", check=False)
            harness.wait_until(lambda: os.path.exists(record) and harness.read_text(record), what="the service started")
            self.assertEqual(harness.read_text(record), desktop.env["DISPLAY"])

    def test_a_service_of_the_machine_is_started_only_when_the_test_asks_for_it(self):
        with harness.Desktop() as desktop:
            if not desktop.use_installed_service("org.a11y.Bus"):
                self.skipTest("the accessibility bus (at-spi2-core) is not installed")
            self.assertEqual(activatable(desktop), ["org.a11y.Bus", "org.freedesktop.DBus"])

    def test_the_applications_system_bus_is_the_tests_own(self):
        with harness.Desktop() as desktop:
            self.assertEqual(activatable(desktop, "system"), ["org.freedesktop.DBus"])
            with harness.App(desktop, harness.fixture({"index.html": PAGE})) as app:
                desktop.wait_for_window("^ready$")
                # The application asks logind for its sleep lock at start; this bus has none.
                app.wait_for_log("no delay lock from logind")
                self.assertIn(app.process.pid, connected_processes(desktop, "system"))


if __name__ == "__main__":
    harness.main()
