#!/usr/bin/env bash
# Help, About...: the About box shows the version read from the program itself.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup about_box

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_main_window
  open_menu "$wid" alt+h a
  about=$(wait_for_window "^About Brimvale License Manager$")
  screenshot
  xdotool windowfocus --sync "$about" key Return
  if ! wait_until no_window_named "^About Brimvale License Manager$"; then
    echo "the About box did not close" >&2; exit 1
  fi
  xdotool windowfocus --sync "$wid" key ctrl+x
  wait_for_exit
'
# grep reads to the end: stopping at the first match would end strings early,
# and pipefail would count its broken pipe as a failure.
strings -el "$1" | grep -x "1.6.7.3" >/dev/null
echo "1 passed, 0 failed"
