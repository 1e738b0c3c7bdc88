#!/usr/bin/env bash
# Help on a Wayland desktop: the program under weston (nested in the virtual X
# server, so that keys reach it and the screen can be kept), with Qt's wayland
# platform. F1 brings the help viewer to the front every time, not only the
# first: the window that is active is read from the accessibility bus, which
# a screen reader reads too.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup wayland_help
export HERE="$here"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  # The clock ticks on: the screen never settles, so it is taken at once.
  shot() { import -window root "$E2E_ARTIFACTS/$E2E_NAME-$1.png"; }
  fail() { echo "$*" >&2; shot failure; cat "$E2E_DIR/weston.log" >&2 || true; exit 1; }
  # No greetings: this journey is about help, and the keys go to weston.
  write_quiet_store

  export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  weston --backend=x11-backend.so --socket=brimvale-e2e --width=1280 --height=1000 --idle-time=0 \
    >"$E2E_DIR/weston.log" 2>&1 &
  weston_pid=$!
  trap "kill $weston_pid 2>/dev/null || true" EXIT
  compositor() { xdotool search --class "^Weston Compositor$" 2>/dev/null | head -1 | grep .; }
  wait_until compositor >/dev/null || fail "weston did not start"
  output=$(compositor)
  xdotool windowfocus --sync "$output"

  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  (cd "$HOME" && exec env QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=brimvale-e2e "$E2E_EXE") \
    >"$E2E_DIR/program.log" 2>&1 &
  E2E_PID=$!
  active() { timeout 10 /usr/bin/python3 "$HERE/atspi_active.py" 2>/dev/null; }
  active_is() { [ "$(active)" = "$1" ]; }
  # Each look takes a moment on the bus (a second or more on a loaded
  # machine, where the viewer'"'"'s first start takes long too): a patience
  # counted in looks, within the test'"'"'s time.
  E2E_PATIENCE=150
  main_window="Brimvale License Manager	Brimvale License Manager"
  viewer=$(printf "brimvale_help_viewer\tBrimvale License Manager Help")
  wait_until active_is "$main_window" || fail "the main window did not become active: $(active)"

  xdotool key F1
  wait_until active_is "$viewer" || fail "the viewer did not come to the front the first time: $(active)"
  shot first
  # Back to the main window, as a user does with the window switcher.
  xdotool key super+Tab
  wait_until active_is "$main_window" || fail "the window switcher did not activate the main window: $(active)"
  xdotool key F1
  wait_until active_is "$viewer" || fail "the viewer stayed behind the main window the second time: $(active)"
  shot second

  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
'
echo "1 passed, 0 failed"
