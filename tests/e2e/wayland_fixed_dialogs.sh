#!/usr/bin/env bash
# Fixed-size dialogs on a Wayland desktop (weston, nested in the virtual X
# server): the maximize button of the title bar that Qt draws is clicked on
# New Signing Key and on the question whether to save before issuing. The
# program keeps running, and each dialog keeps its size and still answers.
# (A maximized window must take the size the compositor gives it: a dialog
# that kept its own was ended by weston with a protocol error, and the whole
# program with it.) Where the windows stand is read from weston's scene graph.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup wayland_fixed_dialogs
export HERE="$here"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  shot() { import -window root "$E2E_ARTIFACTS/$E2E_NAME-$1.png"; }
  fail() {
    echo "$*" >&2; shot failure
    grep -v "^\[" "$E2E_DIR/program.log" | tail -20 >&2 || true
    grep -i "error" "$E2E_DIR/weston.log" >&2 || true
    exit 1
  }
  write_quiet_store

  export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  # --debug: weston-debug reads the scene graph.
  weston --backend=x11-backend.so --socket=brimvale-e2e --width=1280 --height=1000 --idle-time=0 --debug \
    >"$E2E_DIR/weston.log" 2>&1 &
  weston_pid=$!
  trap "kill $weston_pid 2>/dev/null || true" EXIT
  export WAYLAND_DISPLAY=brimvale-e2e
  compositor() { xdotool search --class "^Weston Compositor$" 2>/dev/null | head -1 | grep .; }
  wait_until compositor >/dev/null || fail "weston did not start"
  output=$(compositor)
  xdotool windowfocus --sync "$output"

  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  # The protocol as the program speaks it: the maximize requests are seen in it.
  (cd "$HOME" && exec env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$E2E_EXE") >"$E2E_DIR/program.log" 2>&1 &
  E2E_PID=$!
  running() { kill -0 "$E2E_PID" 2>/dev/null; }
  views() { timeout 20 /usr/bin/python3 "$HERE/weston_views.py" 2>/dev/null || true; }
  # view TITLE: "X Y WIDTH HEIGHT" of the smallest window with that title
  # (a message box has the main window'"'"'s title).
  view() { views | awk -F "\t" -v t="$1" "\$1 == t {print \$4 * \$5, \$2, \$3, \$4, \$5}" | sort -n | head -1 | cut -d" " -f2-; }
  view_shown() { [ -n "$(view "$1")" ]; }
  active() { timeout 10 /usr/bin/python3 "$HERE/atspi_active.py" 2>/dev/null; }
  active_is() { [ "$(active)" = "$1" ]; }
  E2E_PATIENCE=100
  main_window="Brimvale License Manager	Brimvale License Manager"
  wait_until active_is "$main_window" || fail "the main window did not become active: $(active)"

  # maximize_refused TITLE COUNT [LAYOUT]: clicks the maximize button on the
  # dialog titled TITLE (COUNT windows with that title when it is there) and
  # waits until the request has gone out and been answered; with LAYOUT, the
  # dialog must look as it did.
  maximize_refused() {
    local title=$1 count=$2 layout=${3:-} before x y w h requests releases
    many() { [ "$(views | awk -F "\t" -v t="$title" "\$1 == t" | wc -l)" -ge "$count" ]; }
    wait_until many || fail "no window \"$title\" on the screen"
    # The lower half of the dialog (the fields above it may hold a blinking caret).
    lower() { import -window "$output" -crop "$((w - 6))x$((h / 2 - 3))+$((x + 3))+$((y + h / 2))" rgb:- | md5sum; }
    # Where the dialog stands and how it looks, once the same twice over.
    steady() {
      before=$(view "$title")
      read -r x y w h <<<"$before"
      contents=$(lower)
      [ "$(view "$title")" = "$before" ] && [ "$(lower)" = "$contents" ]
    }
    wait_until steady || fail "\"$title\" did not settle"
    shot "$(echo "$title" | tr -c "A-Za-z\n" -)-before"
    requests=$(grep -c "[.]set_maximized()" "$E2E_DIR/program.log" || true)
    releases=$(grep -c "[.]unset_maximized()" "$E2E_DIR/program.log" || true)
    # The button Qt draws: 18 pixels square, its right edge 31 pixels from the
    # window'"'"'s, in a title bar 30 pixels high.
    xdotool mousemove --window "$output" $((x + w - 40)) $((y + 15)) click 1
    asked() { [ "$(grep -c "[.]set_maximized()" "$E2E_DIR/program.log" || true)" -gt "$requests" ]; }
    wait_until asked || fail "clicking the maximize button of \"$title\" sent no request"
    # Answered: the program ended, or the dialog is back at its size after
    # the compositor let it go.
    released() { [ "$(grep -c "[.]unset_maximized()" "$E2E_DIR/program.log" || true)" -gt "$releases" ]; }
    answered() { ! running || { released && [ "$(view "$title")" = "$before" ]; }; }
    wait_until answered || fail "\"$title\" is not back at its size: $before before, $(view "$title") now"
    running || fail "the program ended when \"$title\" was asked to maximize"
    shot "$(echo "$title" | tr -c "A-Za-z\n" -)-after"
    [ "$(view "$title")" = "$before" ] || fail "\"$title\" changed its size: $before before, $(view "$title") now"
    # Laid out as before: the note wrapped at the maximized width was once cut
    # to one line when the dialog was back. (The question'"'"'s icon is drawn a
    # pixel or two lower after the round trip: not compared there.)
    laid_out_as_before() { [ "$(lower)" = "$contents" ]; }
    [ -z "$layout" ] || wait_until laid_out_as_before || fail "\"$title\" is laid out otherwise than before"
  }

  # Menu commands are chosen through the accessibility bus: a key held a
  # moment too long on a loaded machine repeats on Wayland (the client repeats
  # keys itself), and a repeated "l" chose Lock Signing Keys in the open menu.
  choose() { (timeout 60 /usr/bin/python3 "$HERE/atspi_press.py" "menu item" "$1" >/dev/null 2>&1 &); }
  choose "New Signing Key..."
  wait_until view_shown "New Signing Key" || fail "New Signing Key did not open"
  maximize_refused "New Signing Key" 1 layout
  # The dialog still answers: Escape closes it.
  xdotool key Escape
  wait_until eval "! view_shown \"New Signing Key\"" || fail "New Signing Key no longer answers"

  # A new project, never saved: issuing asks whether to save it first.
  wait_until active_is "$main_window" || fail "the main window did not become active again: $(active)"
  xdotool key ctrl+n
  timeout 60 /usr/bin/python3 "$HERE/atspi_text.py" "License File Properties" >/dev/null \
    || fail "no project window opened"
  choose "Issue License..."
  maximize_refused "Brimvale License Manager" 2
  running || fail "the program ended"
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
'
echo "1 passed, 0 failed"
