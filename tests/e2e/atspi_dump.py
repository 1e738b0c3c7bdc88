#!/usr/bin/python3
"""atspi_dump.py WINDOW: prints what assistive technology can read of the
running program's window whose name starts with WINDOW, one line per object:
its role, name, description, and its text and value where it offers them."""
import sys
import time

import pyatspi


def lines(node, depth=0):
    if node is None or depth > 30:
        return
    fields = [node.getRoleName(), node.name or "", node.description or ""]
    try:
        text = node.queryText()
        fields.append("text=" + text.getText(0, -1))
    except NotImplementedError:
        pass
    try:
        fields.append("value=" + str(node.queryValue().currentValue))
    except NotImplementedError:
        pass
    yield "\t".join(fields)
    for child in node:
        yield from lines(child, depth + 1)


def main():
    pyatspi.setTimeout(1000, 5000)
    deadline = time.time() + 45
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "Brimvale License Manager":
                continue
            for window in app:
                if window is not None and (window.name or "").startswith(sys.argv[1]):
                    print("\n".join(lines(window)))
                    return
        time.sleep(0.3)
    raise SystemExit(f"no window {sys.argv[1]!r}... on the accessibility bus")


main()
