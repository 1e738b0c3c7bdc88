#!/usr/bin/env bash
# A new user's first licence, under a window manager: Licenses, New Signing
# Key, open a project, Issue License with an expiry and two features (the
# passphrase asked once), Verify License File says valid; one character of
# the file changed, it says altered; Issued Licenses lists the licence.
# The verdicts and the list are read from the accessibility bus.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup licences
export HERE="$here"
export PROJECT="$E2E_DIR/acme.lpj" LICENSE="$E2E_DIR/acme.lic"
/usr/bin/python3 - "$PROJECT" <<'PY'
import json, sys
json.dump({"format": "Brimvale License Project", "version": 1, "HostProductName": "Widget Pro",
           "HostDescription": "Makes widgets", "HostSerialNumber": "SN-0042", "CoName": "Acme Ltd",
           "UserName": "Jo Bloggs", "UserAddress1": "1 High St", "UserAddress2": "", "UserAddress3": "Townsville",
           "UserPhone": "+44 1234", "UserEMail": "jo@acme.example"}, open(sys.argv[1], "w"), indent=4)
PY

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  start_window_manager
  first_start_without_greetings
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  wait_until accessibility_bus_up
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_main_window
  see() { timeout 60 /usr/bin/python3 "$HERE/atspi_text.py" "$@"; }

  # A key: its name and the passphrase twice.
  open_menu "$wid" alt+l n
  dialog=$(wait_for_window "^New Signing Key$")
  xdotool windowfocus --sync "$dialog" type --delay 5 "release"
  xdotool key Tab type --delay 5 "correct horse"
  xdotool key Tab type --delay 5 "correct horse"
  screenshot new-key
  xdotool key Return
  box_key "$wid" Return

  open_through_dialog "$PROJECT"
  wait_until no_window_named "^Open Project File$"
  wait_until project_window_shown

  # Issue: expiry 2030-06-30, features pro and reports.
  open_menu "$wid" alt+l s
  dialog=$(wait_for_window "^Issue License$")
  # A date field takes the digits of each part in turn and moves on by itself.
  xdotool windowfocus --sync "$dialog" key alt+e
  xdotool type --delay 20 "20300630"
  xdotool key alt+f type --delay 5 "pro reports"
  screenshot issue
  xdotool key Return
  dialog=$(wait_for_window "^Unlock Signing Key$")
  xdotool windowfocus --sync "$dialog" type --delay 5 "correct horse"
  xdotool key Return
  dialog=$(wait_for_window "^Save License File$")
  xdotool windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 5 "$LICENSE"
  xdotool key Return
  box_key "$wid" Return
  test -s "$LICENSE"

  verify() {
    open_menu "$wid" alt+l v
    local open report
    open=$(wait_for_window "^Verify License File$")
    xdotool windowfocus --sync "$open" key ctrl+a
    xdotool type --delay 5 "$LICENSE"
    xdotool key Return
    report=$(wait_for_window "^License File: acme.lic$")
    see "$1" "License File: acme.lic" >/dev/null
    screenshot "$2"
    xdotool windowfocus --sync "$report" key Escape
    wait_for_close "$report"
  }
  verify "Valid" verified
  /usr/bin/python3 "$HERE/alter_licence.py" "$LICENSE"
  verify "Altered" altered

  # The project'"'"'s issued licences list it.
  id=$(/usr/bin/python3 "$HERE/alter_licence.py" --id "$LICENSE")
  open_menu "$wid" alt+l d
  list=$(wait_for_window "^Issued Licenses: ")
  see "$id" "Issued Licenses: " >/dev/null
  see "2030-06-30" "Issued Licenses: " >/dev/null
  screenshot issued
  xdotool windowfocus --sync "$list" key Escape
  wait_for_close "$list"
  exit_through_menu
'

# What the program wrote: the key folder and file private to the user, and
# the licence (before its alteration) in the history.
keys="$HOME/.local/share/brimvale/keys"
[ "$(stat -c %a "$keys")" = 700 ] || { echo "key folder mode $(stat -c %a "$keys")" >&2; exit 1; }
[ "$(stat -c %a "$keys/release.key")" = 600 ] || { echo "key file mode" >&2; exit 1; }
/usr/bin/python3 - "$keys/issued-licenses.jsonl" "$LICENSE" <<'PY'
import base64, json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
assert len(lines) == 1, lines
entry = json.loads(lines[0])
text = entry["license"]
payload = text.split("-----BEGIN BRIMVALE SIGNATURE-----")[0].split("-----BEGIN BRIMVALE LICENSE-----")[1]
lic = json.loads(base64.b64decode("".join(payload.split())))
assert lic["expires"] == "2030-06-30", lic["expires"]
assert lic["features"] == ["pro", "reports"], lic["features"]
assert lic["product"]["name"] == "Widget Pro"
assert lic["licensee"]["company"] == "Acme Ltd" and lic["licensee"]["phone"] == ""
assert text != open(sys.argv[2], encoding="ascii").read()  # the file on disk was altered
PY
grep -q "\"ProjectId\"" "$PROJECT" || { echo "the project did not keep its id" >&2; exit 1; }
echo "1 passed, 0 failed"
