#!/usr/bin/env bash
# A new user's first day on a desktop with a window manager: every window shows
# its caption as the desktop's title, the start-up request's open dialog comes
# up over the main window once that is on the screen, the fixed dialogs offer
# neither maximizing nor resizing, and the choices of the first start hold at
# the second.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup new_user_desktop

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_window_manager

  # expect_dialog WINDOW CAPTION: the desktop shows the caption alone, and the
  # fixed dialog asks for neither minimize nor maximize (Motif functions 0x08
  # and 0x10), and the window manager does not offer to resize it.
  expect_dialog() {
    expect_title "$1" "$2"
    local functions
    functions=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n "s/.* = 0x[0-9a-f]*, \(0x[0-9a-f]*\),.*/\1/p")
    if [ -z "$functions" ] || [ $(( functions & 0x18 )) -ne 0 ]; then
      echo "window $1 asks for minimize or maximize: $(xprop -id "$1" _MOTIF_WM_HINTS)" >&2; return 1
    fi
    if xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -qE "ACTION_RESIZE|ACTION_MAXIMIZE"; then
      echo "window $1 may be resized or maximized" >&2; return 1
    fi
  }

  start_program
  welcome=$(wait_for_window "^Welcome To Brimvale License Manager$")
  expect_dialog "$welcome" "Welcome To Brimvale License Manager"
  # Open an existing Project (two steps up from New Project), OK, with
  # "Don'\''t ask me this again" ticked.
  xdotool windowfocus --sync "$welcome" key Up Up Tab Tab Tab space shift+Tab shift+Tab space

  open=$(wait_for_window "^Open Project File$")
  main=$(xdotool search --onlyvisible --name "^Brimvale License Manager$" | head -1)
  [ -n "$main" ] || { echo "the open dialog came before the main window was on the screen" >&2; exit 1; }
  expect_title "$open" "Open Project File"
  expect_title "$main" "Brimvale License Manager"
  xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT \
    || { echo "the main window is not maximized" >&2; exit 1; }
  # Stacked over the main window.
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed "s/.*# //; s/,//g")
  main_at=$(echo $stacking | tr " " "\n" | grep -n "$(printf 0x%x "$main")$" | cut -d: -f1)
  open_at=$(echo $stacking | tr " " "\n" | grep -n "$(printf 0x%x "$open")$" | cut -d: -f1)
  [ "$open_at" -gt "$main_at" ] || { echo "the open dialog is under the main window ($stacking)" >&2; exit 1; }
  screenshot open-over-main
  xdotool windowfocus --sync "$open" key Escape

  tip=$(wait_for_window "^Brimvale License Manager Tips$")
  expect_dialog "$tip" "Brimvale License Manager Tips"
  # Esc leaves the tip open; the focus starts on "Show tips at startup". The
  # space after Esc clears that box, and once the box shows it cleared, the
  # program has handled the Esc before it.
  tip_image() { import -window "$tip" rgb:- 2>/dev/null | md5sum; }
  tip_changed() { [ "$(tip_image)" != "$before" ]; }
  before=$(tip_image)
  xdotool windowfocus --sync "$tip" key Escape space
  wait_until tip_changed || { echo "the tip of the day took no key" >&2; exit 1; }
  xdotool search --onlyvisible --name "^Brimvale License Manager Tips$" >/dev/null \
    || { echo "Esc closed the tip of the day" >&2; exit 1; }
  xdotool windowfocus --sync "$tip" key alt+o
  wait_for_close "$tip"

  wid="$main"
  options=$(open_options_dialog)
  expect_dialog "$options" "Brimvale License Manager Options"
  # No cancel key there: Cancel (at 205, 353, 75 x 25) ends it.
  xdotool mousemove --window "$options" 242 365 click 1
  wait_for_close "$options"

  open_menu "$main" alt+h Up Return
  about=$(wait_for_window "^About Brimvale License Manager$")
  expect_dialog "$about" "About Brimvale License Manager"
  xdotool windowfocus --sync "$about" key Return
  wait_for_close "$about"

  # A message box: the title is the program'\''s name, nothing appended.
  new_project
  xdotool type --delay 5 "Acme"
  xdotool key ctrl+s
  save=$(wait_for_window "^Save License File As")
  expect_title "$save" "Save License File As... "
  xdotool windowfocus --sync "$save" key ctrl+a
  xdotool type --delay 5 "$HOME/first"
  xdotool key Return
  box=$(wait_for_box "$main") || { echo "no box after the save" >&2; exit 1; }
  expect_dialog "$box" "Brimvale License Manager"
  screenshot saved
  xdotool windowfocus --sync "$box" key Return
  wait_for_close "$box"
  exit_through_menu

  # The second start: no welcome, no tip, the main window alone.
  start_program
  main=$(wait_for_window "^Brimvale License Manager$")
  # The welcome dialog would have come before the main window, the tip of the
  # day a quarter of a second after it: watched for well past that.
  if ! absent_for 15 "^(Welcome To Brimvale License Manager|Brimvale License Manager Tips)$"; then
    echo "the first start'\''s choices did not hold" >&2; exit 1
  fi
  # "Prompt To Save When Closing A Changed License" cleared, Ok; then the
  # desktop ends the program with SIGTERM: the change is written all the same.
  wid="$main"
  options=$(open_options_dialog 1)  # first.lpj is the one recent project
  xdotool windowfocus --sync "$options" key Tab Tab Tab Tab space Tab space
  wait_for_close "$options"
  kill -TERM "$E2E_PID"
  wait_for_exit
'
expect_in_file "$E2E_STORE" '"PromptDirty"=dword:00000000'
expect_in_file "$E2E_STORE" '"ShowProjectDefinitionDialog"=dword:00000000'
expect_in_file "$E2E_STORE" '"ShowTips"=dword:00000000'
expect_in_file "$E2E_STORE" "\"LastProjectSaved\"=\"$HOME/first.lpj\""
echo "1 passed, 0 failed"
