#!/usr/bin/env bash
# After "--" every argument is a project to open, even one named like one of
# Qt's own options: "-- -platform -reverse good.lpj" opens three project
# windows and hands Qt nothing.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup command_line_files
export HERE="$here"
for name in -platform -reverse good.lpj; do
  printf '{"format": "Brimvale License Project", "version": 1, "HostProductName": "%s"}\n' "$name" >"$HOME/$name"
done

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  fail() { echo "$*" >&2; screenshot failure; exit 1; }
  first_start_without_greetings
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_program -- -platform -reverse good.lpj
  wid=$(wait_for_window "^Brimvale License Manager$")
  for name in -platform -reverse good.lpj; do
    timeout 60 /usr/bin/python3 "$HERE/atspi_caption.py" "$name License Project" || fail "$name did not open"
  done
  screenshot
  exit_through_menu
'
echo "1 passed, 0 failed"
