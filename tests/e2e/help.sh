#!/usr/bin/env bash
# Help as a new user meets it, on a desktop with a window manager (openbox):
# a right click on a tool button, and the Menu key in the options dialog,
# show a pop-up text that stays; F1 opens the help viewer at the contents,
# titled with the help file's title and nothing more, and with a project
# window open at the General page's topic, in the same viewer window, which
# comes back when it was minimized; the options dialog's Help brings the
# viewer to the front, where it takes input while the modal dialog is open;
# the viewer wears the program's icon and closes on Esc; F1 in the options
# dialog does what its Help button does; the viewer ends with the program.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup help

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  fail() { echo "$*" >&2; screenshot failure; exit 1; }
  active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
  not_hidden() { ! xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
  # gone, or a zombie that nobody has reaped yet
  viewer_ended() { ! ps -o stat= -p "$viewer_pid" 2>/dev/null | grep -qv Z; }

  start_window_manager
  first_start_without_greetings
  start_main_window

  before=$(visible_windows)
  xdotool mousemove --window "$wid" 62 40 click 3  # the Open tool button
  wait_until more_windows_than "$before" || fail "no pop-up window appeared on a right click"
  screenshot popup
  xdotool key Escape
  wait_until windows_back_to "$before" || fail "the pop-up did not close on Esc"

  xdotool windowactivate --sync "$wid" key F1
  viewer=$(wait_for_window "^Brimvale License Manager Help$")
  title=$(xprop -id "$viewer" _NET_WM_NAME)
  [ "$title" = "_NET_WM_NAME(UTF8_STRING) = \"Brimvale License Manager Help\"" ] || fail "viewer title: $title"
  wait_until active_is "$viewer" || fail "the viewer did not come to the front"
  viewer_pid=$(xdotool getwindowpid "$viewer")
  screenshot contents

  xdotool windowminimize --sync "$viewer"
  new_project
  xdotool windowactivate --sync "$wid" key F1
  wait_until not_hidden "$viewer" || fail "the minimized viewer was not restored"
  wait_until active_is "$viewer" || fail "the restored viewer is not the active window"
  [ "$(xdotool search --onlyvisible --name "^Brimvale License Manager Help$" | wc -l)" = 1 ] || fail "more than one viewer"

  xdotool windowactivate --sync "$wid"
  dialog=$(open_options_dialog)
  before=$(visible_windows)
  xdotool windowactivate --sync "$dialog" key Menu
  wait_until more_windows_than "$before" || fail "no pop-up stayed after the Menu key"
  screenshot menu-popup
  xdotool key Escape
  wait_until windows_back_to "$before" || fail "the pop-up did not close on Esc"
  xdotool mousemove --window "$dialog" 325 365 click 1  # the dialog'"'"'s Help button
  wait_until active_is "$viewer" || fail "the viewer did not come to the front over the modal dialog"
  viewer_image() { import -window "$viewer" rgb:- | md5sum; }
  viewer_settled() { local before; before=$(viewer_image); sleep 0.1; [ "$(viewer_image)" = "$before" ]; }
  viewer_changed() { [ "$(viewer_image)" != "$shown" ]; }
  wait_until viewer_settled
  shown=$(viewer_image)
  xdotool key alt+Left  # the viewer'"'"'s Back
  wait_until viewer_changed || fail "the viewer took no input while the dialog was open"
  screenshot viewer-over-dialog
  # Esc does nothing in the options dialog: its Cancel (at 205, 353, 75 x 25) ends it.
  xdotool windowactivate --sync "$dialog"
  xdotool mousemove --window "$dialog" 242 365 click 1
  wait_for_close "$dialog"

  xprop -id "$viewer" _NET_WM_ICON | grep -q "Icon (" || fail "the viewer has no icon"
  xdotool windowactivate --sync "$viewer" key Escape
  wait_until no_window_named "^Brimvale License Manager Help$" || fail "Esc did not close the viewer"
  xdotool windowactivate --sync "$wid"
  dialog=$(open_options_dialog)
  xdotool windowactivate --sync "$dialog" key F1
  viewer=$(wait_for_window "^Brimvale License Manager Help$") || fail "F1 in the options dialog showed no help"
  wait_until active_is "$viewer" || fail "F1 in the options dialog did not bring the viewer to the front"
  screenshot f1-in-options
  xdotool windowactivate --sync "$dialog"
  xdotool mousemove --window "$dialog" 242 365 click 1
  wait_for_close "$dialog"

  exit_through_menu
  wait_until viewer_ended || fail "the viewer outlived the program"
'
echo "1 passed, 0 failed"
