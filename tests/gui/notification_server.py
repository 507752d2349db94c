"""A stand-in notification server on the session bus: owns org.freedesktop.Notifications,
prints one JSON line per Notify call ({"id", "app_name", "summary", "body", "actions",
"hints"}) and, for each line "invoke ID" read from standard input, emits ActionInvoked(ID,
"default"). Prints "owner" once it owns the name. Capabilities named on the command line (for
example body-markup) are listed beside its own."""

import json
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    counter = [0]

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, _, _, summary, body, actions, hints, _ = parameters.unpack()
            counter[0] += 1
            print(json.dumps({"id": counter[0], "app_name": app_name, "summary": summary, "body": body,
                              "actions": actions, "hints": {k: str(v) for k, v in hints.items()}}),
                  flush=True)
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "sound"] + sys.argv[1:],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tavrin", "1", "1.2")))
        else:
            invocation.return_value(None)

    bus.register_object(PATH, info, call, None, None)

    def owned(*_):
        print("owner", flush=True)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, owned, None)

    def emit(notification_id):
        bus.emit_signal(None, PATH, NAME, "ActionInvoked", GLib.Variant("(us)", (notification_id, "default")))
        bus.flush_sync(None)
        print("invoked", flush=True)
        return False

    def read_commands():
        for line in sys.stdin:
            words = line.split()
            if len(words) == 2 and words[0] == "invoke":
                GLib.idle_add(emit, int(words[1]))
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    main()
