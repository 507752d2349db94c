"""A stand-in tray host on the session bus: owns org.kde.StatusNotifierWatcher, and for each
RegisterStatusNotifierItem prints one JSON line with what the item shows ({"service", "id",
"title", "tooltip", "menu", "icon": [width, height], "labels"}). Commands on standard input,
sent to the last registered item as a tray host sends them: "activate" (the item's Activate)
and "choose ID" (the menu's Event ID "clicked"); each prints "done COMMAND" once answered.
Prints "owner" once it owns the name."""

import json
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>
"""
NAME = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    items = []

    def item_call(service, path, interface, method, signature, arguments):
        return bus.call_sync(service, path, interface, method,
                             GLib.Variant(signature, arguments) if signature else None,
                             None, Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def describe(service):
        prop = lambda name: item_call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                      "Get", "(ss)", (ITEM, name))[0]
        menu = prop("Menu")
        _, (_, _, children) = item_call(service, menu, MENU, "GetLayout", "(iias)", (0, -1, []))
        pixmaps = prop("IconPixmap")
        return {"service": service, "id": prop("Id"), "title": prop("Title"), "tooltip": prop("ToolTip")[2],
                "menu": menu, "icon": [pixmaps[0][0], pixmaps[0][1]] if pixmaps else None,
                "labels": [[child[0], child[1].get("label")] for child in children]}

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            invocation.return_value(None)
            items.append(service if service.startswith(("org.", ":")) else sender)
            GLib.idle_add(lambda: print(json.dumps(describe(items[-1])), flush=True) and False)
        else:
            invocation.return_value(None)

    def get_property(connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    bus.register_object("/StatusNotifierWatcher", info, call, get_property, None)

    def run(command):
        words = command.split()
        menu = describe(items[-1])["menu"]
        if words[0] == "activate":
            item_call(items[-1], "/StatusNotifierItem", ITEM, "Activate", "(ii)", (0, 0))
        elif words[0] == "choose":
            item_call(items[-1], menu, MENU, "Event", "(isvu)", (int(words[1]), "clicked", GLib.Variant("i", 0), 0))
        print(f"done {command}", flush=True)
        return False

    def read_commands():
        for line in sys.stdin:
            GLib.idle_add(run, line.strip())
        GLib.idle_add(loop.quit)

    def owned(*_):
        print("owner", flush=True)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, owned, None)
    threading.Thread(target=read_commands, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    main()
