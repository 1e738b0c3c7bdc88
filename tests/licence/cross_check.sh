#!/usr/bin/env bash
# Licences that the program issues from the command line, checked by every
# verifier: the program's own --verify, the kit's C example and Python CLI, and
# openssl on the decoded payload with the exported public key. Good, expired,
# altered (one character), another key, another machine, another product.
# Usage: cross_check.sh PROGRAM KIT_EXAMPLE SOURCE_DIR
set -euo pipefail
program="$1"
example="$2"
source="$3"
py=/usr/bin/python3
kit_py="$source/verifier/brimvale_license.py"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export BRIMVALE_REGISTRY_DIR="$work/registry"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
failures=0
passed=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { passed=$((passed + 1)); }
run() { "$@" || { echo "failed: $*" >&2; exit 1; }; }

printf 'correct horse battery staple\n' >"$work/pass"
run "$program" --new-key publisher --passphrase-file "$work/pass"
run "$program" --new-key stranger --passphrase-file - <"$work/pass"
run "$program" --export-public-key publisher -o "$work/publisher.pem"
run "$program" --export-public-key stranger -o "$work/stranger.pem"

project() {  # FILE PRODUCT
  cat >"$1" <<JSON
{
    "format": "Brimvale License Project",
    "version": 1,
    "HostProductName": "$2",
    "HostDescription": "$2 desktop edition",
    "HostSerialNumber": "WP-2026-0042",
    "CoName": "Acme Tools Ltd",
    "UserName": "Jane Doe",
    "UserAddress1": "1 High Street",
    "UserAddress2": "Bristol",
    "UserAddress3": "BS1 4DJ",
    "UserPhone": "+44 117 496 0000",
    "UserEMail": "jane@example.com"
}
JSON
}
project "$work/widget.lpj" "Widget Pro"
project "$work/gadget.lpj" "Gadget Studio"
fp=$(printf 'Widget Pro\n4c4c4544003957108052b4c04f384833' | sha256sum | cut -c1-64)
other_fp=$(printf 'Widget Pro\n0123456789abcdef0123456789abcdef' | sha256sum | cut -c1-64)
next_year=$(date -u -d '+1 year' +%F)
issue() {  # OUT PROJECT [OPTIONS...]
  local out="$1" lpj="$2"
  shift 2
  run "$program" --issue "$lpj" --key publisher --passphrase-file "$work/pass" "$@" -o "$work/$out"
}
issue good.lic "$work/widget.lpj" --expires "$next_year" --features pro,export --seats 3
issue expired.lic "$work/widget.lpj" --starts 2024-01-01 --expires 2024-12-31
issue bound.lic "$work/widget.lpj" --machine "$fp"
issue other.lic "$work/gadget.lpj"

# One character of the file changed: the last bit of a payload byte inside the
# company's name, so that the payload still reads and only the signature fails.
run "$py" - "$work/good.lic" "$work/altered.lic" <<'PY'
import base64, sys
text = open(sys.argv[1], "rb").read().decode("ascii")
lines = text.split("\n")
begin = lines.index("-----BEGIN BRIMVALE LICENSE-----")
end = lines.index("-----BEGIN BRIMVALE SIGNATURE-----")
joined = "".join(l.strip() for l in lines[begin + 1:end])
payload = base64.b64decode(joined)
start = payload.index(b"Acme Tools Ltd")
# Character 4m+3 holds the low six bits of byte 3m+2.
m = next(m for m in range(len(payload)) if start <= 3 * m + 2 < start + 4)
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
index = 4 * m + 3
for n, line in enumerate(lines[begin + 1:end], begin + 1):
    if index < len(line.strip()):
        c = alphabet[alphabet.index(line[index]) ^ 1]
        lines[n] = line[:index] + c + line[index + 1:]
        break
    index -= len(line.strip())
altered = "\n".join(lines)
assert sum(a != b for a, b in zip(altered, text)) == 1 and len(altered) == len(text)
open(sys.argv[2], "wb").write(altered.encode("ascii"))
PY

# The payload's members are the format's, as in the kit's vectors.
run "$py" - "$work/good.lic" "$source/verifier/vectors/valid.lic" <<'PY'
import base64, json, sys
def members(name):
    lines = [l.strip() for l in open(name).read().splitlines() if l.strip()]
    p = json.loads(base64.b64decode("".join(lines[1:lines.index("-----BEGIN BRIMVALE SIGNATURE-----")])))
    return sorted(p), sorted(p["product"]), sorted(p["licensee"])
issued, vector = members(sys.argv[1]), members(sys.argv[2])
if issued != vector:
    sys.exit(f"the issued payload's members {issued} are not the vectors' {vector}")
PY

openssl_verifies() {  # LIC PEM
  "$py" - "$1" "$work/payload" "$work/signature" <<'PY' || return 2
import base64, sys
lines = [l.strip() for l in open(sys.argv[1]).read().splitlines() if l.strip()]
i = lines.index("-----BEGIN BRIMVALE SIGNATURE-----")
open(sys.argv[2], "wb").write(base64.b64decode("".join(lines[1:i])))
open(sys.argv[3], "wb").write(base64.b64decode("".join(lines[i + 1:-1])))
PY
  openssl pkeyutl -verify -pubin -inkey "$2" -rawin -in "$work/payload" -sigfile "$work/signature" </dev/null >/dev/null 2>&1
}

