#!/usr/bin/env bash
# The Debian package, made by CPack from this build, installed with apt on this
# machine: the desktop's databases learn the file type, the installed program
# starts as a new user's would, shows its main window, F1 opens the help viewer
# beside it on the help file beside it, and it exits. Purging the package then
# leaves none of its files and no trace in the databases. Needs root; the
# package is purged however the test ends.
set -euo pipefail
exe="$1"
build="$(dirname "$exe")"
here="$(cd "$(dirname "$0")" && pwd)"
package=brimvale-license-manager
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing a package needs root"; exit 77; }
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: $package is already installed here, and is left alone"; exit 77
fi
source "$here/lib.sh"
e2e_setup package_install
trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null 2>&1 || true; rm -rf "$E2E_DIR"' EXIT
fail() { echo "$*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$E2E_DIR/package" >"$E2E_DIR/cpack.log" 2>&1 \
  || { cat "$E2E_DIR/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$E2E_DIR"/package/${package}_*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$E2E_DIR/apt.log" 2>&1 \
  || { cat "$E2E_DIR/apt.log" >&2; fail "apt-get could not install $deb"; }
dpkg -L "$package" >"$E2E_DIR/files"

printf '{"format":"Brimvale License Project","version":1}' >"$HOME/project"
[ "$(XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$HOME/project")" = application/x-brimvale-license-project ] \
  || fail "the installed file type is unknown to the desktop"

e2e_run /usr/bin/brimvale_license_manager bash -c '
  set -e
  source "$E2E_LIB"
  fail() { echo "$*" >&2; screenshot failure; exit 1; }
  first_start_without_greetings
  start_main_window
  xdotool windowfocus --sync "$wid" key F1
  viewer=$(wait_for_window "^Brimvale License Manager Help$")
  viewer_exe=$(readlink "/proc/$(xdotool getwindowpid "$viewer")/exe")
  [ "$viewer_exe" = /usr/bin/brimvale_help_viewer ] || fail "the help viewer came from $viewer_exe"
  screenshot
  exit_through_menu
'

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >"$E2E_DIR/apt.log" 2>&1 \
  || { cat "$E2E_DIR/apt.log" >&2; fail "apt-get could not remove $package"; }
while IFS= read -r path; do
  case "$path" in /usr/bin/*|*brimvale*) [ ! -e "$path" ] || fail "left behind: $path" ;; esac
done <"$E2E_DIR/files"
[ ! -e /usr/share/mime/application/x-brimvale-license-project.xml ] || fail "the MIME database still knows the type"
! grep -q brimvale /usr/share/applications/mimeinfo.cache 2>/dev/null || fail "the desktop database still names the program"
echo "1 passed, 0 failed"
