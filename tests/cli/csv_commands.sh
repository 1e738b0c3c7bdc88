#!/usr/bin/env bash
# The spreadsheet commands on the real program, without a display: the exit
# status the entry gives a usage error, and an import and its export as a
# script sees them (the cells themselves: tst_csv_commands).
set -uo pipefail
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" XDG_DATA_HOME="$work/data"
unset BRIMVALE_KEY_DIR DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$exe" --import-csv in.csv >out 2>err; status=$?
[ "$status" = 2 ] || fail "no --into: exit $status, expected 2"
grep -q -- '--import-csv needs option "--into"' err || fail "no --into: stderr: $(cat err)"
[ -s out ] && fail "no --into: stdout: $(cat out)"

mkdir p
printf 'Product,Company,E-mail\r\nWidget,"Acme, Ltd",a@x\r\n' >in.csv
"$exe" --import-csv in.csv --into p >out 2>err; status=$?
[ "$status" = 0 ] || fail "import: exit $status, expected 0; stderr: $(cat err)"
[ "$(cat out)" = "line 2: created $work/p/Widget - Acme, Ltd.lpj" ] || fail "import: report: $(cat out)"
"$exe" --import-csv in.csv --into p >out 2>err; status=$?
[ "$status" = 0 ] || fail "import again: exit $status"
[ "$(cat out)" = "line 2: created $work/p/Widget - Acme, Ltd (2).lpj" ] || fail "import again: report: $(cat out)"

"$exe" --export-csv p -o - >all.csv 2>err; status=$?
[ "$status" = 0 ] || fail "export: exit $status; stderr: $(cat err)"
/usr/bin/python3 - all.csv <<'PY' || fail "export: $(cat all.csv)"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')))
assert len(rows) == 3 and rows[0][0] == 'HostProductName' and rows[0][-2:] == ['LatestExpiry', 'File'], rows
assert [(r[0], r[3], r[9]) for r in rows[1:]] == [('Widget', 'Acme, Ltd', 'a@x')] * 2, rows
PY
exit $failed
