#!/usr/bin/env bash
# The desktop knows a License Project, from a prefix installed with
# `cmake --install` and found through XDG_DATA_DIRS as a desktop finds it: the
# file type by name and by content (xdg-mime and GIO), the program's desktop
# entry as its default application, and xdg-open starting the installed
# program with the project's path, whose window then shows.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup desktop_integration
export HERE="$here"
build="$(dirname "$exe")"

export PREFIX="$E2E_DIR/prefix"
cmake --install "$build" --prefix "$PREFIX" >/dev/null
export XDG_DATA_DIRS="$PREFIX/share:/usr/share" XDG_DATA_HOME="$E2E_DIR/data" PATH="$PREFIX/bin:$PATH"
mkdir -p "$XDG_DATA_HOME"
type=application/x-brimvale-license-project
fail() { echo "$*" >&2; exit 1; }

# A project as the program writes it, and the same bytes under a name without
# the extension; a compact writer's project; JSON that is someone else's.
export PROJECT="$HOME/some.lpj"
"$build/tests/lic_tool" save "$PROJECT" "Acme"
cp "$PROJECT" "$HOME/project-without-extension"
printf '{"format":"Brimvale License Project","version":1}' >"$HOME/compact"
printf '{\n    "format": "Other Project",\n    "version": 1\n}\n' >"$HOME/other.json"
printf '{\n    "format": "Other Project",\n    "version": 1\n}\n' >"$HOME/other"
while read -r file expected; do
  by_xdg=$(xdg-mime query filetype "$HOME/$file")
  by_gio=$(gio info -a standard::content-type "$HOME/$file" | sed -n 's/^ *standard::content-type: //p')
  if [ "$expected" = ours ]; then
    [ "$by_xdg" = "$type" ] && [ "$by_gio" = "$type" ] || fail "$file: xdg-mime says '$by_xdg', GIO '$by_gio', not $type"
  else
    [ "$by_xdg" != "$type" ] && [ "$by_gio" != "$type" ] || fail "$file is taken for a License Project ($by_xdg, $by_gio)"
  fi
done <<'CASES'
some.lpj ours
project-without-extension ours
compact ours
other.json theirs
other theirs
CASES

default=$(xdg-mime query default "$type")
[ "$default" = brimvale-license-manager.desktop ] || fail "xdg-mime's default application for $type: '$default'"
# Read whole first: grep -q would end the pipe early, and gio would die of SIGPIPE.
gio_default=$(gio mime "$type")
printf '%s\n' "$gio_default" | grep -q '^Default application for .*: brimvale-license-manager.desktop$' \
  || fail "GIO's default application for $type: $gio_default"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  fail() { echo "$*" >&2; screenshot failure; exit 1; }
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  (cd "$HOME" && exec xdg-open "$PROJECT") >"$E2E_DIR/xdg-open.log" 2>&1 &
  opener=$!
  # A new user, but the file named is the request: the main window, no welcome dialog.
  window=$(wait_for_window "^Brimvale License Manager$")
  pid=$(xdotool getwindowpid "$window")
  trap "kill $pid 2>/dev/null || true" EXIT
  [ "$(readlink "/proc/$pid/exe")" = "$PREFIX/bin/brimvale_license_manager" ] \
    || fail "xdg-open started $(readlink "/proc/$pid/exe"), not the installed program"
  args=$(tail -z -n +2 "/proc/$pid/cmdline" | tr "\0" "\n")
  [ "$args" = "$PROJECT" ] || fail "the program was started with the arguments: $args"
  timeout 60 /usr/bin/python3 "$HERE/atspi_caption.py" "some.lpj License Project" || fail "the project did not open"
  screenshot
  kill "$pid"
  wait "$opener" || true
'
echo "1 passed, 0 failed"
