"""No other local process can answer for the application's page. With the local server on, the
page is loaded from http://localhost:PORT, which the web view tries on ::1 before 127.0.0.1;
the server must hold its port on every loopback address localhost names, so that a listener
on ::1 made before the launch, or one racing for the port after it, never serves the page nor
reaches the bridge."""

import ctypes
import errno
import json
import os
import re
import selectors
import shutil
import socket
import subprocess
import threading
import unittest

import harness

PAGE = """<!doctype html><title>loading</title>
<script>
addEventListener('load', () => {
  const bridge = typeof tavrin === 'object' ? 'bridge' : 'nobridge';
  document.title = ['ours', location.hostname, '%%ALPHABET%%', bridge].join(' ');
});
</script>"""
HOSTILE_PAGE = (b"<!doctype html><script>document.title = 'hostile ' + typeof tavrin;</script>")
HOSTILE_REPLY = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                 b"Content-Length: " + str(len(HOSTILE_PAGE)).encode() + b"\r\n\r\n" + HOSTILE_PAGE)
# The private network's ports for bind(0) and outgoing connections; the hostile listeners hold
# seven eighths of them on ::1.
PORT_RANGE = (50000, 50199)
CLONE_NEWNET = 0x40000000


class HostileListeners:
    """Listeners on ::1 that answer every request with a page of their own."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.sockets = []
        self.served = 0
        self.stopped = threading.Event()

    def claim(self, port):
        """Listens on [::1]:port; the errno when the port is someone else's."""
        listener = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        try:
            listener.bind(("::1", port))
            listener.listen(16)
        except OSError as failure:
            listener.close()
            return failure.errno
        listener.setblocking(False)
        self.sockets.append(listener)
        self.selector.register(listener, selectors.EVENT_READ)
        return 0

    def serve(self):
        threading.Thread(target=self._run, daemon=True).start()
        return self

    def _run(self):
        while not self.stopped.is_set():
            for key, _ in self.selector.select(timeout=0.1):
                try:
                    client, _ = key.fileobj.accept()
                except OSError:
                    continue
                with client:
                    client.settimeout(2)
                    try:
                        client.recv(65536)
                        client.sendall(HOSTILE_REPLY)
                        self.served += 1
                    except OSError:
                        pass

    def close(self):
        self.stopped.set()
        for listener in self.sockets:
            listener.close()


def enter_private_network():
    """Moves this process (and so everything it starts) into a network namespace of its own
    with loopback up and a narrow port range; the reason when that cannot be done."""
    if os.geteuid() != 0:
        return "needs root for a network namespace of its own"
    if not shutil.which("ip"):
        return "needs ip (iproute2) to bring the private loopback up"
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return f"unshare(CLONE_NEWNET) failed: {os.strerror(ctypes.get_errno())}"
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with open("/proc/sys/net/ipv4/ip_local_port_range", "w") as port_range:
        port_range.write(f"{PORT_RANGE[0]} {PORT_RANGE[1]}")
    return None


def server_public():
    return harness.fixture({"index.html": PAGE,
                            "project.json": json.dumps({"AppExInfo": {"enableHttpServer": True}})})


def server_port(app):
    line = app.wait_for_log("weburl = http://localhost:")
    found = [re.search(r"weburl = http://localhost:(\d+)/", each) for each in app.log()]
    return int(next(match.group(1) for match in found if match))


class LoopbackTakeoverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.private_network_problem = enter_private_network()

    def assert_page_is_ours(self, desktop, app):
        window = desktop.wait_for_window("^(ours|hostile) ")
        title = desktop.wait_for_title(window, "bridge$|^hostile")
        self.assertEqual(title, "ours localhost A bridge", app.log())
        return window

    def test_a_listener_on_ipv6_loopback_made_before_the_launch_does_not_get_the_page(self):
        if self.private_network_problem:
            self.skipTest(self.private_network_problem)
        hostile = HostileListeners()
        first, last = PORT_RANGE
        for port in range(first, last + 1):
            if (port - first) % 8 != 7:
                self.assertEqual(hostile.claim(port), 0, port)
        hostile.serve()
        try:
            with harness.Desktop() as desktop, harness.App(desktop, server_public()) as app:
                self.assert_page_is_ours(desktop, app)
                port = server_port(app)
                self.assertEqual((port - first) % 8, 7, "the server took a port held on ::1")
        finally:
            hostile.close()
        self.assertEqual(hostile.served, 0)

    def test_a_listener_racing_for_the_port_after_the_launch_cannot_have_it(self):
        hostile = HostileListeners().serve()
        try:
            with harness.Desktop() as desktop, harness.App(desktop, server_public()) as app:
                port = server_port(app)
                self.assertEqual(hostile.claim(port), errno.EADDRINUSE)
                window = self.assert_page_is_ours(desktop, app)
                for family, address in ((socket.AF_INET6, "::1"), (socket.AF_INET, "127.0.0.1")):
                    with socket.socket(family, socket.SOCK_STREAM) as probe:
                        with self.assertRaises(OSError) as refused:
                            probe.bind((address, port))
                        self.assertEqual(refused.exception.errno, errno.EADDRINUSE, address)
                desktop.key(window, "ctrl+r")
                self.assert_page_is_ours(desktop, app)
        finally:
            hostile.close()
        self.assertEqual(hostile.served, 0)


if __name__ == "__main__":
    harness.main()
