"""A stand-in for logind on a private system bus: owns org.freedesktop.login1 and, for each
line "true" or "false" read from standard input, emits PrepareForSleep with that value. It
answers Inhibit with the write end of a pipe and watches the read end, as logind watches its
inhibitor locks.

It prints, one per line: "owner" once it owns the name, "emitted" after each signal has left,
"inhibit<TAB>what<TAB>who<TAB>why<TAB>mode<TAB>number<TAB>pipe" for each lock taken, where pipe
is the inode of the lock's pipe as /proc/PID/fd shows it ("pipe:[INODE]"), and
"released<TAB>number" when every copy of that lock's descriptor has been closed."""

import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

DO_NOT_QUEUE = 4
PRIMARY_OWNER = 1

INTERFACE = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" name="what" direction="in"/>
      <arg type="s" name="who" direction="in"/>
      <arg type="s" name="why" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="h" name="pipe_fd" direction="out"/>
    </method>
    <signal name="PrepareForSleep">
      <arg type="b" name="start"/>
    </signal>
  </interface>
</node>""").interfaces[0]


def say(*fields):
    print("\t".join(str(field) for field in fields), flush=True)


class Login1:
    def __init__(self, bus, loop):
        self.bus = bus
        self.loop = loop
        self.locks = 0
        self.pending = b""

    def on_method_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method != "Inhibit":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        self.locks += 1
        number = self.locks
        read_end, write_end = os.pipe()
        say("inhibit", *parameters.unpack(), number, f"pipe:[{os.fstat(read_end).st_ino}]")
        fds = Gio.UnixFDList.new()
        fds.append(write_end)  # the list holds its own copy
        os.close(write_end)

        def on_hang_up(fd, condition):
            say("released", number)
            os.close(fd)
            return False
        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IOCondition.HUP, on_hang_up)
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)

    def on_input(self, fd, condition):
        data = os.read(fd, 4096)
        if not data:
            self.loop.quit()
            return False
        self.pending += data
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            self.bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                 "PrepareForSleep", GLib.Variant("(b)", (line.strip() == b"true",)))
            self.bus.flush_sync(None)
            say("emitted")
        return True


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    loop = GLib.MainLoop()
    login1 = Login1(bus, loop)
    bus.register_object("/org/freedesktop/login1", INTERFACE, login1.on_method_call, None, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", ("org.freedesktop.login1", DO_NOT_QUEUE)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != PRIMARY_OWNER:
        sys.exit("org.freedesktop.login1 is owned already")
    say("owner")
    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IOCondition.IN | GLib.IOCondition.HUP,
                          login1.on_input)
    loop.run()


if __name__ == "__main__":
    main()
