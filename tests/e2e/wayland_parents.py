#!/usr/bin/python3
"""wayland_parents.py LOG TITLE: reads a program's WAYLAND_DEBUG log and
prints the parent that the newest toplevel titled TITLE named with
xdg_toplevel.set_parent: "main" for the main window's toplevel, "none", or
which other toplevel. Fails when no toplevel had that title.
Object numbers are used again once freed, so each toplevel is followed from
the request that made it."""
import re
import sys

MAIN_TITLE = "Brimvale License Manager"
made = re.compile(r"-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\)")
titled = re.compile(r'-> xdg_toplevel@(\d+)\.set_title\("(.*)"\)$')
parented = re.compile(r"-> xdg_toplevel@(\d+)\.set_parent\((?:xdg_toplevel@(\d+)|nil)\)")


def main():
    log, want = sys.argv[1], sys.argv[2]
    # Each toplevel made is one entry; current maps an object number to the
    # entry it stands for now.
    parents, current, main_toplevel, newest = [], {}, None, None
    with open(log, errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if m := made.search(line):
                current[m[1]] = len(parents)
                parents.append(None)
            elif (m := titled.search(line)) and m[1] in current:
                if m[2] == MAIN_TITLE and main_toplevel is None:
                    main_toplevel = current[m[1]]
                if m[2] == want:
                    newest = current[m[1]]
            elif (m := parented.search(line)) and m[1] in current:
                parents[current[m[1]]] = current.get(m[2]) if m[2] else None
    if newest is None:
        return 1
    found = parents[newest]
    print("main" if found is not None and found == main_toplevel
          else "none" if found is None else f"toplevel number {found + 1} of those made")
    return 0


sys.exit(main())
