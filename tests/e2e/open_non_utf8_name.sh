#!/usr/bin/env bash
# A project whose file name is not UTF-8 (Latin-1 "café.lpj"), named on the
# command line, opens and is saved back under its very bytes: no box, and no
# second file under a name with U+FFFD in it.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup open_non_utf8_name
export PROJECT="$E2E_DIR/caf"$'\xe9'".lpj"
printf '{"format": "Brimvale License Project", "version": 1, "CoName": "Before"}\n' > "$PROJECT"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_program "$PROJECT"
  wid=$(wait_for_window "^Brimvale License Manager$")
  maximize "$wid"
  wait_until project_window_shown || { echo "the project did not open" >&2; exit 1; }
  # The focus starts in the first field; a change there, then Save.
  xdotool windowfocus --sync "$wid" type --delay 5 "Typed"
  xdotool key ctrl+s
  wait_for_box "$wid" >/dev/null
  screenshot saved
  box_key "$wid" Return
  exit_through_menu
'
expect_in_file "$PROJECT" '"HostProductName": "Typed"'
expect_in_file "$PROJECT" '"CoName": "Before"'
[ "$(find "$E2E_DIR" -maxdepth 1 -name "*.lpj*" | wc -l)" = 1 ] \
  || { echo "other files beside the project:" >&2; ls "$E2E_DIR" >&2; exit 1; }
echo "1 passed, 0 failed"
