#!/usr/bin/env bash
# Passphrases stay off the accessibility bus. A listener on the bus, as any
# program of the user's desktop can be, hears everything the program says
# while a passphrase is typed, corrected and cleared in New Signing Key and
# in the unlock dialog (a wrong one first, which the dialog clears); what a
# screen reader can read of both dialogs is read too. Neither passphrase, nor
# any three characters of one in a row, may be heard or read anywhere.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
e2e_setup passphrases_unheard
export HERE="$here"
export PROJECT="$E2E_DIR/acme.lpj" EVENTS="$E2E_DIR/events.jsonl" TREES="$E2E_DIR/trees.txt"
# Characters that no caption of the program has three of in a row.
export PASSPHRASE='Zq8#Wk3%Vj' WRONG='Yp5$Hm2^Gx'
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
  /usr/bin/python3 "$HERE/atspi_listen.py" "$EVENTS" 2>"$E2E_DIR/listener.log" &
  listener=$!
  # A journey that stops early must not leave the listener holding the
  # output open: the test would then wait for its timeout instead of failing.
  trap '"'"'kill -TERM "$listener" 2>/dev/null || true'"'"' EXIT
  listening() { grep -q "\"ready\"" "$EVENTS" 2>/dev/null; }
  wait_until listening || { echo "the listener did not start" >&2; cat "$E2E_DIR/listener.log" >&2; exit 1; }
  start_main_window
  read_window() { echo "== $1" >>"$TREES"; timeout 60 /usr/bin/python3 "$HERE/atspi_dump.py" "$1" >>"$TREES"; }

  open_menu "$wid" alt+l n
  dialog=$(wait_for_window "^New Signing Key$")
  # The program learns of a new listener from the bus a moment after it
  # registers: letters go into the key name (no secret) until the listener
  # hears them, so that it is heard before any passphrase is typed.
  heard_typing() { grep -q "object:text-changed:insert" "$EVENTS"; }
  xdotool windowfocus --sync "$dialog"
  for _ in $(seq 1 30); do
    xdotool type "k"
    E2E_PATIENCE=20 wait_until heard_typing && break
  done
  heard_typing || { echo "the listener never heard the key name typed" >&2; exit 1; }
  xdotool key ctrl+a type --delay 5 "release"
  # A passphrase typed, wiped out and typed again, then repeated.
  xdotool key Tab type --delay 5 "$WRONG"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 5 "$PASSPHRASE"
  xdotool key Tab type --delay 5 "$PASSPHRASE"
  read_window "New Signing Key"
  xdotool key Return
  box_key "$wid" Return

  open_through_dialog "$PROJECT"
  wait_until no_window_named "^Open Project File$"
  wait_until project_window_shown
  open_menu "$wid" alt+l s
  dialog=$(wait_for_window "^Issue License$")
  xdotool windowfocus --sync "$dialog" key Return
  # A wrong passphrase: the dialog clears its field and asks again.
  dialog=$(wait_for_window "^Unlock Signing Key$")
  xdotool windowfocus --sync "$dialog" type --delay 5 "$WRONG"
  read_window "Unlock Signing Key"
  xdotool key Return
  wait_for_close "$dialog"
  dialog=$(wait_for_window "^Unlock Signing Key$")
  xdotool windowfocus --sync "$dialog" type --delay 5 "$PASSPHRASE"
  read_window "Unlock Signing Key"
  xdotool key Return
  saving=$(wait_for_window "^Save License File$")
  xdotool windowfocus --sync "$saving" key Escape
  wait_for_close "$saving"
  exit_through_menu
  kill -TERM "$listener"
  wait "$listener" || true
'

/usr/bin/python3 - "$EVENTS" "$TREES" <<'PY'
import json, os, sys
secrets = [os.environ["PASSPHRASE"], os.environ["WRONG"]]
parts = {s[i:i + 3] for s in secrets for i in range(len(s) - 2)}
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
events = [e for e in events if "type" in e]
# Each typed character is an event of its own: the text events are read one
# after another as well as one by one.
said = "".join(e["data"] for e in events if e["type"].startswith("object:text-changed"))
heard = [json.dumps(e, ensure_ascii=False) for e in events]
trees = open(sys.argv[2], encoding="utf-8").read()
faults = []
for part in sorted(parts):
    faults += [f"event: {line}" for line in heard if part in line]
    if part in said:
        faults.append(f"'{part}' in the text events one after another")
    faults += [f"read from the window: {line}" for line in trees.splitlines() if part in line]
# The listener heard the key name: it would have heard a passphrase too.
if "release" not in said:
    faults.append("the key name was not heard: the listener heard nothing")
for field in ("Passphrase", "Repeat passphrase"):
    if f"\t{field}\t" not in trees:
        faults.append(f"no field named {field} in what a screen reader reads")
if faults:
    print("the passphrase went out over the accessibility bus:", file=sys.stderr)
    print("\n".join(sorted(set(faults))[:40]), file=sys.stderr)
    sys.exit(1)
print(f"{len(events)} events heard, none with a passphrase")
PY
echo "1 passed, 0 failed"
