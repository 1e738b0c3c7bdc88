#!/usr/bin/env bash
# The licence dialogs on a Wayland desktop (weston, nested in the virtual X
# server) name the main window as their parent, which is all a Wayland client
# can do about where its dialogs stand: compositors that honour it place the
# dialog over its window. Read from the protocol the program speaks
# (WAYLAND_DEBUG): each dialog's toplevel is sent set_parent with the main
# window's toplevel, the Projects list's import dialog too while the list
# floats in a window of its own. (Weston's own desktop shell does not place dialogs by
# their parent, so where they show is not checked.)
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup wayland_dialog_parents
export HERE="$here"
export PROJECT="$E2E_DIR/acme.lpj"
/usr/bin/python3 - "$PROJECT" <<'PY'
import json, sys
json.dump({"format": "Brimvale License Project", "version": 1, "HostProductName": "Widget Pro",
           "HostDescription": "", "HostSerialNumber": "SN-1", "CoName": "Acme Ltd", "UserName": "Jo",
           "UserAddress1": "", "UserAddress2": "", "UserAddress3": "", "UserPhone": "", "UserEMail": ""},
          open(sys.argv[1], "w"), indent=4)
PY

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  fail() {
    echo "$*" >&2
    grep -E "set_title|set_parent|get_toplevel" "$E2E_DIR/program.log" | tail -20 >&2 || true
    exit 1
  }
  write_quiet_store
  # Issue License asks for terms only when there is a key to sign with.
  (cd "$HOME" && "$E2E_EXE" --new-key release --passphrase-file <(printf "correct horse")) >/dev/null \
    || fail "no signing key made"

  export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  weston --backend=x11-backend.so --socket=brimvale-e2e --width=1280 --height=1000 --idle-time=0 \
    >"$E2E_DIR/weston.log" 2>&1 &
  weston_pid=$!
  trap "kill $weston_pid 2>/dev/null || true" EXIT
  export WAYLAND_DISPLAY=brimvale-e2e
  compositor() { xdotool search --class "^Weston Compositor$" 2>/dev/null | head -1 | grep .; }
  wait_until compositor >/dev/null || fail "weston did not start"
  xdotool windowfocus --sync "$(compositor)"

  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  (cd "$HOME" && exec env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$E2E_EXE" "$PROJECT") \
    >"$E2E_DIR/program.log" 2>&1 &
  E2E_PID=$!
  active() { timeout 10 /usr/bin/python3 "$HERE/atspi_active.py" 2>/dev/null; }
  active_is() { [ "$(active)" = "Brimvale License Manager	$1" ]; }
  E2E_PATIENCE=100
  wait_until active_is "Brimvale License Manager" || fail "the main window did not become active: $(active)"
  timeout 60 /usr/bin/python3 "$HERE/atspi_text.py" "acme.lpj License Project" >/dev/null \
    || fail "the project did not open"

  # parent_of TITLE: "main" when the newest toplevel titled TITLE named the
  # main window as its parent, else the parent it named or "none".
  parent_of() { /usr/bin/python3 "$HERE/wayland_parents.py" "$E2E_DIR/program.log" "$1"; }
  shown() { parent_of "$1" >/dev/null; }
  choose() { (timeout 60 /usr/bin/python3 "$HERE/atspi_press.py" "menu item" "$1" >/dev/null 2>&1 &); }
  press() { timeout 60 /usr/bin/python3 "$HERE/atspi_press.py" "push button" "$1" >/dev/null 2>&1 || true; }

  # dialog_over_main MENU_ITEM TITLE BUTTON: opens the dialog, checks its
  # parent and closes it with BUTTON.
  dialog_over_main() {
    choose "$1"
    wait_until shown "$2" || fail "\"$2\" did not open"
    wait_until active_is "$2" || fail "\"$2\" did not become active: $(active)"
    [ "$(parent_of "$2")" = main ] || fail "\"$2\" names $(parent_of "$2") as its parent, not the main window"
    press "$3"
    wait_until active_is "Brimvale License Manager" || fail "\"$2\" did not close: $(active)"
  }
  dialog_over_main "New Signing Key..." "New Signing Key" Cancel
  dialog_over_main "Issue License..." "Issue License" Cancel
  dialog_over_main "Issued Licenses..." "Issued Licenses: acme.lpj License Project" Close

  # The Projects list floating in a window of its own: its dialogs still
  # belong to the main window.
  choose "Projects List"
  timeout 60 /usr/bin/python3 "$HERE/atspi_text.py" "Search the projects" >/dev/null \
    || fail "the Projects list did not show"
  press Float
  floats() { /usr/bin/python3 "$HERE/wayland_parents.py" "$E2E_DIR/program.log" Projects >/dev/null; }
  wait_until floats || fail "the Projects list did not float"
  (timeout 60 /usr/bin/python3 "$HERE/atspi_press.py" "push button" "Import from CSV" >/dev/null 2>&1 &)
  title="Import Projects from a Spreadsheet"
  wait_until active_is "$title" || fail "\"$title\" did not open: $(active)"
  [ "$(parent_of "$title")" = main ] || fail "\"$title\" names $(parent_of "$title") as its parent, not the main window"
  xdotool key Escape
  wait_until eval "! active_is \"\$title\"" || fail "\"$title\" did not close"
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
'
echo "1 passed, 0 failed"
