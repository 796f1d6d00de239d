#!/usr/bin/env python3
"""A small assistive-technology client for the benchmarks.

    at_listener.py REPORT_FILE

It registers on the accessibility bus for the events Orca 43 listens to, so
that Qt's AT-SPI bridge in the measured program really sends them, and
handles them as Orca does: queued as they come and handled one after the
other when the main loop is idle. For every event it asks the source for its
state and role (Orca's first test of each event); for a window that becomes
active it looks, as Orca does before it speaks a window, through the
window's showing objects for labels (not into lists, tables and drop-down
lists); for an object that takes the focus it reads what Orca speaks: name,
role, states, description and label, and in a list or table the cells of the
focused row with their column headers.

When it reaches a name change of an object named "at-marker-..." it writes
that name as a line to REPORT_FILE: the program that changed the name then
knows that every event it sent before has been handled.

It prints "ready" once every listener is registered; on SIGTERM it prints the
number of events it handled to standard error and ends.
"""
import collections
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The events Orca 43's default script listens to.
EVENTS = [
    "focus:",
    "document:reload",
    "document:load-complete",
    "document:load-stopped",
    "mouse:button",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
    "object:text-caret-moved",
    "object:text-changed:delete",
    "object:text-changed:insert",
    "object:text-attributes-changed",
    "object:text-selection-changed",
    "object:active-descendant-changed",
    "object:children-changed:add",
    "object:children-changed:remove",
    "object:state-changed:active",
    "object:state-changed:busy",
    "object:state-changed:focused",
    "object:state-changed:showing",
    "object:state-changed:checked",
    "object:state-changed:pressed",
    "object:state-changed:indeterminate",
    "object:state-changed:expanded",
    "object:state-changed:selected",
    "object:state-changed:sensitive",
    "object:selection-changed",
    "object:value-changed",
    "object:column-reordered",
    "object:row-reordered",
    "window:activate",
    "window:deactivate",
    "window:create",
    "window:destroy",
]

# Containers whose insides Orca does not search for a window's labels.
SKIPPED_ROLES = {
    Atspi.Role.COMBO_BOX, Atspi.Role.LIST_BOX, Atspi.Role.MENU, Atspi.Role.MENU_BAR,
    Atspi.Role.SCROLL_PANE, Atspi.Role.SPLIT_PANE, Atspi.Role.TABLE, Atspi.Role.TREE,
    Atspi.Role.TREE_TABLE, Atspi.Role.LIST,
}
TABLE_ROLES = {Atspi.Role.TABLE, Atspi.Role.TREE_TABLE, Atspi.Role.LIST, Atspi.Role.TREE}
MARKER_PREFIX = "at-marker-"

queue = collections.deque()
counts = {"events": 0, "presented": 0}
report = None


def showing(obj):
    return obj.get_state_set().contains(Atspi.StateType.SHOWING)


def look_for_labels(obj):
    """Orca's search for the labels of a window, before it speaks it."""
    for index in range(obj.get_child_count()):
        child = obj.get_child_at_index(index)
        if child is None or not showing(child):
            continue
        role = child.get_role()
        if role in (Atspi.Role.LABEL, Atspi.Role.STATIC):
            child.get_relation_set()
            child.get_name()
        if role not in SKIPPED_ROLES:
            look_for_labels(child)


def present(obj):
    """Reads what a screen reader says for an object that took the focus."""
    obj.get_name()
    obj.get_role()
    obj.get_state_set()
    obj.get_description()
    for relation in obj.get_relation_set():
        for index in range(relation.get_n_targets()):
            relation.get_target(index).get_name()
    parent = obj.get_parent()
    if parent is None or parent.get_role() not in TABLE_ROLES:
        return
    table = parent.get_table()
    if table is None:
        return
    row = table.get_row_at_index(obj.get_index_in_parent())
    table.get_n_rows()
    for column in range(table.get_n_columns()):
        cell = table.get_accessible_at(row, column)
        if cell is not None:
            cell.get_name()
        header = table.get_column_header(column)
        if header is not None:
            header.get_name()


def handle(event):
    source = event.source
    kind = event.type
    if kind == "object:property-change:accessible-name":
        name = source.get_name()
        if name.startswith(MARKER_PREFIX):
            report.write(name + "\n")
            report.flush()
            return
    # Orca's first look at every event: is the source alive, what is it.
    source.get_state_set()
    source.get_role()
    if kind == "window:activate":
        source.get_name()
        look_for_labels(source)
    elif kind.startswith("focus:") or (kind == "object:state-changed:focused" and event.detail1 == 1):
        present(source)
        counts["presented"] += 1
    elif kind == "object:active-descendant-changed" and isinstance(event.any_data, Atspi.Accessible):
        present(event.any_data)
        counts["presented"] += 1


def handle_queued():
    while queue:
        event = queue.popleft()
        counts["events"] += 1
        try:
            handle(event)
        except GLib.Error:
            pass  # a source that is gone: Orca drops the event too
    return False


def on_event(event):
    # Queued, as Orca does, and handled once the main loop is idle: questions
    # asked while handling one event never let a later one overtake it.
    if not queue:
        GLib.idle_add(handle_queued)
    queue.append(event)


def end(*_):
    print("at_listener: %d events handled, %d presented" % (counts["events"], counts["presented"]),
          file=sys.stderr, flush=True)
    Atspi.event_quit()


def main():
    global report
    report = open(sys.argv[1], "a", encoding="utf-8")
    Atspi.init()
    listener = Atspi.EventListener.new(on_event)
    for event in EVENTS:
        listener.register(event)
    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    # Python sees a signal only when the main loop lets it run.
    GLib.timeout_add(100, lambda: True)
    print("ready", flush=True)
    Atspi.event_main()


if __name__ == "__main__":
    main()
