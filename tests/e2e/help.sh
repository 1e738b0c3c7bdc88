#!/usr/bin/env bash
# Help as a new user meets it: a right click on a tool button shows its
# pop-up text; F1 opens the help viewer at the contents, and with a project
# window open at the General page's topic.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup help

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_main_window
  before=$(xdotool search --onlyvisible --name "" 2>/dev/null | wc -l)
  xdotool mousemove 62 40 click 3
  sleep 0.5
  after=$(xdotool search --onlyvisible --name "" 2>/dev/null | wc -l)
  [ "$after" -gt "$before" ] || { echo "no pop-up window appeared" >&2; exit 1; }
  screenshot popup
  xdotool key Escape
  sleep 0.3
  xdotool windowfocus --sync "$wid" key F1
  viewer=$(wait_for_window "^Brimvale License Manager Help$")
  screenshot contents
  new_project
  xdotool windowfocus --sync "$wid" key F1
  sleep 0.8
  screenshot
  xdotool windowclose "$viewer" 2>/dev/null || xdotool windowunmap "$viewer"
  sleep 0.3
  exit_through_menu
'
echo "1 passed, 0 failed"
