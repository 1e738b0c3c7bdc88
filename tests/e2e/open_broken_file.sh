#!/usr/bin/env bash
# Opening a file that is not a project says "Open Failed", leaves an empty
# project window and does not touch the file.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup open_broken_file
export BROKEN="$E2E_DIR/broken.lpj"
printf '{"format": "Brimvale License Project", "version": 1, "CoName": ' > "$BROKEN"
cp "$BROKEN" "$E2E_DIR/original"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_main_window
  open_through_dialog "$BROKEN"
  wait_for_box "$wid" >/dev/null
  screenshot
  box_key "$wid" Return
  exit_through_menu
'
cmp "$BROKEN" "$E2E_DIR/original"
expect_in_file "$E2E_STORE" '"LastProjectSaved"=" "'
echo "1 passed, 0 failed"
