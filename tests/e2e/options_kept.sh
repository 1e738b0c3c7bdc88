#!/usr/bin/env bash
# The options dialog changed, Ok, Exit: the store holds the new settings, and
# the next start shows them in the dialog again.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup options_kept

change_options='
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_main_window
  dialog=$(open_options_dialog)
  # Tab order: welcome, tips, back-ups, extension, prompt, Ok.
  xdotool windowfocus --sync "$dialog" key Tab Tab space Tab ctrl+a
  xdotool type --delay 5 "OLD"
  xdotool key Tab space Tab Return
  wait_for_close "$dialog"
  xdotool windowfocus --sync "$wid" key ctrl+x
  wait_for_exit
'
e2e_run "$exe" bash -c "$change_options"
store="$E2E_STORE"
expect_in_file "$store" '"BULicenses"=dword:00000001'
expect_in_file "$store" '"BUExt"=".OLD"'
expect_in_file "$store" '"PromptDirty"=dword:00000000'

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_main_window
  dialog=$(open_options_dialog)
  screenshot
  # Esc does nothing there: Cancel (at 205, 353, 75 x 25) ends it.
  xdotool windowfocus --sync "$dialog" key Escape
  stays_shown 10 "$dialog" || { echo "Esc closed the options dialog" >&2; exit 1; }
  xdotool mousemove --window "$dialog" 242 365 click 1
  wait_for_close "$dialog"
  xdotool windowfocus --sync "$wid" key ctrl+x
  wait_for_exit
'
expect_in_file "$store" '"BUExt"=".OLD"'
echo "1 passed, 0 failed"
