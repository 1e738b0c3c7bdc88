#!/usr/bin/env bash
# A publisher with several projects, under a window manager: three project
# windows tiled and cascaded from the Window menu and switched with the
# keyboard. Where the windows are and which one is active is read from the
# accessibility bus, as a screen reader learns it.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup projects_and_windows
export HERE="$here"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_window_manager
  first_start_without_greetings
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_main_window
  frames() { timeout 60 /usr/bin/python3 "$HERE/atspi_frames.py" "Brimvale License Manager" "^License File Properties$" | sort -t "	" -k2,2n -k3,3n; }
  positions() { frames | cut -f2,3 | sort -u | wc -l; }

  for _ in 1 2 3; do
    xdotool windowfocus --sync "$wid" key ctrl+n
    sleep 0.3
  done
  three_frames() { [ "$(frames | wc -l)" -eq 3 ]; }
  wait_until three_frames || { echo "three project windows did not open" >&2; frames >&2; exit 1; }

  # Window, Tile: three places in a grid, each the size it was.
  before=$(frames | cut -f4,5 | sort -u)
  open_menu "$wid" alt+w t
  sleep 0.5
  screenshot tiled
  frames > "$E2E_DIR/tiled"
  [ "$(cut -f2,3 "$E2E_DIR/tiled" | sort -u | wc -l)" -eq 3 ] || { echo "tile left windows on one place" >&2; cat "$E2E_DIR/tiled" >&2; exit 1; }
  [ "$(cut -f4,5 "$E2E_DIR/tiled" | sort -u)" = "$before" ] || { echo "tile resized the windows" >&2; cat "$E2E_DIR/tiled" >&2; exit 1; }
  # A grid of two columns: the top row side by side, the third window below
  # the first; too large to fit, they overlap evenly, each title bar in reach.
  /usr/bin/python3 - "$E2E_DIR/tiled" <<"PY"
import sys
rows = sorted([list(map(int, l.split("\t")[1:5])) for l in open(sys.argv[1])], key=lambda r: (r[1], r[0]))
top = [r for r in rows if r[1] == rows[0][1]]
assert len(top) == 2 and top[1][0] >= top[0][0] + top[0][2] // 2, ("top row not side by side", rows)
assert rows[2][0] == rows[0][0] and rows[2][1] > rows[0][1], ("third window not below the first", rows)
PY

  # Window, Cascade: each one step further down and right.
  open_menu "$wid" alt+w c
  sleep 0.5
  screenshot cascaded
  frames > "$E2E_DIR/cascaded"
  /usr/bin/python3 - "$E2E_DIR/cascaded" <<"PY"
import sys
rows = sorted([list(map(int, l.split("\t")[1:3])) for l in open(sys.argv[1])])
steps = {(b[0] - a[0], b[1] - a[1]) for a, b in zip(rows, rows[1:])}
assert len(steps) == 1 and list(steps)[0][0] > 0 and list(steps)[0][0] == list(steps)[0][1], ("not cascaded", rows)
PY

  # Ctrl+F6 and Ctrl+Shift+F6 move the activation round the windows.
  active() { frames | awk -F "\t" "\$6 == \"active\" {print \$2\",\"\$3}"; }
  first=$(active)
  xdotool windowfocus --sync "$wid" key ctrl+F6
  sleep 0.3
  second=$(active)
  [ -n "$second" ] && [ "$second" != "$first" ] || { echo "Ctrl+F6 did not switch ($first -> $second)" >&2; frames >&2; exit 1; }
  xdotool key ctrl+shift+F6
  sleep 0.3
  [ "$(active)" = "$first" ] || { echo "Ctrl+Shift+F6 did not switch back" >&2; frames >&2; exit 1; }
  screenshot switched
  exit_through_menu
'
echo "1 passed, 0 failed"
