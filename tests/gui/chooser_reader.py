"""Reads one of a process's GTK file choosers from outside, through the accessibility bus, and
prints it as JSON: {"active": whether it has the focus, "files": the names in its list of
files, "selected": the selected ones, "text": the text of the focused entry (the location or
the name field) or null, "menu": whether a popup menu of its own (the format chooser's) is
shown}; {} when no chooser whose title matches the pattern TITLE is shown. Runs under a Python
that has the GObject bindings of AT-SPI.

    chooser_reader.py PID TITLE
"""

import json
import re
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def has(node, state):
    return node.get_state_set().contains(state)


def walk(node, found, depth=0):
    """Collects the file table, the focused entry and shown menus below `node`; looks only at
    what is shown."""
    if node is None or depth > 30:
        return
    role = node.get_role()
    if role == Atspi.Role.TABLE and node.get_name() == "Files":
        found["table"] = node
        return
    if role == Atspi.Role.TEXT and has(node, Atspi.StateType.FOCUSED):
        text = node.get_text_iface()
        found["text"] = text.get_text(0, text.get_character_count()) if text else ""
    if role == Atspi.Role.MENU and has(node, Atspi.StateType.SHOWING):
        found["menu"] = True
    if not has(node, Atspi.StateType.SHOWING) and role != Atspi.Role.COMBO_BOX:
        return
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), found, depth + 1)


def name_of(cell):
    """The file name in a cell of the Name column: the cell's own name or its named child's."""
    if cell.get_name():
        return cell.get_name()
    for i in range(cell.get_child_count()):
        child = cell.get_child_at_index(i)
        if child is not None and child.get_name():
            return child.get_name()
    return ""


def main():
    pid, title = int(sys.argv[1]), sys.argv[2]
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is None or application.get_process_id() != pid:
            continue
        for j in range(application.get_child_count()):
            # Only the chooser: the page's window does not answer while its page waits in a call.
            frame = application.get_child_at_index(j)
            if frame is None or frame.get_role() != Atspi.Role.FILE_CHOOSER or not re.fullmatch(title, frame.get_name()):
                continue
            found = {"text": None, "menu": False}
            walk(frame, found)
            files, selected = [], []
            table = found.get("table")
            if table is not None:
                cells = table.get_table_iface()
                for row in range(cells.get_n_rows()):
                    cell = cells.get_accessible_at(row, 0)
                    if cell is None:
                        continue
                    files.append(name_of(cell))
                    if has(cell, Atspi.StateType.SELECTED) and cells.is_row_selected(row):
                        selected.append(name_of(cell))
            print(json.dumps({"active": has(frame, Atspi.StateType.ACTIVE), "files": files,
                              "selected": selected, "text": found["text"], "menu": found["menu"]}))
            return
    print("{}")


main()
