"""A small X client that offers files as text/uri-list for dragging: one window titled
"drag source" at the given position; it prints "failed" when the drop target refused the drop
and "end" when the drag is over. Needs GTK's Python bindings (python3-gi)."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def on_end(_widget, context):
    # The target's answer to the drop: taken or refused.
    if not Gdk.drag_drop_succeeded(context):
        print("failed refused", flush=True)
    print("end", flush=True)


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    uris = sys.argv[3:]
    window = Gtk.Window(title="drag source")
    window.set_default_size(120, 80)
    window.move(x, y)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                         Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    area.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
    area.connect("drag-failed", lambda _w, _c, result: print("failed", int(result), flush=True) or False)
    area.connect("drag-end", on_end)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    print("ready", flush=True)
    Gtk.main()


if __name__ == "__main__":
    main()
