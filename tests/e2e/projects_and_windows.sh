#!/usr/bin/env bash
# A publisher with several projects, under a window manager: the Projects
# list shown from the Window menu, a folder of three projects and a damaged
# file added, a licensee found by part of an e-mail address, opened with
# Enter, a change saved in its window and the list following it; then three
# project windows tiled and cascaded from the Window menu and switched with
# the keyboard. What the list and the windows show is read from the
# accessibility bus, as a screen reader learns it.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup projects_and_windows
export HERE="$here" FOLDER="$E2E_DIR/customers"
mkdir -p "$FOLDER/widgets"
/usr/bin/python3 - "$FOLDER" <<'PY'
import json, sys
people = [("acme", "Widget Pro", "Acme Ltd", "jo@acme.example"),
          ("bolt", "Widget Pro", "Bolt & Sons", "sam@bolt.example"),
          ("widgets/cog", "Gadget", "Cog Works", "ann@cogworks.example")]
for name, product, company, mail in people:
    json.dump({"format": "Brimvale License Project", "version": 1, "HostProductName": product,
               "HostDescription": "", "HostSerialNumber": "SN-" + name[-4:], "CoName": company, "UserName": "",
               "UserAddress1": "", "UserAddress2": "", "UserAddress3": "", "UserPhone": "", "UserEMail": mail},
              open(f"{sys.argv[1]}/{name}.lpj", "w"), indent=4)
open(f"{sys.argv[1]}/damaged.lpj", "w").write('{"format": "Brimvale License Project", "version": 1, "CoName": ')
PY

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_window_manager
  first_start_without_greetings
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_main_window
  cells() { timeout 60 /usr/bin/python3 "$HERE/atspi_frames.py" "Brimvale License Manager" "$1" | cut -f1 | sort; }
  click_on() {  # click_on NAME_REGEX [ROLE]: a click in the middle of the object
    local x y w h
    read -r x y w h < <(timeout 60 /usr/bin/python3 "$HERE/atspi_frames.py" "Brimvale License Manager" "$1" \
                          | awk -F "\t" -v role="${2:-}" "role == \"\" || \$7 == role" | head -1 | cut -f2-5)
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  }

  # Window, Projects List; Add Folder... chooses the folder.
  open_menu "$wid" alt+w p
  listed() { timeout 60 /usr/bin/python3 "$HERE/atspi_frames.py" "Brimvale License Manager" "^Search the projects$" | grep -q "	showing$"; }
  wait_until listed || { echo "the Projects list did not show" >&2; exit 1; }
  click_on "^Add Folder"
  dialog=$(wait_for_window "^Add Folder to the Projects List$")
  xdotool windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 5 "$FOLDER"
  xdotool key Return
  wait_until no_window_named "^Add Folder to the Projects List$"
  four_rows() { [ "$(cells "\\.lpj$" | wc -l)" -eq 4 ]; }
  wait_until four_rows || { echo "the list does not show the four files" >&2; cells "." >&2; exit 1; }
  screenshot listed
  # The damaged file is listed too, with its reason as tool tip (not read here).
  cells "\\.lpj$" | grep -qx "damaged.lpj" || { echo "the damaged file is not listed" >&2; cells "\\.lpj$" >&2; exit 1; }

  # Part of an e-mail address finds one licensee; Enter opens it.
  click_on "^Search the projects$"
  xdotool type --delay 20 "BOLT.ex"
  one_row() { [ "$(cells "@" | wc -l)" -eq 1 ]; }
  wait_until one_row || { echo "the search did not narrow the list to one row" >&2; cells "@" >&2; exit 1; }
  [ "$(cells "@")" = "sam@bolt.example" ] || { echo "the search found $(cells "@")" >&2; exit 1; }
  screenshot found
  xdotool key Return
  wait_until project_window_shown || { echo "Enter did not open the project" >&2; exit 1; }
  opened() { cells "^bolt.lpj License Project$" | grep -q .; }
  wait_until opened || { echo "bolt.lpj did not open" >&2; cells "License" >&2; exit 1; }

  # A change saved in its window shows in the list.
  click_on "^Company Name$" text
  xdotool key ctrl+a
  xdotool type --delay 5 "Bolt Brothers"
  xdotool key ctrl+s
  box_key "$wid" Return
  click_on "^Search the projects$"
  xdotool key ctrl+a BackSpace
  followed() { cells "^Bolt Brothers$" | grep -q .; }
  wait_until followed || { echo "the list did not follow the saved change" >&2; cells "Bolt" >&2; exit 1; }
  screenshot followed
  xdotool windowfocus --sync "$wid" key ctrl+F4
  closed() { ! opened; }
  wait_until closed || { echo "Ctrl+F4 did not close the project" >&2; exit 1; }
  # Window, Projects List again hides the list: the project windows get the frame.
  open_menu "$wid" alt+w p
  hidden() { ! listed; }
  wait_until hidden || { echo "the Projects list did not hide" >&2; exit 1; }

  frames() { timeout 60 /usr/bin/python3 "$HERE/atspi_frames.py" "Brimvale License Manager" "^License File Properties$" | sort -t "	" -k2,2n -k3,3n; }
  positions() { frames | cut -f2,3 | sort -u | wc -l; }

  frame_count() { [ "$(frames | wc -l)" -eq "$1" ]; }
  for count in 1 2 3; do
    xdotool windowfocus --sync "$wid" key ctrl+n
    wait_until frame_count "$count" || { echo "$count project windows did not open" >&2; frames >&2; exit 1; }
  done
  # moved_from FILE: the windows stand elsewhere than in FILE, and stand still
  # (the same twice over).
  moved_from() {
    local now
    now=$(frames | cut -f2,3)
    [ "$now" != "$(cut -f2,3 "$1")" ] && [ "$now" = "$(frames | cut -f2,3)" ]
  }

  # Window, Tile: three places in a grid, each the size it was.
  before=$(frames | cut -f4,5 | sort -u)
  frames > "$E2E_DIR/opened"
  open_menu "$wid" alt+w t
  wait_until moved_from "$E2E_DIR/opened" || { echo "Tile moved no window" >&2; frames >&2; exit 1; }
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
  wait_until moved_from "$E2E_DIR/tiled" || { echo "Cascade moved no window" >&2; frames >&2; exit 1; }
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
  switched() { local now; now=$(active); [ -n "$now" ] && [ "$now" != "$first" ]; }
  xdotool windowfocus --sync "$wid" key ctrl+F6
  wait_until switched || { echo "Ctrl+F6 did not switch (from $first)" >&2; frames >&2; exit 1; }
  active_is() { [ "$(active)" = "$1" ]; }
  xdotool key ctrl+shift+F6
  wait_until active_is "$first" || { echo "Ctrl+Shift+F6 did not switch back" >&2; frames >&2; exit 1; }
  screenshot switched
  exit_through_menu
'
echo "1 passed, 0 failed"
