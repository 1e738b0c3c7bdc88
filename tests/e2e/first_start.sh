#!/usr/bin/env bash
# A first start with no settings: the welcome dialog greets the user before any
# other window shows; Esc leaves the empty main window and the tip of the day
# follows; Ctrl+X ends the
# program and the settings reach the store.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup first_start

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_program
  welcome=$(wait_for_window "^Welcome To Brimvale License Manager$")
  if xdotool search --onlyvisible --name "^Brimvale License Manager$" >/dev/null 2>&1; then
    echo "the main window showed before the welcome dialog closed" >&2; exit 1
  fi
  screenshot welcome
  xdotool windowfocus --sync "$welcome" key Escape
  wid=$(wait_for_window "^Brimvale License Manager$")
  maximize "$wid"
  expect_tip_of_the_day
  dismiss_tip_of_the_day "$wid" tip
  screenshot
  xdotool windowfocus --sync "$wid" key ctrl+x
  wait_for_exit
'

store="$E2E_STORE"
expect_in_file "$store" '"ShowProjectDefinitionDialog"=dword:00000001'
expect_in_file "$store" '"LastProjectSaved"=" "'
expect_in_file "$store" '"BULicenses"=dword:00000000'
expect_in_file "$store" '"BUExt"=".BAK"'
expect_in_file "$store" '"PromptDirty"=dword:00000001'
expect_in_file "$store" '"ShowTips"=dword:00000001'
expect_in_file "$store" '"CurrentTip"=dword:00000000'
echo "1 passed, 0 failed"
