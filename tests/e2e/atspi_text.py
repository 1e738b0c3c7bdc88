#!/usr/bin/python3
"""Waits until the running program shows something (a label, a list cell)
whose accessible name starts with the text given as the argument, read from
the accessibility bus; prints that name."""
import sys
import time

import pyatspi


def main():
    prefix = sys.argv[1]
    deadline = time.time() + 20
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "brimvale_license_manager":
                found = pyatspi.findDescendant(app, lambda a: a is not None and (a.name or "").startswith(prefix))
                if found is not None:
                    print(found.name)
                    return
        time.sleep(0.3)
    raise SystemExit(f"nothing named {prefix!r}...")


main()
