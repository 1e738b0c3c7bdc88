# Shared steps of the real-display journeys. Each journey starts where a new
# user starts: an empty home with no settings folder, the store at its default
# place. Each keeps a screenshot of its last screen.
E2E_LIB="${BASH_SOURCE[0]}"
export E2E_LIB
# How many tenths of a second to wait for a window or for the program to end:
# generous, since the sanitizer build runs beside other tests on two cores.
E2E_PATIENCE=300

# wait_until COMMAND...: waits until COMMAND succeeds, trying it every tenth of
# a second; false when it still fails after the patience has run out.
wait_until() {
  for _ in $(seq 1 "$E2E_PATIENCE"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# window_shown WINDOW: the window is mapped and viewable
# (xwininfo without an id would wait for a click.)
window_shown() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
window_hidden() { ! window_shown "$1"; }
# absent_for TENTHS TITLE_REGEX: no window with such a title comes on the
# screen for that many tenths of a second; false as soon as one does. What a
# program must not do has no moment to wait for: it is watched for a while.
absent_for() {
  for _ in $(seq 1 "$1"); do
    no_window_named "$2" || return 1
    sleep 0.1
  done
  no_window_named "$2"
}

# wait_for_close WINDOW: waits until the window is no longer on the screen
wait_for_close() { wait_until window_hidden "$1" || { echo "window $1 did not close" >&2; return 1; }; }
# window_named TITLE_REGEX: prints the id of a window with such a title on the screen
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep .; }
no_window_named() { ! window_named "$1" >/dev/null; }
# How many windows are on the screen; a menu or a pop-up adds one.
visible_windows() { xdotool search --onlyvisible --name "" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
windows_back_to() { [ "$(visible_windows)" -le "$1" ]; }
# The pixel at X,Y inside WINDOW, as #RRGGBB.
pixel_of() { import -window "$1" -crop "1x1+$2+$3" txt:- 2>/dev/null | grep -o "#[0-9A-F]\{6\}"; }
# Project windows are MDI children, not windows of the X server: the first one
# opens in the top-left corner of the main window's client area, where the
# area's background shows while no project window is open. The background is
# read at the area's bottom-right corner, which the first window never covers.
project_window_shown() {
  local size
  [ -n "$wid" ] || return 1
  size=$(xwininfo -id "$wid" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
  [ "$(pixel_of "$wid" 300 300)" != "$(pixel_of "$wid" $(( ${size% *} - 40 )) $(( ${size#* } - 80 )))" ]
}
no_project_window() { ! project_window_shown; }
# The screen looks the same twice a tenth of a second apart, but for the
# bottom strip where the main window's status bar shows the clock: on a loaded
# machine taking two pictures lasts long enough that the seconds change in
# between almost every time.
screen_picture() { import -window root -crop 1280x960+0+0 rgb:- 2>/dev/null | md5sum; }
screen_settled() {
  local before
  before=$(screen_picture)
  sleep 0.1
  [ "$(screen_picture)" = "$before" ]
}
display_answers() { xdpyinfo >/dev/null 2>&1; }
# The accessibility bus has come up on the session bus.
accessibility_bus_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
}

e2e_setup() {
  export E2E_NAME="$1"
  E2E_DIR="$(mktemp -d)"
  export E2E_DIR
  export HOME="$E2E_DIR/home"
  unset XDG_CONFIG_HOME BRIMVALE_REGISTRY_DIR
  mkdir -p "$HOME"
  export E2E_STORE="$HOME/.config/brimvale/registry/HKEY_CURRENT_USER.reg"
  export E2E_ARTIFACTS="${BRIMVALE_ARTIFACTS:-$E2E_DIR}"
  mkdir -p "$E2E_ARTIFACTS"
  trap 'rm -rf "$E2E_DIR"' EXIT
}

# A new user's first start, done through the program itself: "Don't ask me
# this again" and Cancel in the welcome dialog, the tip of the day's "Show tips
# at startup" cleared, File, Exit. Later starts open the bare main window.
# Writes the store as a start without the welcome dialog and the tips leaves
# it, for journeys that cannot click them away (on Wayland xdotool sees no window).
write_quiet_store() {
  mkdir -p "$(dirname "$E2E_STORE")"
  printf "%s\n" "Windows Registry Editor Version 5.00" "" \
    "[HKEY_CURRENT_USER\\Software\\Brimvale\\LicenseManager\\Options]" \
    "\"ShowProjectDefinitionDialog\"=dword:00000000" "\"LastProjectSaved\"=\" \"" "\"BULicenses\"=dword:00000000" \
    "\"BUExt\"=\".BAK\"" "\"PromptDirty\"=dword:00000001" "\"ShowTips\"=dword:00000000" > "$E2E_STORE"
}

first_start_without_greetings() {
  start_program
  local welcome tip
  welcome=$(wait_for_window "^Welcome To Brimvale License Manager$")
  # The focus starts on "New Project"; Tab goes to OK, Cancel, the check box.
  xdotool windowfocus --sync "$welcome" key Tab Tab Tab space Escape
  wid=$(wait_for_window "^Brimvale License Manager$")
  tip=$(wait_for_window "^Brimvale License Manager Tips$")
  # The focus starts on the check box.
  xdotool windowfocus --sync "$tip" key space alt+o
  wait_for_close "$tip"
  exit_through_menu
  grep -q '"ShowProjectDefinitionDialog"=dword:00000000' "$E2E_STORE" \
    && grep -q '"ShowTips"=dword:00000000' "$E2E_STORE" \
    || { echo "the first start's choices did not reach $E2E_STORE" >&2; cat "$E2E_STORE" >&2 || true; return 1; }
}

# Starts a window manager on the virtual display, as on a desktop, and waits
# until it manages windows.
start_window_manager() {
  openbox --sm-disable >"$E2E_DIR/openbox.log" 2>&1 &
  wm_manages() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  wait_until wm_manages || {
    echo "the window manager did not start; it said:" >&2
    cat "$E2E_DIR/openbox.log" >&2 || true
    return 1
  }
  export E2E_WM=openbox
}

# desktop_title WINDOW: the title that a desktop shows for the window
desktop_title() {
  xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# expect_title WINDOW CAPTION: both title properties say exactly CAPTION
expect_title() {
  local shown old
  shown=$(desktop_title "$1")
  old=$(xprop -id "$1" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p')
  if [ "$shown" != "$2" ] || [ "$old" != "$2" ]; then
    echo "window $1 is titled '$shown' (WM_NAME '$old'), not '$2'" >&2
    return 1
  fi
}

# e2e_run EXE COMMAND...: COMMAND on a virtual X server inside a session bus,
# as on a desktop. Without a bus, libdbus forks dbus-launch to look for one; in
# the sanitizer build a fork while another thread allocates can leave the child
# stuck in the sanitizer's allocator lock, and the program waiting on it.
e2e_run() {
  export E2E_EXE="$1"
  shift
  unset QT_QPA_PLATFORM
  # A display number of its own: a server that has just stopped may still
  # remove its socket, and a journey reusing its number would lose the display.
  # The server's own messages are kept for a journey that cannot reach it.
  # Like a desktop's X server, it does not reset when its last client leaves:
  # a server resetting after a probe such as xdpyinfo drops the program that
  # connects in the meantime.
  xvfb-run -n "$((100 + $$ % 500))" -a -e "$E2E_DIR/xvfb.log" -s "-screen 0 1280x1024x24 -noreset" \
    dbus-run-session -- "$@"
}

# Starts the program (its process id in $E2E_PID). Now and then, in the
# sanitizer run beside other tests, the program is turned away by a virtual
# display that other clients reach; it is then started again.
start_program() {
  local attempt
  for attempt in 1 2 3; do
    # Started in the home folder, as a desktop starts it.
    (cd "$HOME" && exec "$E2E_EXE" "$@") >"$E2E_DIR/program.log" 2>&1 &
    E2E_PID=$!
    program_reached_display && return 0
    echo "the program could not connect to the virtual display (attempt $attempt); the server said:" >&2
    tail -5 "$E2E_DIR/xvfb.log" >&2 2>/dev/null || true
    wait_until display_answers || true
  done
  return 1
}

# False if the program ended without reaching the display; true once it has a
# window, or ended for another reason (which the journey then reports).
program_reached_display() {
  for _ in $(seq 1 "$E2E_PATIENCE"); do
    xdotool search --pid "$E2E_PID" >/dev/null 2>&1 && return 0
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
      ! grep -q "could not connect to display" "$E2E_DIR/program.log"
      return
    fi
    sleep 0.1
  done
  return 0
}

# Starts the program, waits for its main window (its id in $wid) and makes it
# fill the screen.
start_main_window() {
  start_program
  wid=$(wait_for_window "^Brimvale License Manager$")
  maximize "$wid"
}

# Opens the first project window with Ctrl+N and waits until it shows.
new_project() {
  xdotool windowfocus --sync "$wid" key ctrl+n
  wait_until project_window_shown || { echo "no project window opened" >&2; return 1; }
}

# open_menu WINDOW KEY...: opens a menu of WINDOW's menu bar with KEY (alt+f)
# and waits until it shows; the remaining KEYs then go to the menu. On a
# loaded machine a key pressed as a window has only just come back to the
# front can be lost: a menu that does not show in a third of the patience is
# asked for again, twice at most.
open_menu() {
  local window=$1 key=$2 before
  shift 2
  before=$(visible_windows)
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$window" key "$key"
    if E2E_PATIENCE=$((E2E_PATIENCE / 3)) wait_until more_windows_than "$before"; then
      [ $# -eq 0 ] || xdotool key "$@"
      return 0
    fi
  done
  echo "the menu did not open" >&2
  return 1
}

# open_through_dialog PATH: Ctrl+O, then the file dialog answered with PATH
open_through_dialog() {
  xdotool windowfocus --sync "$wid" key ctrl+o
  local dialog
  dialog=$(wait_for_window "^Open Project File$")
  xdotool windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key Return
}

# open_options_dialog [RECENT]: opens File, Options... and prints the dialog's
# window id. Up from the top of the File menu goes to Exit, past the RECENT
# projects listed above it (none by default), to Options.
open_options_dialog() {
  open_menu "$wid" alt+f Up Up
  for _ in $(seq 1 "${1:-0}"); do xdotool key Up; done
  xdotool key Return
  wait_for_window "^Brimvale License Manager Options$"
}

# Ends the program through File, Exit (Ctrl+X would cut text in a focused field).
exit_through_menu() {
  open_menu "$wid" alt+f x
  wait_for_exit
}

# wait_for_window TITLE_REGEX: prints the window id
wait_for_window() {
  wait_until window_named "$1" >/dev/null && { window_named "$1"; return 0; }
  echo "window '$1' did not appear" >&2
  # What the screen and the program showed, for whoever reads the failure.
  import -window root "$E2E_ARTIFACTS/$E2E_NAME-no-window.png" 2>/dev/null || true
  [ -f "$E2E_DIR/program.log" ] && tail -20 "$E2E_DIR/program.log" >&2
  return 1
}

# wait_for_box MAIN_WINDOW: prints the id of the message box over the main
# window (a box carries the program's title too, so it is told apart by its id).
wait_for_box() {
  box_over() { xdotool search --onlyvisible --name "^Brimvale License Manager$" 2>/dev/null | grep -vx "$1" | tail -1 | grep .; }
  wait_until box_over "$1" >/dev/null || { echo "no message box appeared" >&2; return 1; }
  box_over "$1"
}

# box_key MAIN_WINDOW KEY: presses KEY in the message box over the main window
# and waits until the box has closed.
box_key() {
  local box
  box=$(wait_for_box "$1") || return 1
  xdotool windowfocus --sync "$box" key "$2"
  wait_for_close "$box"
}

# Closes the tip of the day, which a start with the tips on shows a moment
# after the main window (on a loaded machine, many moments); with a second
# argument, a screenshot of it is kept first.
dismiss_tip_of_the_day() {
  local tip
  tip=$(wait_for_window "Tips$") || return 1
  [ -z "${2:-}" ] || screenshot "$2"
  xdotool windowfocus --sync "$tip" key alt+o
  wait_for_close "$tip"
}

# expect_tip_of_the_day: fails unless the tip of the day comes on the screen
expect_tip_of_the_day() {
  wait_until window_named "^Brimvale License Manager Tips$" >/dev/null && return 0
  echo "the tip of the day did not show" >&2
  return 1
}

# stays_shown TENTHS WINDOW: the window stays on the screen for that many
# tenths of a second; false as soon as it goes. What a program must not do
# has no moment to wait for: it is watched for a while.
stays_shown() {
  for _ in $(seq 1 "$1"); do
    window_shown "$2" || return 1
    sleep 0.1
  done
  window_shown "$2"
}

# screenshot [SUFFIX]: the whole screen once it has settled (or, as it is only
# kept as a test artifact, after a short patience), kept as a test artifact
screenshot() {
  E2E_PATIENCE=50 wait_until screen_settled || true
  import -window root "$E2E_ARTIFACTS/$E2E_NAME${1:+-$1}.png"
}

# Without a window manager on the virtual display, make the window fill it;
# a window manager maximizes it itself.
maximize() {
  [ -n "${E2E_WM:-}" ] && return 0
  xdotool windowmove "$1" 0 0 windowsize "$1" 1280 1024
  fills_screen() { [ -n "$1" ] && xwininfo -id "$1" | grep -q -- "-geometry 1280x1024+0+0"; }
  wait_until fills_screen "$1"
}

wait_for_exit() {
  program_ended() { ! kill -0 "$E2E_PID" 2>/dev/null; }
  if ! wait_until program_ended; then
    echo "the program did not end" >&2
    kill "$E2E_PID"
    return 1
  fi
  wait "$E2E_PID"
}

expect_in_file() {
  grep -qF -- "$2" "$1" || { echo "expected in $1: $2" >&2; cat "$1" >&2; exit 1; }
}
