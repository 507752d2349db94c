"""A stand-in for the desktop portal's file chooser on the session bus: owns
org.freedesktop.portal.Desktop and answers OpenFile and SaveFile as the portal does, with a
request object path made from the caller's name and its handle_token, then a Response signal on
it. Each call is printed as one JSON line {"method", "parent", "title"}; the call is answered
once a line "answer PATH" (with the URI of PATH) or "cancel" arrives on the standard input.
Prints "owner" once it owns the name."""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """<node><interface name="org.freedesktop.portal.FileChooser">
  <method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface></node>"""


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    waiting = []

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        parent, title, options = parameters.unpack()
        token = options.get("handle_token", "t")
        request = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        waiting.append((sender, request))
        print(json.dumps({"method": method, "parent": parent, "title": title}), flush=True)

    def on_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            owned.quit()
            return False
        if not waiting:
            return True
        sender, request = waiting.pop(0)
        word, _, path = line.strip().partition(" ")
        if word == "answer":
            answer = (0, {"uris": GLib.Variant("as", [GLib.filename_to_uri(path, None)])})
        else:
            answer = (1, {})
        bus.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", answer))
        return True

    def on_get(connection, sender, path, interface, name):
        return GLib.Variant("u", 3)

    bus.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call, on_get, None)
    owned = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: print("owner", flush=True), lambda *a: owned.quit())
    owned.run()


main()
