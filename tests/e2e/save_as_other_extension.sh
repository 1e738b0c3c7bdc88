#!/usr/bin/env bash
# Save As with a name that has another extension writes the project under
# the ".lpj" name beside it, and that is the name the settings remember.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup save_as_other_extension
export CHOSEN="$E2E_DIR/contract.txt"
echo "not a project" > "$CHOSEN"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_main_window
  new_project
  xdotool type --delay 5 "Gadget"
  open_menu "$wid" alt+f Down Down Down Return
  dialog=$(wait_for_window "^Save License File As")
  xdotool windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 5 "$CHOSEN"
  xdotool key Return
  wait_for_box "$wid" >/dev/null
  screenshot
  box_key "$wid" Return
  exit_through_menu
'
[ "$(cat "$CHOSEN")" = "not a project" ] || { echo "the chosen file was touched" >&2; exit 1; }
expect_in_file "$E2E_DIR/contract.lpj" '"HostProductName": "Gadget"'
expect_in_file "$E2E_STORE" "\"LastProjectSaved\"=\"$E2E_DIR/contract.lpj\""
echo "1 passed, 0 failed"
