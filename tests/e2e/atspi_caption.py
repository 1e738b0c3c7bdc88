#!/usr/bin/python3
"""Waits until the running program shows a window with the caption given as
the argument, read from the accessibility bus (a project window is a window
inside the main window, which the X server does not see)."""
import sys
import time

import pyatspi


def main():
    caption = sys.argv[1]
    deadline = time.time() + 45
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Brimvale License Manager":
                if pyatspi.findDescendant(app, lambda a: a is not None and a.name == caption) is not None:
                    return
        time.sleep(0.3)
    raise SystemExit(f"no window captioned {caption!r}")


main()
