#!/usr/bin/env bash
# A new user's first project: New (Ctrl+N), type every field, Save (Ctrl+S)
# asks for a name, "License Project Saved", close it, open it again (Ctrl+O),
# and "Save License" writes back exactly what was typed.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup project_roundtrip
export PROJECT="$E2E_DIR/Acme Widgets"

e2e_run "$exe" bash -c '
  set -e
  source "$E2E_LIB"
  first_start_without_greetings
  start_main_window
  new_project
  for field in "Widget Pro" "Makes \"widgets\"" "SN-0042" "Acme Ltd" "Jo Bloggs" "1 High St" "Back\\Lane" "Townsville" "+44 1234" "jo@acme.example"; do
    xdotool type --delay 5 "$field"
    xdotool key Tab
  done
  xdotool key ctrl+s
  dialog=$(wait_for_window "^Save License File As")
  xdotool windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 5 "$PROJECT"
  xdotool key Return
  wait_for_box "$wid" >/dev/null
  screenshot saved
  box_key "$wid" Return
  xdotool windowfocus --sync "$wid" key ctrl+F4
  wait_until no_project_window
  open_through_dialog "$PROJECT.lpj"
  wait_until no_window_named "^Open Project File$"
  wait_until project_window_shown
  cp "$PROJECT.lpj" "$E2E_DIR/first-save.lpj"
  xdotool windowfocus --sync "$wid" key alt+s
  wait_for_box "$wid" >/dev/null
  screenshot
  box_key "$wid" Return
  exit_through_menu
'

cmp "$PROJECT.lpj" "$E2E_DIR/first-save.lpj"
python3 - "$PROJECT.lpj" <<'PY'
import json, sys
p = json.load(open(sys.argv[1], encoding="utf-8"))
expected = {"HostProductName": "Widget Pro", "HostDescription": 'Makes "widgets"', "HostSerialNumber": "SN-0042",
            "CoName": "Acme Ltd", "UserName": "Jo Bloggs", "UserAddress1": "1 High St", "UserAddress2": "Back\\Lane",
            "UserAddress3": "Townsville", "UserPhone": "+44 1234", "UserEMail": "jo@acme.example"}
for k, v in expected.items():
    assert p[k] == v, (k, p[k], v)
PY
expect_in_file "$E2E_STORE" "\"LastProjectSaved\"=\"$PROJECT.lpj\""
echo "1 passed, 0 failed"
