#!/usr/bin/python3
"""atspi_text.py PREFIX [WINDOW]: waits until the running program shows
something (a label, a list cell) whose accessible name starts with PREFIX,
inside its window whose name starts with WINDOW when given, read from the
accessibility bus; prints that name."""
import sys
import time

import pyatspi


def named(prefix):
    return lambda a: a is not None and (a.name or "").startswith(prefix)


def main():
    prefix = sys.argv[1]
    window = sys.argv[2] if len(sys.argv) > 2 else None
    deadline = time.time() + 45
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "Brimvale License Manager":
                continue
            # Only the window asked about: the whole program's tree is slow to walk.
            roots = [w for w in app if w is not None and window is not None and (w.name or "").startswith(window)]
            for root in roots or [app]:
                found = pyatspi.findDescendant(root, named(prefix))
                if found is not None:
                    print(found.name)
                    return
        time.sleep(0.3)
    raise SystemExit(f"nothing named {prefix!r}... in {window or 'the program'}")


main()
