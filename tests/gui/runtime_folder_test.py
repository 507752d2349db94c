"""A runtime folder whose name D-Bus addresses must escape ("+", ","), holding the session bus as
a desktop's runtime folder does: the web processes' sandbox cannot be handed the bus's path
there, so the application starts unsandboxed with the sandbox's one log line, and its page
reaches the bridge, where the application used to die at launch."""

import os
import subprocess
import unittest

import harness

NOT_STARTED = "web sandbox: cannot start here"

PAGE = """<meta charset="utf-8"><title>loading</title><script>
document.title = 'home ' + tavrin.path.homeDir();
</script>"""

PLAIN = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_/\\.*")


def bus_address(path):
    """The D-Bus address of a socket file, escaped as D-Bus writes it."""
    return "unix:path=" + "".join(c if c in PLAIN else "%%%02x" % ord(c) for c in path)


class RuntimeFolderTest(unittest.TestCase):
    def test_a_runtime_folder_that_addresses_escape_starts_unsandboxed(self):
        for name in ("run+plus", "run,comma"):
            with self.subTest(name=name), harness.Desktop() as desktop:
                app = harness.App(desktop, harness.fixture({"index.html": PAGE}))
                runtime = os.path.join(app.root, name)
                os.makedirs(runtime, mode=0o700)
                bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address",
                                        "--address=" + bus_address(os.path.join(runtime, "bus"))],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                desktop.processes.append(bus)
                address = bus.stdout.readline().strip()
                bus.stdout.close()
                self.assertIn("%", address)
                usual = app.env
                app.env = lambda: dict(usual(), XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=address)
                with app:
                    harness.wait_until(lambda: app.process.poll() is not None or desktop.windows_named("^home "),
                                       60, what="the page or the end of the application")
                    self.assertIsNone(app.process.poll(), "the application keeps running")
                    window = desktop.windows_named("^home ")[0]
                    self.assertEqual(desktop.title(window), "home " + app.home)
                    told = [line for line in app.log() if NOT_STARTED in line]
                    self.assertEqual(len(told), 1, app.log())
                    self.assertIn(runtime, told[0])


if __name__ == "__main__":
    harness.main()
