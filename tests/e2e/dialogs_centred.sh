#!/usr/bin/env bash
# Under a window manager the welcome dialog, the options dialog and the About
# box stand in the middle of the screen, frame included, every time they show:
# the frame, unknown until the window manager has put it around a window, is
# counted.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup dialogs_centred

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_window_manager

  # frame_offset WINDOW: how far the middle of the window'\''s frame lies from
  # the middle of the 1280x1024 screen, as "dx dy" in pixels
  frame_offset() {
    local info x y w h l r t b
    info=$(xwininfo -id "$1")
    x=$(echo "$info" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(echo "$info" | sed -n "s/.*Absolute upper-left Y: *//p")
    w=$(echo "$info" | sed -n "s/.*Width: *//p")
    h=$(echo "$info" | sed -n "s/.*Height: *//p")
    read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n "s/.* = //p" | tr -d ,)
    echo $(( (x - l) * 2 + w + l + r - 1280 )) $(( (y - t) * 2 + h + t + b - 1024 ))
  }
  centred() {
    local dx dy
    read -r dx dy < <(frame_offset "$1")
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
  }
  # expect_centred WINDOW WHAT: the window settles in the middle
  expect_centred() {
    E2E_PATIENCE=30 wait_until centred "$1" && return 0
    echo "$2 is off the middle of the screen by $(frame_offset "$1") (twice the distance, x and y)" >&2
    xwininfo -id "$1" >&2; xprop -id "$1" _NET_FRAME_EXTENTS >&2
    return 1
  }

  for start in 1 2; do
    start_program
    welcome=$(wait_for_window "^Welcome To Brimvale License Manager$")
    expect_centred "$welcome" "the welcome dialog (start $start)"
    xdotool windowfocus --sync "$welcome" key Escape
    wid=$(wait_for_window "^Brimvale License Manager$")
    dismiss_tip_of_the_day
    if [ "$start" = 1 ]; then
      for showing in 1 2 3; do
        options=$(open_options_dialog)
        expect_centred "$options" "the options dialog (showing $showing)"
        # Esc leaves it open; the close box (Alt+F4 under openbox) ends it.
        xdotool windowfocus --sync "$options" key Escape
        stays_shown 10 "$options" || { echo "Esc closed the options dialog" >&2; exit 1; }
        xdotool windowfocus --sync "$options" key alt+F4
        wait_for_close "$options"
      done
      for showing in 1 2; do
        open_menu "$wid" alt+h a
        about=$(wait_for_window "^About Brimvale License Manager$")
        expect_centred "$about" "the About box (showing $showing)"
        xdotool windowfocus --sync "$about" key Return
        wait_for_close "$about"
      done
    fi
    exit_through_menu
  done
'
echo "1 passed, 0 failed"
