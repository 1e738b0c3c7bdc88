#!/usr/bin/env bash
# Under a window manager the main window opens maximized; restored by a double
# click on its title bar it stands at 433, 222 and measures 513 x 342, frame
# included. Maximized and restored again it comes back there; moved by the
# user, it comes back where the user left it.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup restored_bounds

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_window_manager

  # outer WINDOW: the window with its frame, as "x y width height"
  outer() {
    local info x y w h l r t b
    info=$(xwininfo -id "$1")
    x=$(echo "$info" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(echo "$info" | sed -n "s/.*Absolute upper-left Y: *//p")
    w=$(echo "$info" | sed -n "s/.*Width: *//p")
    h=$(echo "$info" | sed -n "s/.*Height: *//p")
    read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n "s/.* = //p" | tr -d ,)
    echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
  }
  maximized() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
  restored() { ! maximized "$1"; }
  # outer_is WINDOW "X Y W H": the window, frame included, stands there and
  # stays there for half a second (a correction after the window manager
  # has framed the window must have happened by then)
  outer_is() {
    for _ in 1 2 3 4 5; do
      [ "$(outer "$1")" = "$2" ] || return 1
      sleep 0.1
    done
    [ "$(outer "$1")" = "$2" ]
  }
  expect_outer() {
    E2E_PATIENCE=50 wait_until outer_is "$1" "$2" && return 0
    echo "$3: the window with its frame is at $(outer "$1") (x y width height), not $2" >&2
    xwininfo -id "$1" >&2; xprop -id "$1" _NET_FRAME_EXTENTS _NET_WM_STATE >&2
    screenshot failure
    return 1
  }
  # double_click_title WINDOW: a double click in the middle of the title bar
  double_click_title() {
    local info x y w t
    info=$(xwininfo -id "$1")
    x=$(echo "$info" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(echo "$info" | sed -n "s/.*Absolute upper-left Y: *//p")
    w=$(echo "$info" | sed -n "s/.*Width: *//p")
    t=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n "s/.* = //p" | tr -d , | cut -d" " -f3)
    xdotool mousemove --sync $((x + w / 2)) $((y - t / 2)) click --repeat 2 --delay 60 1
  }
  toggle_maximized() {
    local before
    if maximized "$1"; then before=maximized; else before=restored; fi
    double_click_title "$1"
    if [ "$before" = maximized ]; then
      wait_until restored "$1" || { echo "a double click on the title bar did not restore the window" >&2; return 1; }
    else
      wait_until maximized "$1" || { echo "a double click on the title bar did not maximize the window" >&2; return 1; }
    fi
  }

  start_program
  welcome=$(wait_for_window "^Welcome To Brimvale License Manager$")
  xdotool windowfocus --sync "$welcome" key Escape
  wid=$(wait_for_window "^Brimvale License Manager$")
  dismiss_tip_of_the_day
  wait_until maximized "$wid" || { echo "the main window did not open maximized" >&2; exit 1; }

  toggle_maximized "$wid"
  expect_outer "$wid" "433 222 513 342" "restored the first time"
  screenshot restored
  toggle_maximized "$wid"
  toggle_maximized "$wid"
  expect_outer "$wid" "433 222 513 342" "restored the second time"

  # Moved by the user, it comes back where the user left it.
  read -r _ _ w h < <(outer "$wid")
  xdotool windowmove "$wid" 200 150
  moved() { [ "$(outer "$1" | cut -d" " -f1-2)" != "433 222" ]; }
  wait_until moved "$wid"
  left_at=$(outer "$wid")
  toggle_maximized "$wid"
  toggle_maximized "$wid"
  expect_outer "$wid" "$left_at" "restored after the user moved it"
  exit_through_menu
'
echo "1 passed, 0 failed"