# FILE PEM PRODUCT MACHINE(- for none) VERDICT WORDS(the program's, a pattern)
while read -r file pem product machine verdict words; do
  product="${product//_/ }"
  verdict="${verdict//_/ }"
  machine_args=()
  [ "$machine" = - ] || machine_args=(--machine "$machine")
  want=1
  [ "$verdict" = valid ] && want=0
  case_name="$file, key $pem, product '$product', machine $machine"

  status=0
  said=$("$program" --verify "$work/$file" --public-key "$work/$pem" --product "$product" "${machine_args[@]}" </dev/null 2>&1) || status=$?
  if [ "$status" -ne "$want" ] || ! grep -qiE "$words" <<<"$said"; then
    fail "--verify $case_name: exit $status, said: $said"
  else pass; fi

  for verifier in C Python; do
    status=0
    if [ $verifier = C ]; then
      said=$("$example" "$work/$file" --public-key "$work/$pem" --product "$product" "${machine_args[@]}" </dev/null 2>&1) || status=$?
    else
      said=$("$py" "$kit_py" "$work/$file" --public-key "$work/$pem" --product "$product" "${machine_args[@]}" </dev/null 2>&1) || status=$?
    fi
    if [ "$status" -ne "$want" ] || [ "$(head -n1 <<<"$said")" != "$verdict" ]; then
      fail "$verifier kit $case_name: exit $status, said: $said"
    else pass; fi
  done

  status=0
  openssl_verifies "$work/$file" "$work/$pem" || status=$?
  case "$verdict" in
    altered|unknown\ key) [ "$status" -eq 1 ] && pass || fail "openssl on $case_name: exit $status, expected a refusal" ;;
    *) [ "$status" -eq 0 ] && pass || fail "openssl on $case_name: exit $status, expected the signature to match" ;;
  esac
done <<CASES
good.lic publisher.pem Widget_Pro - valid valid
good.lic publisher.pem Widget_Pro $other_fp valid valid
expired.lic publisher.pem Widget_Pro - expired expired
altered.lic publisher.pem Widget_Pro - altered altered|does.not.match
good.lic stranger.pem Widget_Pro - unknown_key unknown.key|not.know|another.key|other.key
bound.lic publisher.pem Widget_Pro $fp valid valid
bound.lic publisher.pem Widget_Pro - valid valid
bound.lic publisher.pem Widget_Pro $other_fp wrong_machine (another|wrong|other|different).machine
other.lic publisher.pem Widget_Pro - wrong_product (another|wrong|other|different).product
good.lic publisher.pem Widget_Lite - wrong_product (another|wrong|other|different).product
CASES

# Without --public-key the program checks against the keys it holds.
if "$program" --verify "$work/good.lic" --product "Widget Pro" >/dev/null 2>&1; then pass
else fail "--verify with the program's own keys refused the good licence"; fi
status=0
"$program" --verify "$work/altered.lic" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] && pass || fail "--verify with the program's own keys: the altered licence gave exit $status"

# --now: what a customer's machine decides at another moment, the same in every verifier.
start=$(date -u +%F)
for case in "${start}T00:00:00Z valid" "$(date -u -d "$start -1 day" +%F)T23:59:59Z not_yet_valid" \
            "${next_year}T23:59:59Z valid" "$(date -u -d "$next_year +1 day" +%F)T00:00:00Z expired" \
            "$(date -u -d "$next_year +1 day" +%F)T00:30:00+01:00 valid"; do
  now="${case% *}" verdict="${case#* }"
  verdict="${verdict//_/ }"
  want=1
  [ "$verdict" = valid ] && want=0
  status=0
  said=$("$program" --verify "$work/good.lic" --public-key "$work/publisher.pem" --product "Widget Pro" --now "$now" 2>&1) || status=$?
  if [ "$status" -eq "$want" ] && head -n1 <<<"$said" | grep -q ": $verdict"; then pass
  else fail "--verify --now $now: exit $status, said: $said"; fi
  for kit in "$example" "$py $kit_py"; do
    [ "$($kit "$work/good.lic" --public-key "$work/publisher.pem" --product "Widget Pro" --now "$now" | head -n1)" = "$verdict" ] \
      && pass || fail "$kit --now $now: not $verdict"
  done
done
for bad in 2027-01-01 "2027-01-01 00:00:00Z" 2027-01-01T24:00:00Z 2027-02-30T00:00:00Z; do
  status=0
  said=$("$program" --verify "$work/good.lic" --now "$bad" 2>&1) || status=$?
  [ "$status" -eq 2 ] && grep -q -- "--now" <<<"$said" && pass || fail "--now '$bad': exit $status, said: $said"
done

# A file just over 64 KiB is a damaged licence to every verifier (exit 1), not a file error.
cp "$work/good.lic" "$work/large.lic"
head -c $((65537 - $(stat -c %s "$work/good.lic"))) /dev/zero | tr '\0' '\n' >>"$work/large.lic"
[ "$(stat -c %s "$work/large.lic")" -eq 65537 ] || fail "large.lic is not 65537 bytes"
status=0
said=$("$program" --verify "$work/large.lic" --public-key "$work/publisher.pem" --product "Widget Pro" 2>&1) || status=$?
[ "$status" -eq 1 ] && grep -q "damaged" <<<"$said" && grep -q "64 KiB" <<<"$said" && pass \
  || fail "--verify of a licence over 64 KiB: exit $status, said: $said"
for kit in "$example" "$py $kit_py"; do
  [ "$($kit "$work/large.lic" --public-key "$work/publisher.pem" --product "Widget Pro" | head -n1)" = damaged ] \
    && pass || fail "$kit: a licence over 64 KiB is not damaged"
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
