"""Reads the menu bars of one process from outside, through the accessibility bus, and prints
them as JSON: for each window (by title) its menus with their items, each item with its
name, whether it is visible, and its extents on the screen (x, y, width, height; zeros while
not shown). Runs under a Python that has the GObject bindings of AT-SPI."""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def item_of(node):
    states = node.get_state_set()
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return {
        "name": node.get_name(),
        "visible": states.contains(Atspi.StateType.VISIBLE),
        "showing": states.contains(Atspi.StateType.SHOWING),
        "extents": [extents.x, extents.y, extents.width, extents.height],
        "children": [item_of(node.get_child_at_index(i)) for i in range(node.get_child_count())
                     if node.get_child_at_index(i).get_role() in (Atspi.Role.MENU_ITEM, Atspi.Role.MENU)],
    }


def menu_bar_of(node, depth=0):
    if node.get_role() == Atspi.Role.MENU_BAR:
        return node
    if depth > 6:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        found = menu_bar_of(child, depth + 1)
        if found:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    windows = {}
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is None or application.get_process_id() != pid:
            continue
        for j in range(application.get_child_count()):
            frame = application.get_child_at_index(j)
            bar = menu_bar_of(frame)
            if bar is not None:
                entry = item_of(bar)
                entry["showing"] = frame.get_state_set().contains(Atspi.StateType.SHOWING) and entry["showing"]
                windows[frame.get_name()] = entry
    print(json.dumps(windows))


main()
