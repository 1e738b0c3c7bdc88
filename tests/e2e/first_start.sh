#!/usr/bin/env bash
# First start of the real program on a virtual X server: the main window
# appears with its title, Ctrl+X ends it, and the settings reach the store.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup first_start

# A first start greets the user; this journey goes straight to the main window.
write_settings 0 0

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_program
  wid=$(wait_for_window "^Brimvale License Manager$")
  screenshot
  xdotool windowfocus --sync "$wid" key ctrl+x
  wait_for_exit
'

store="$BRIMVALE_REGISTRY_DIR/HKEY_CURRENT_USER.reg"
expect_in_file "$store" '"ShowProjectDefinitionDialog"=dword:00000000'
expect_in_file "$store" '"LastProjectSaved"=" "'
expect_in_file "$store" '"BUExt"=".BAK"'
expect_in_file "$store" '"ShowTips"=dword:00000000'
echo "1 passed, 0 failed"
