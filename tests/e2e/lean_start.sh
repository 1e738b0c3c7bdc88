#!/usr/bin/env bash
# Opening the main window and a project window draws every picture from the
# program's own ready pixels: no image plugin or icon engine is loaded on the way.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup lean_start

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_main_window
  new_project
  screenshot
  loaded=$(grep -oE "/qt6/plugins/(imageformats|iconengines)/[^ ]+" "/proc/$E2E_PID/maps" | sort -u || true)
  if [ -n "$loaded" ]; then
    echo "plugins loaded while starting: $loaded" >&2; exit 1
  fi
  exit_through_menu
'
echo "1 passed, 0 failed"
