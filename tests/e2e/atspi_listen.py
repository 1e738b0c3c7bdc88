#!/usr/bin/python3
"""atspi_listen.py LOG: listens on the accessibility bus, as any program of
the desktop can, to the events that carry text (text inserted and deleted,
the caret, names, descriptions and values changed, states) and writes each
to LOG as one line of JSON, until it gets SIGTERM. A line {"ready": true}
comes first, once the listeners are registered."""
import json
import signal
import sys

import pyatspi
from gi.repository import GLib

KINDS = ("object:text-changed", "object:text-caret-moved", "object:text-selection-changed",
         "object:property-change", "object:state-changed", "object:children-changed",
         "object:active-descendant-changed", "focus:", "window:")


def main():
    log = open(sys.argv[1], "a", encoding="utf-8", buffering=1)
    pyatspi.setTimeout(1000, 5000)

    def heard(event):
        line = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2,
                "data": "" if event.any_data is None else str(event.any_data)}
        if event.type.startswith("object:text-changed"):
            try:  # which kind of field said it, for whoever reads a failure
                line["role"] = event.source.getRoleName()
                line["name"] = event.source.name
            except Exception:
                pass
        log.write(json.dumps(line, ensure_ascii=False) + "\n")

    pyatspi.Registry.registerEventListener(heard, *KINDS)
    log.write(json.dumps({"ready": True}) + "\n")
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()


main()
