#!/usr/bin/env bash
# The Debian package, made by CPack from this build: lintian finds no error
# and no warning but those allowed below, each with its reason. Installed with
# apt on this machine: the program is the package's only command, the help
# viewer and the help file lie where Debian keeps a program's helpers and data,
# appstreamcli accepts the installed metainfo file, the desktop's databases
# learn the file type, and the installed program starts as a new user's would,
# shows its main window and ends the desktop's launch feedback; F1 opens the
# help viewer from /usr/libexec on the help file from /usr/share, and the
# program exits. Purging the package then leaves none of its files and no
# trace in the databases. Needs root; the package is purged however the test
# ends.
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

# lintian: no error, no warning but the tags named here, each with its reason
# (none today), and no remark on the hardening at any level but two. Binding
# every symbol at start is left out, as Debian's default flags leave it out:
# it costs start-up time. And a binary whose every call to a checked function
# has sizes proven at compile time (the help viewer) calls no checked variant,
# which lintian takes for unfortified code. Its other remarks are in the log
# kept with the artifacts.
allowed_warnings=" "
lintian --no-cfg --fail-on none --display-level '>=info' "$deb" >"$E2E_DIR/lintian.log" 2>&1 \
  || { cat "$E2E_DIR/lintian.log" >&2; fail "lintian could not check $deb"; }
cp "$E2E_DIR/lintian.log" "$E2E_ARTIFACTS/package_install-lintian.log"
unexpected=$(awk -v allowed="$allowed_warnings" '$1 == "E:" || ($1 == "W:" && index(allowed, " " $3 " ") == 0) ||
                                                 ($1 ~ /^[EWI]:$/ && $3 ~ /^hardening-/ && $3 != "hardening-no-bindnow" &&
                                                  !($3 == "hardening-no-fortify-functions" && $4 ~ /brimvale_help_viewer/))' "$E2E_DIR/lintian.log")
[ -z "$unexpected" ] || fail "lintian: $unexpected"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$E2E_DIR/apt.log" 2>&1 \
  || { cat "$E2E_DIR/apt.log" >&2; fail "apt-get could not install $deb"; }
dpkg -L "$package" >"$E2E_DIR/files"
[ "$(grep '^/usr/bin/.' "$E2E_DIR/files")" = /usr/bin/brimvale_license_manager ] \
  || fail "the package's commands: $(grep '^/usr/bin/.' "$E2E_DIR/files")"
for f in /usr/libexec/brimvale-license-manager/brimvale_help_viewer "/usr/share/brimvale-license-manager/Brimvale System.chm" \
         /usr/share/man/man1/brimvale_license_manager.1.gz /usr/share/metainfo/example.brimvale.license_manager.metainfo.xml \
         /usr/share/brimvale-license-manager/verifier/brimvale_license.c /usr/share/brimvale-license-manager/verifier/brimvale_license.h \
         /usr/share/brimvale-license-manager/verifier/brimvale_license.py /usr/share/brimvale-license-manager/verifier/vectors/valid.lic; do
  grep -qxF "$f" "$E2E_DIR/files" || fail "the package does not install $f"
done
appstreamcli validate --no-net /usr/share/metainfo/example.brimvale.license_manager.metainfo.xml >"$E2E_DIR/appstream.log" 2>&1 \
  || { cat "$E2E_DIR/appstream.log" >&2; fail "appstreamcli does not accept the installed metainfo file"; }

printf '{"format":"Brimvale License Project","version":1}' >"$HOME/project"
[ "$(XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$HOME/project")" = application/x-brimvale-license-project ] \
  || fail "the installed file type is unknown to the desktop"

e2e_run /usr/bin/brimvale_license_manager bash -c '
  set -e
  source "$E2E_LIB"
  fail() { echo "$*" >&2; screenshot failure; exit 1; }
  first_start_without_greetings
  # Launched as a desktop launches an entry with StartupNotify=true: the
  # program ends the launch feedback once its window shows.
  xev -root -event property >"$E2E_DIR/root-events" 2>&1 &
  xev_pid=$!
  xev_listens() { xprop -root -f _BRIMVALE_PROBE 8s -set _BRIMVALE_PROBE 1; grep -q _BRIMVALE_PROBE "$E2E_DIR/root-events"; }
  wait_until xev_listens || fail "xev does not see the root window"
  DESKTOP_STARTUP_ID=brimvale-launch-1_TIME0 start_main_window
  wait_until grep -q _NET_STARTUP_INFO_BEGIN "$E2E_DIR/root-events" || fail "the program never ended the launch feedback"
  kill "$xev_pid"
  xdotool windowfocus --sync "$wid" key F1
  # The window takes its title from the help file: a viewer without the file shows a message instead.
  viewer=$(wait_for_window "^Brimvale License Manager Help$")
  viewer_exe=$(readlink "/proc/$(xdotool getwindowpid "$viewer")/exe")
  [ "$viewer_exe" = /usr/libexec/brimvale-license-manager/brimvale_help_viewer ] \
    || fail "the help viewer came from $viewer_exe"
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
