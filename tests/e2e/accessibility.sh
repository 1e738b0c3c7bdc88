#!/usr/bin/env bash
# The program driven through the accessibility bus (AT-SPI), as assistive
# technology drives it: the tool buttons, the fields and the options dialog
# are found by their accessible names and used.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup accessibility
export HERE="$here"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_main_window
  timeout 60 /usr/bin/python3 "$HERE/atspi_drive.py"
  screenshot
  # The project was changed: Exit asks, and No lets the program end.
  open_menu "$wid" alt+f x
  box_key "$wid" alt+n
  wait_for_exit
'
echo "1 passed, 0 failed"
