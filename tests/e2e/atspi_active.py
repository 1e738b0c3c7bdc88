#!/usr/bin/python3
"""Prints the window that is active now, as a screen reader learns it from
the accessibility bus: "APPLICATION<TAB>WINDOW", or nothing. This works on
Wayland too, where no other client may ask the compositor."""
import pyatspi


def main():
    pyatspi.setTimeout(1000, 5000)
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        try:
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if window is not None and window.getState().contains(pyatspi.STATE_ACTIVE):
                    print(f"{app.name}\t{window.name}")
                    return
        except Exception:  # an application that went away meanwhile
            continue


main()
