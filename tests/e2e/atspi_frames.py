#!/usr/bin/python3
"""Prints, for each object of the application APP whose name matches the
regular expression PATTERN, one line "NAME<TAB>X<TAB>Y<TAB>WIDTH<TAB>HEIGHT<TAB>active|-<TAB>ROLE<TAB>showing|hidden"
with its screen extents, as a screen reader learns them from the
accessibility bus. Usage: atspi_frames.py APP PATTERN"""
import re
import sys

import pyatspi


def walk(node, depth, pattern):
    if node is None or depth > 12:
        return
    try:
        name = node.name or ""
        if pattern.search(name) and node.getRole() != pyatspi.ROLE_MENU_ITEM:
            e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            state = node.getState()
            active = "active" if state.contains(pyatspi.STATE_ACTIVE) or state.contains(pyatspi.STATE_FOCUSED) else "-"
            showing = "showing" if state.contains(pyatspi.STATE_SHOWING) else "hidden"
            print(f"{name}\t{e.x}\t{e.y}\t{e.width}\t{e.height}\t{active}\t{node.getRoleName()}\t{showing}")
            return
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), depth + 1, pattern)
    except Exception:  # an object that went away meanwhile
        return


def main():
    pyatspi.setTimeout(1000, 5000)
    pattern = re.compile(sys.argv[2])
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == sys.argv[1]:
            walk(app, 0, pattern)


main()
