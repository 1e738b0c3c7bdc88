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

# On a terminal the rows are shown with what could move or hide the terminal's
# text escaped; into a pipe or a file they stay the exact CSV.
mkdir t
printf '{"format":"Brimvale License Project","version":1,"HostProductName":"Widget","CoName":"Evil\\u001b[2JFAKE\\u202eCo"}' >t/e.lpj
script -qec "\"$exe\" --export-csv t -o -" /dev/null >tty.out 2>&1 || fail "export to a terminal: $(cat tty.out)"
grep -q $'\x1b\\[2J' tty.out && fail "export to a terminal passed an escape sequence through: $(cat -v tty.out)"
grep -qF 'Evil\u001B[2JFAKE\u202ECo' tty.out || fail "export to a terminal: the company is not shown escaped: $(cat -v tty.out)"
"$exe" --export-csv t -o - >pipe.csv 2>err || fail "export into a pipe: $(cat err)"
grep -q $'Evil\x1b\\[2JFAKE' pipe.csv || fail "export into a pipe changed the cells: $(cat -v pipe.csv)"
exit $failed
