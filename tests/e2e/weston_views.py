#!/usr/bin/python3
"""weston_views.py: the top-level windows on weston's screen, read from
weston's scene graph (weston-debug; weston runs with --debug), one line each:
TITLE<TAB>X<TAB>Y<TAB>WIDTH<TAB>HEIGHT, the frame Qt draws included. The
clients themselves cannot learn where their windows stand on Wayland."""
import re
import subprocess
import sys

graph = subprocess.run(["weston-debug", "scene-graph"], capture_output=True, text=True, timeout=20).stdout
view = re.compile(r"View \d+ \(role xdg_toplevel,.*top-level window '(.*)' of .*\):\n\s+position: "
                  r"\((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")
found = False
for title, x1, y1, x2, y2 in view.findall(graph):
    x1, y1, x2, y2 = map(int, (x1, y1, x2, y2))
    print(f"{title}\t{x1}\t{y1}\t{x2 - x1}\t{y2 - y1}")
    found = True
sys.exit(0 if found else 1)
