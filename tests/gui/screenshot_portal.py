"""A stand-in for the desktop portal's screenshot interface on the session bus: owns
org.freedesktop.portal.Desktop and answers each Screenshot call as the portal does, with a
request object path made from the caller's name and its handle_token, then a Response signal
on it. With "grant" the answer holds the URI of a new 4 by 3 PNG file of one colour (200, 10,
30), whose path is also printed as "saved PATH"; with "deny" the user refused. Prints "owner"
once it owns the name."""

import os
import struct
import sys
import tempfile
import zlib

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """<node><interface name="org.freedesktop.portal.Screenshot">
  <method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface></node>"""


def png(width, height, colour):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(colour) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    mode = sys.argv[1]
    folder = sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def answer(sender, token):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        results = {}
        if mode == "grant":
            handle, saved = tempfile.mkstemp(suffix=".png", dir=folder)
            os.write(handle, png(4, 3, (200, 10, 30)))
            os.close(handle)
            print("saved", saved, flush=True)
            results["uri"] = GLib.Variant("s", GLib.filename_to_uri(saved, None))
        bus.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (0 if mode == "grant" else 1, results)))
        return path

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        options = parameters.unpack()[1]
        token = options.get("handle_token", "t")
        request = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        GLib.idle_add(lambda: answer(sender, token) and False)

    def on_get(connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    bus.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call, on_get, None)
    owned = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: print("owner", flush=True), lambda *a: owned.quit())
    owned.run()


main()
