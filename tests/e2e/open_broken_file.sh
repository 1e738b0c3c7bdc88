#!/usr/bin/env bash
# Opening a file that is not a project says "Open Failed", leaves an empty
# project window and does not touch the file.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup open_broken_file
write_settings 0 0
export BROKEN="$E2E_DIR/broken.lpj"
printf '{"format": "Brimvale License Project", "version": 1, "CoName": ' > "$BROKEN"
cp "$BROKEN" "$E2E_DIR/original"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_program
  wid=$(wait_for_window "^Brimvale License Manager$")
  maximize "$wid"
  xdotool windowfocus --sync "$wid" key ctrl+o
  dialog=$(wait_for_window "^Open Project File$")
  xdotool windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 5 "$BROKEN"
  xdotool key Return
  sleep 0.6
  screenshot
  box_key "$wid" Return
  # The empty project window has the focus in a field, where Ctrl+X cuts.
  xdotool windowfocus --sync "$wid" key alt+f
  sleep 0.3
  xdotool key x
  wait_for_exit
'
cmp "$BROKEN" "$E2E_DIR/original"
expect_in_file "$BRIMVALE_REGISTRY_DIR/HKEY_CURRENT_USER.reg" '"LastProjectSaved"=" "'
echo "1 passed, 0 failed"
