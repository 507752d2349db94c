"""A stand-in for the desktop's session manager on the test's session bus: owns
org.gnome.SessionManager, registers clients and takes their inhibitions as the real one does,
and, for each line read from standard input, sends every registered client one of its
signals: "query" (QueryEndSession), "end" (EndSession) or "cancel" (CancelEndSession).

It prints, one per line: "owner" once it owns the name, "register<TAB>app id<TAB>path" for each
client, "inhibit<TAB>app id<TAB>reason<TAB>flags<TAB>cookie" for each inhibition,
"uninhibit<TAB>cookie" when one is lifted, "response<TAB>is ok<TAB>reason" for each
EndSessionResponse, "sent<TAB>signal" after each signal has left and "unregister<TAB>path"."""

import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

DO_NOT_QUEUE = 4
PRIMARY_OWNER = 1
NAME = "org.gnome.SessionManager"

NODES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
    <method name="UnregisterClient">
      <arg type="o" name="client_id" direction="in"/>
    </method>
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="inhibit_cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="inhibit_cookie" direction="in"/>
    </method>
    <method name="IsInhibited">
      <arg type="u" name="flags" direction="in"/>
      <arg type="b" name="is_inhibited" direction="out"/>
    </method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" name="is_ok" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
    </method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg type="u" name="flags"/></signal>
    <signal name="EndSession"><arg type="u" name="flags"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>""")
MANAGER, CLIENT = NODES.interfaces
SIGNALS = {"query": ("QueryEndSession", GLib.Variant("(u)", (0,))),
           "end": ("EndSession", GLib.Variant("(u)", (0,))),
           "cancel": ("CancelEndSession", None)}


def say(*fields):
    print("\t".join(str(field) for field in fields), flush=True)


class SessionManager:
    def __init__(self, bus, loop):
        self.bus = bus
        self.loop = loop
        self.clients = {}
        self.inhibitions = {}
        self.pending = b""

    def on_manager_call(self, connection, sender, path, interface, method, parameters, invocation):
        arguments = parameters.unpack()
        if method == "RegisterClient":
            client = f"/org/gnome/SessionManager/Client{len(self.clients) + 1}"
            self.clients[client] = self.bus.register_object(client, CLIENT, self.on_client_call, None, None)
            say("register", arguments[0], client)
            invocation.return_value(GLib.Variant("(o)", (client,)))
        elif method == "UnregisterClient":
            registration = self.clients.pop(arguments[0], None)
            if registration:
                self.bus.unregister_object(registration)
            say("unregister", arguments[0])
            invocation.return_value(None)
        elif method == "Inhibit":
            cookie = len(self.inhibitions) + 1
            self.inhibitions[cookie] = arguments
            say("inhibit", arguments[0], arguments[2], arguments[3], cookie)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "Uninhibit":
            self.inhibitions.pop(arguments[0], None)
            say("uninhibit", arguments[0])
            invocation.return_value(None)
        else:
            flags = arguments[0]
            inhibited = any(each[3] & flags for each in self.inhibitions.values())
            invocation.return_value(GLib.Variant("(b)", (inhibited,)))

    def on_client_call(self, connection, sender, path, interface, method, parameters, invocation):
        say("response", *parameters.unpack())
        invocation.return_value(None)

    def on_input(self, fd, condition):
        data = os.read(fd, 4096)
        if not data:
            self.loop.quit()
            return False
        self.pending += data
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            signal, arguments = SIGNALS[line.strip().decode()]
            for client in list(self.clients):
                self.bus.emit_signal(None, client, "org.gnome.SessionManager.ClientPrivate", signal, arguments)
            self.bus.flush_sync(None)
            say("sent", signal)
        return True


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    manager = SessionManager(bus, loop)
    bus.register_object("/org/gnome/SessionManager", MANAGER, manager.on_manager_call, None, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (NAME, DO_NOT_QUEUE)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != PRIMARY_OWNER:
        sys.exit(f"{NAME} is owned already")
    say("owner")
    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IOCondition.IN | GLib.IOCondition.HUP,
                          manager.on_input)
    loop.run()


if __name__ == "__main__":
    main()
