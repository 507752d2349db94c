"""A stand-in for logind on a private system bus: owns org.freedesktop.login1 and, for each
line "true" or "false" read from standard input, emits PrepareForSleep with that value. Prints
"owner" once it owns the name and "emitted" after each signal has left."""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

DO_NOT_QUEUE = 4
PRIMARY_OWNER = 1


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", ("org.freedesktop.login1", DO_NOT_QUEUE)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != PRIMARY_OWNER:
        sys.exit("org.freedesktop.login1 is owned already")
    print("owner", flush=True)
    for line in sys.stdin:
        sleeping = line.strip() == "true"
        bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                        "PrepareForSleep", GLib.Variant("(b)", (sleeping,)))
        bus.flush_sync(None)
        print("emitted", flush=True)


if __name__ == "__main__":
    main()
