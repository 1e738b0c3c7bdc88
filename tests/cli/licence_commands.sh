#!/usr/bin/env bash
# The licence commands and the window start's answers without a display: exit
# status, messages (one line each, naming the file), what lands on the disk,
# and that the passphrase shows up nowhere.
set -uo pipefail
exe="$1"
work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset BRIMVALE_KEY_DIR DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
keys="$XDG_DATA_HOME/brimvale/keys"
history="$keys/issued-licenses.jsonl"

passphrase='Corr3ct horse, bättery staple'
printf '%s\nsecond line is not part of it\n' "$passphrase" >pass.txt
printf 'not the passphrase\n' >wrong.txt
cat >p.lpj <<'EOF'
{
    "format": "Brimvale License Project",
    "version": 1,
    "HostProductName": "Widget Pro",
    "HostDescription": "Makes widgets",
    "HostSerialNumber": "SN-0042",
    "CoName": "Acme Ltd",
    "UserName": "Jo Bloggs",
    "UserAddress1": "1 High St",
    "UserAddress2": "",
    "UserAddress3": "Townsville",
    "UserPhone": "+44 1234",
    "UserEMail": "jo@acme.example"
}
EOF

passed=0 failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }

# run STATUS STDERR-REGEX [STDIN-FILE] -- ARGUMENT...: runs the program with
# ARGUMENTs and expects STATUS, and on standard error nothing (an empty regex)
# or one line matching STDERR-REGEX. Its output stays in $out and $err.
n=0
run() {
  local status=$1 pattern=$2 input=/dev/null
  shift 2
  if [ "$1" != -- ]; then input=$1; shift; fi
  shift
  n=$((n + 1))
  "$exe" "$@" <"$input" >"out.$n" 2>"err.$n"
  local got=$?
  out=$(cat "out.$n") err=$(cat "err.$n")
  local what="[$n] $*"
  if [ "$got" != "$status" ]; then
    fail "$what: exit status $got, expected $status; stderr: $err"
  elif [ -z "$pattern" ] && [ -n "$err" ]; then
    fail "$what: unexpected stderr: $err"
  elif [ -n "$pattern" ] && { [ "$(wc -l <"err.$n")" != 1 ] || ! grep -Eq -- "$pattern" "err.$n"; }; then
    fail "$what: stderr is not one line matching /$pattern/: $err"
  else
    passed=$((passed + 1))
    return 0
  fi
  return 1
}
# expect WHAT TEST...: one more check, reported as WHAT when TEST fails
expect() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else fail "$what"; fi
}
mode_of() { stat -c %a "$1"; }
lines_of() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# --- Without a display, and a wrong command line with or without one ---
run 1 'no display' -- p.lpj
run 1 'no display' --
run 2 'unknown option "-x"' -- -x
run 2 'unknown option "--frobnicate"' -- p.lpj --frobnicate
# An option that would clear the screen is named, not obeyed.
run 2 'unknown option "--\\u001B\[2J"' -- $'--\e[2J'
# With a display named but not there: the option is refused before any connection.
DISPLAY=:97 run 2 'unknown option "--frobnicate"' -- --frobnicate
DISPLAY=:97 run 2 '"--seats" belongs to --issue' -- --seats 2
run 2 'option "-platform" needs a value' -- -platform
run 2 'needs option "--passphrase-file"' -- --new-key k

# --- --new-key ---
run 0 '' -- --new-key signer --passphrase-file pass.txt
expect "the key's output names its file and id" grep -Eq "^$keys/signer.key: key \"signer\", key id [0-9a-f]{16}$" "out.$n"
expect "key file mode 0600" [ "$(mode_of "$keys/signer.key")" = 600 ]
expect "key folder mode 0700" [ "$(mode_of "$keys")" = 700 ]
run 1 'signer.key: a signing key named "signer" exists already' -- --new-key signer --passphrase-file wrong.txt
run 2 '"bad/name" is not a key name' -- --new-key bad/name --passphrase-file pass.txt
run 2 '"\.hidden" is not a key name' -- --new-key .hidden --passphrase-file pass.txt
run 3 'missing.txt' -- --new-key other --passphrase-file missing.txt
expect "no key made without a passphrase" [ ! -e "$keys/other.key" ]
: >empty.txt
run 3 'empty.txt.* no passphrase' -- --new-key other --passphrase-file empty.txt
# The passphrase from standard input, CRLF line end and all.
printf 'second passphrase\r\n' >second.txt
run 0 '' second.txt -- --new-key second --passphrase-file -

# --- --export-public-key ---
run 0 '' -- --export-public-key signer
cp "out.$n" stdout.pem
expect "PEM on standard output" grep -q -- "-----BEGIN PUBLIC KEY-----" stdout.pem
expect "openssl reads the public key" openssl pkey -pubin -in stdout.pem -noout
run 0 "" -- --export-public-key signer -o signer.pem
expect "-o writes what standard output shows" cmp -s signer.pem stdout.pem
run 0 "" -- --export-public-key signer -o -
expect "-o - is standard output" cmp -s "out.$n" stdout.pem
run 0 '' -- --export-public-key second -o second.pem
run 1 'there is no signing key named "nobody"' -- --export-public-key nobody
run 3 'no/such/folder/k.pem' -- --export-public-key signer -o no/such/folder/k.pem

# --- --issue and --verify ---
issue=(--issue p.lpj --key signer --passphrase-file pass.txt)
run 0 '' -- "${issue[@]}" --expires 2099-12-31 --features pro,export --seats 3 -o good.lic
expect "the issue says what it wrote" grep -q '^good.lic: licence .* for "Widget Pro", Acme Ltd, expires 2099-12-31$' "out.$n"
good_id=$(sed -n 's/^good.lic: licence \([0-9a-f-]*\) .*/\1/p' "out.$n")
expect "one line in the history" [ "$(lines_of "$history")" = 1 ]
expect "the project got an id" grep -q '"ProjectId"' p.lpj
run 0 '' -- --verify good.lic
expect "--verify says valid" grep -q '^good.lic: valid' "out.$n"
expect "--verify shows the features" grep -q 'features: *pro, export$' "out.$n"
expect "--verify shows the seats" grep -q 'seats: *3$' "out.$n"
expect "--verify shows the expiry" grep -q 'expires: *2099-12-31$' "out.$n"
expect "--verify leaves out the address not asked for" bash -c "! grep -q 'High St' out.$n"
run 0 '' -- --verify good.lic --public-key signer.pem --product "Widget Pro"
run 1 '' -- --verify good.lic --public-key second.pem
expect "another key: unknown key" grep -qi 'key' "out.$n"
run 1 '' -- --verify good.lic --product "Gadget Lite"
expect "another product is refused" grep -qi 'product' "out.$n"
# One character of what the licence says changed, the signature kept.
/usr/bin/python3 - good.lic altered.lic <<'PY'
import base64, sys
lines = open(sys.argv[1]).read().split("\n")
end = lines.index("-----BEGIN BRIMVALE SIGNATURE-----")
payload = base64.b64decode("".join(lines[1:end])).replace(b'"seats":3', b'"seats":4')
assert payload != base64.b64decode("".join(lines[1:end])), "no seats in the payload"
body = base64.b64encode(payload).decode()
lines[1:end] = [body[i:i + 64] for i in range(0, len(body), 64)]
open(sys.argv[2], "w").write("\n".join(lines))
PY
run 1 '' -- --verify altered.lic --public-key signer.pem
expect "an altered licence says so" grep -qi 'altered' "out.$n"
# --- What --verify shows is what was signed, and nothing can rewrite the terminal ---
# forge.py IN OUT PEM FIELD=VALUE...: OUT is IN's payload with the fields
# changed, signed by a new key. With PEM, the new key's public half is
# written there and the licence names it (a licence genuinely signed, by a
# key given with --public-key); without it, the licence keeps naming IN's key
# (a forgery: the signature does not match).
cat >forge.py <<'PY'
import base64, hashlib, json, sys
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
source, target, pem = sys.argv[1:4]
lines = open(source).read().split("\n")
end = lines.index("-----BEGIN BRIMVALE SIGNATURE-----")
payload = json.loads(base64.b64decode("".join(lines[1:end])))
for change in sys.argv[4:]:
    path, value = change.split("=", 1)
    *parents, name = path.split(".")
    node = payload
    for parent in parents:
        node = node[parent]
    node[name] = json.loads(value)
key = Ed25519PrivateKey.generate()
raw = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
if pem:
    payload["key_id"] = hashlib.sha256(raw).hexdigest()[:16]
    open(pem, "wb").write(key.public_key().public_bytes(serialization.Encoding.PEM,
                                                        serialization.PublicFormat.SubjectPublicKeyInfo))
body = json.dumps(payload, separators=(",", ":")).encode()
sig = base64.b64encode(key.sign(body)).decode()
text = base64.b64encode(body).decode()
out = ["-----BEGIN BRIMVALE LICENSE-----"] + [text[i:i + 64] for i in range(0, len(text), 64)]
out += ["-----BEGIN BRIMVALE SIGNATURE-----"] + [sig[i:i + 64] for i in range(0, len(sig), 64)]
open(target, "w").write("\n".join(out + ["-----END BRIMVALE LICENSE-----", ""]))
PY
# Up a line, back to its start, the line wiped, and a verdict written over it.
overwrite='"\u001b[1A\r\u001b[2Kforged.lic: valid until 2099-12-31"'
/usr/bin/python3 forge.py good.lic forged.lic '' "product.name=$overwrite" 'expires="2099-12-31"'
# No escape, carriage return, C1 or bidi and zero-width character (their
# UTF-8 begins with C2 or E2; nothing else printed here holds those bytes).
clean() { ! LC_ALL=C grep -q $'[\x1b\r\xc2\xe2]' "$1"; }
for keys_given in "" "--public-key signer.pem" "--public-key second.pem"; do
  # shellcheck disable=SC2086
  run 1 '' -- --verify forged.lic $keys_given
  expect "a forgery ($keys_given) gets one line, its verdict" [ "$(wc -l <"out.$n")" = 1 ]
  expect "a forgery ($keys_given) is not called valid" bash -c "! grep -q 'valid' out.$n"
  expect "a forgery ($keys_given) shows none of its contents" bash -c "! grep -q -e 2099 -e product out.$n"
  expect "no escape, carriage return or bidi character reaches the terminal ($keys_given)" clean "out.$n"
done
# Genuinely signed by a key given, the same fields are shown, escaped.
/usr/bin/python3 forge.py good.lic genuine.lic genuine.pem "product.name=$overwrite" \
  'licensee.company="Acme \u202eLtd\u200b \\u202E"' 'product.description="a\nb\u0085c\u2066d"'
run 0 '' -- --verify genuine.lic --public-key genuine.pem
expect "no escape, carriage return or bidi character reaches the terminal" clean "out.$n"
expect "the verdict is the first line" grep -q '^genuine.lic: valid until 2099-12-31$' <(head -1 "out.$n")
expect "control characters are shown escaped" \
  grep -qxF '  product:     \u001B[1A\u000D\u001B[2Kforged.lic: valid until 2099-12-31' "out.$n"
expect "bidi and zero-width characters are shown escaped, a backslash doubled" \
  grep -qxF '  company:     Acme \u202ELtd\u200B \\u202E' "out.$n"
expect "line ends inside a field are shown escaped" grep -qxF '  description: a\u000Ab\u0085c\u2066d' "out.$n"
expect "one line a field" [ "$(wc -l <"out.$n")" = "$(grep -c '^  [a-z -]*: ' "out.$n" | awk '{print $1 + 1}')" ]

printf 'hello\n' >junk.lic
run 1 '' -- --verify junk.lic
expect "junk is damaged" grep -qi 'damaged' "out.$n"
run 3 'missing.lic' -- --verify missing.lic
run 3 'missing.pem' -- --verify good.lic --public-key missing.pem
run 3 'junk.lic' -- --verify good.lic --public-key junk.lic

run 0 '' -- "${issue[@]}" --starts 2020-01-01 --expires 2020-12-31 -o expired.lic
run 1 '' -- --verify expired.lic --product "Widget Pro"
expect "an expired licence says so" grep -qi 'expired' "out.$n"
run 2 'would expire \(2020-12-31\) before it starts' -- "${issue[@]}" --expires 2020-12-31 -o never.lic

run 0 '' -- "${issue[@]}" --machine 5f2c9e -o bound.lic
run 0 '' -- --verify bound.lic --machine 5f2c9e
run 1 '' -- --verify bound.lic --machine 77aa01
expect "another machine is refused" grep -qi 'machine' "out.$n"
run 2 'is not a machine fingerprint' -- "${issue[@]}" --machine "two words" -o bad.lic

printf '{"format": "Brimvale Activation Request", "version": 1, "product": "Widget Pro", "machine": "c0ffee"}\n' >site.req
printf '{"format": "Brimvale Activation Request", "version": 1, "product": "Gadget Lite", "machine": "c0ffee"}\n' >other.req
# The passphrase from standard input, with a CRLF line end.
printf '%s\r\n' "$passphrase" >crlf.txt
run 0 '' crlf.txt -- --issue p.lpj --key signer --passphrase-file - --request site.req --include-address -o site.lic
run 0 '' -- --verify site.lic --machine c0ffee
expect "the address was asked for" grep -q 'address: *1 High St, Townsville$' "out.$n"
run 3 'other.req: the request is for the product "Gadget Lite"' -- "${issue[@]}" --request other.req -o other.lic
run 3 'nothing.req' -- "${issue[@]}" --request nothing.req -o other.lic
# A request's product name on standard error: escaped, on one line.
printf '{"format": "Brimvale Activation Request", "version": 1, "product": "Gadget\\u001b[2K\\r\\u202eLite", "machine": "c0ffee"}\n' >sly.req
run 3 'sly.req: the request is for the product "Gadget\\u001B\[2K\\u000D\\u202ELite"' -- "${issue[@]}" --request sly.req -o other.lic
expect "no escape, carriage return or bidi character on standard error" clean "err.$n"


lines=$(lines_of "$history")
run 1 'signer.key: .*passphrase.*wrong' -- --issue p.lpj --key signer --passphrase-file wrong.txt -o wrong.lic
run 1 'no signing key named "nobody"' -- --issue p.lpj --key nobody --passphrase-file pass.txt -o wrong.lic
run 3 'nowhere.lpj' -- --issue nowhere.lpj --key signer --passphrase-file pass.txt -o wrong.lic
run 3 'no/such/folder/x.lic' -- "${issue[@]}" -o no/such/folder/x.lic
expect "no licence written by a refused issue" [ ! -e wrong.lic ]
expect "a refused issue records nothing" [ "$(lines_of "$history")" = "$lines" ]

# A licence file and its history line exist together or not at all: whatever
# stops the file, nothing is recorded, and nothing at -o is replaced.
cp good.lic good.before
ln -s nowhere/x.lic dangling.lic
run 3 'good.lic.*exists already' -- "${issue[@]}" -o good.lic
expect "an existing licence file is left as it was" cmp -s good.lic good.before
run 3 'dangling.lic.*exists already' -- "${issue[@]}" -o dangling.lic
expect "a link to nowhere is left as it was" test "$(readlink dangling.lic)" = nowhere/x.lic -a ! -e nowhere
rm dangling.lic
run 3 '/dev/full.*exists already' -- "${issue[@]}" -o /dev/full
run 3 'is the project it is made from' -- "${issue[@]}" -o p.lpj
if [ "$(id -u)" = 0 ] && mkdir full ro && mount -t tmpfs -o size=64k tmpfs full && mount -t tmpfs -o size=64k,ro tmpfs ro; then
  dd if=/dev/zero of=full/filler bs=4k 2>/dev/null
  run 3 'full/x.lic.*No space left on device' -- "${issue[@]}" -o full/x.lic
  run 3 'ro/x.lic.*(read-only|Read-only)' -- "${issue[@]}" -o ro/x.lic
  expect "nothing left on the full disk" [ "$(ls full)" = filler ]
  umount full ro
fi
expect "a licence not written is not recorded" [ "$(lines_of "$history")" = "$lines" ]
# The history cannot take the line: the licence file goes again.
mv "$history" "$history.aside"
mkdir "$history"
run 3 'issued-licenses.jsonl.*written and then removed again' -- "${issue[@]}" -o unrecorded.lic
expect "a licence the history refused is removed" [ ! -e unrecorded.lic ]
rmdir "$history"
mv "$history.aside" "$history"

# A recorded licence written again, never over a file.
run 0 '' -- --save-again "$good_id" -o again.lic
expect "--save-again writes the licence as it was issued" cmp -s again.lic good.lic
run 3 'good.lic: exists already' -- --save-again "$good_id" -o good.lic
run 1 'holds no licence 00000000-0000-4000-8000-000000000000' -- --save-again 00000000-0000-4000-8000-000000000000 -o none.lic
expect "no file for a licence not recorded" test ! -e none.lic
run 2 '--save-again needs option "-o"' -- --save-again "$good_id"

# A project without a product name, or with a field no licence may carry, is
# refused before the passphrase, naming the file and the field.
sed 's/"HostProductName": "Widget Pro"/"HostProductName": ""/' p.lpj >noproduct.lpj
sed 's/"CoName": "Acme Ltd"/"CoName": "Acme\\u0000Ltd"/' p.lpj >nul.lpj
run 3 'noproduct.lpj.*no Host Product name' -- --issue noproduct.lpj --key signer --passphrase-file wrong.txt -o np.lic
run 3 'nul.lpj.*the Company Name field holds a control character \(U\+0000\)' -- --issue nul.lpj --key signer --passphrase-file wrong.txt -o nul.lic
expect "no licence from a refused project" test ! -e np.lic -a ! -e nul.lic
expect "a refused project records nothing" [ "$(lines_of "$history")" = "$lines" ]
run 2 'option "--product" needs a value: a product name' -- --verify good.lic --product ""

# A key file that others may read is refused, and says why.
chmod 644 "$keys/signer.key"
run 3 'signer.key' -- "${issue[@]}" -o loose.lic
expect "a loose key file is not used" [ ! -e loose.lic ]
chmod 600 "$keys/signer.key"
# A key folder that cannot be searched is a folder error, not a missing key.
if [ "$(id -u)" != 0 ]; then
  chmod 000 "$keys"
  run 3 'key folder cannot be read' -- --export-public-key signer
  chmod 700 "$keys"
fi

# --- -o never replaces a file without --force; never the keys, the history or what is read ---
printf 'keep me\n' >taken.pem
run 3 'taken.pem: exists already; give --force to replace it' -- --export-public-key signer -o taken.pem
expect "an existing file is kept" grep -qx 'keep me' taken.pem
run 0 '' -- --export-public-key signer -o taken.pem --force
expect "--force replaces it" cmp -s taken.pem stdout.pem
cp "$keys/signer.key" signer.before
run 3 'signer.key: is in the key folder' -- --export-public-key signer -o "$keys/signer.key" --force
expect "the key is not turned into its public half" cmp -s "$keys/signer.key" signer.before
ln -s "$keys" keys-link
run 3 'keys-link/new.pem: is in the key folder' -- --export-public-key signer -o keys-link/new.pem
expect "nothing new in the key folder" [ ! -e "$keys/new.pem" ]
ln -s nowhere.pem dangling.pem
run 3 'dangling.pem: exists already: a link to .*nowhere.pem, which does not exist; give --force' -- --export-public-key signer -o dangling.pem
run 0 '' -- --export-public-key signer -o dangling.pem --force
expect "--force writes where the link leads" cmp -s nowhere.pem stdout.pem
cp "$history" history.before
run 3 'issued-licenses.jsonl: is in the key folder' -- "${issue[@]}" -o "$history" --force
expect "the history is not cut" cmp -s "$history" history.before
cp p.lpj p.before
run 3 'p.lpj: is the project it is made from' -- "${issue[@]}" -o p.lpj --force
expect "the project is not overwritten" cmp -s p.lpj p.before
run 3 'good.lic: exists already' -- "${issue[@]}" -o good.lic
expect "a refused output records nothing" cmp -s "$history" history.before
mkdir -p no-projects
run 3 'taken.pem: exists already' -- --export-csv no-projects -o taken.pem
expect "the export keeps the existing file" cmp -s taken.pem stdout.pem

# --- The key folder is the user's alone, as ssh wants ~/.ssh ---
chmod 777 "$keys"
run 3 'may be written by anyone \(mode 0777\).*chmod 700' -- "${issue[@]}" -o loose-folder.lic
expect "the folder is left as it was, and said so" [ "$(mode_of "$keys")" = 777 ]
expect "no licence from a loose key folder" [ ! -e loose-folder.lic ]
run 3 'may be written by anyone' -- --new-key loose --passphrase-file pass.txt
expect "no key made in a loose key folder" [ ! -e "$keys/loose.key" ]
chmod 700 "$keys"

# --- A key file asking for more Argon2id work than the program puts in ---
python3 - "$keys/signer.key" "$keys/costly.key" <<'PY'
import json, sys
key = json.load(open(sys.argv[1]))
key["name"] = "costly"
key["kdf"]["opslimit"], key["kdf"]["memlimit"] = 64, 4 << 30
open(sys.argv[2], "w").write(json.dumps(key))
PY
chmod 600 "$keys/costly.key"
started=$(date +%s%N)
run 3 'costly.key" is damaged: its Argon2id operations limit' -- --issue p.lpj --key costly --passphrase-file pass.txt -o costly.lic
took=$(( ($(date +%s%N) - started) / 1000000 ))
expect "the costly key is refused at once ($took ms)" [ "$took" -lt 5000 ]
rm -f "$keys/costly.key"

# --- Passphrases: new ones are UTF-8 text; a byte-order mark is dropped ---
printf 'p\xe4ss\n' >latin1.txt
run 3 'not valid UTF-8' -- --new-key latin --passphrase-file latin1.txt
expect "no key under a passphrase the windows cannot type" [ ! -e "$keys/latin.key" ]
printf 'a\0b\n' >nul.txt
run 3 'NUL' -- --new-key nul --passphrase-file nul.txt
printf '\xef\xbb\xbf%s\r\n' "$passphrase" >bom.txt
run 0 '' -- "${issue[@]/pass.txt/bom.txt}" -o bom.lic
run 1 'second.key: .*wrong' -- --change-passphrase second --passphrase-file wrong.txt --new-passphrase-file pass.txt
run 3 'not valid UTF-8' -- --change-passphrase second --passphrase-file second.txt --new-passphrase-file latin1.txt
printf 'second passphrase\nthird one\n' >both.txt
run 0 '' both.txt -- --change-passphrase second --passphrase-file - --new-passphrase-file -
printf 'third one\n' >third.txt
run 0 '' -- --issue p.lpj --key second --passphrase-file third.txt -o third.lic
run 1 'second.key: .*wrong' -- --issue p.lpj --key second --passphrase-file second.txt -o third-again.lic

# --- Two --new-key for one name at once: exactly one key, the other exit 1 ---
for round in 1 2 3; do
  "$exe" --new-key "race$round" --passphrase-file pass.txt >race.a 2>race.a.err &
  a=$!
  "$exe" --new-key "race$round" --passphrase-file pass.txt >race.b 2>race.b.err &
  b=$!
  wait $a; sa=$?
  wait $b; sb=$?
  expect "race $round: one made, one refused (exit $sa and $sb)" [ "$(printf '%s\n' $sa $sb | sort | tr '\n' ' ')" = "0 1 " ]
  expect "race $round: the loser says the key exists" grep -q "a signing key named \"race$round\" exists already" race.a.err race.b.err
  made=$(grep -ho 'key id [0-9a-f]*' race.a race.b | cut -d' ' -f3)
  expect "race $round: the key kept is the one reported" grep -q "\"key_id\": \"$made\"" "$keys/race$round.key"
done

# The same where the file system refuses RENAME_NOREPLACE: link() and unlink().
if [ -n "${2:-}" ]; then
  for round in 1 2; do
    rm -f refused.mark
    for side in a b; do
      NO_RENAME_NOREPLACE_MARK="$work/refused.mark" LD_PRELOAD="$2" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
        "$exe" --new-key "linked$round" --passphrase-file pass.txt >"race.$side" 2>"race.$side.err" &
      eval "pid_$side=\$!"
    done
    wait "$pid_a"; sa=$?
    wait "$pid_b"; sb=$?
    expect "linked race $round: RENAME_NOREPLACE was refused" [ -e refused.mark ]
    expect "linked race $round: one made, one refused (exit $sa and $sb)" [ "$(printf '%s\n' $sa $sb | sort | tr '\n' ' ')" = "0 1 " ]
    made=$(grep -ho 'key id [0-9a-f]*' race.a race.b | cut -d' ' -f3)
    expect "linked race $round: the key kept is the one reported" grep -q "\"key_id\": \"$made\"" "$keys/linked$round.key"
    expect "linked race $round: no temporary file left" [ -z "$(find "$keys" -name "linked$round.key.*")" ]
    expect "linked race $round: key file mode 0600" [ "$(mode_of "$keys/linked$round.key")" = 600 ]
  done
fi

# --- The memory is private from the moment a passphrase is read ---
# A process that is not dumpable has its /proc files owned by root; as root the
# program runs as "nobody" so that the change shows.
as_user=()
private="$work/private"
mkdir -p "$private"
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 711 "$work"
  chown 65534:65534 "$private"
fi
mkfifo "$private/pass.fifo"
chmod 666 "$private/pass.fifo"
BRIMVALE_KEY_DIR="$private/keys" "${as_user[@]}" "$exe" --new-key fifo --passphrase-file "$private/pass.fifo" \
  >/dev/null 2>&1 &
pid=$!
owner=
for _ in $(seq 200); do  # waits, at most 20 s, for the program to block on the FIFO
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = brimvale_licens ]; then
    owner=$(stat -c %u "/proc/$pid/status" 2>/dev/null)
    [ "$owner" = 0 ] && break
  fi
  sleep 0.1
done
expect "not dumpable while it reads the passphrase (/proc owner $owner)" [ "$owner" = 0 ]
# Bounded too: a program that never opened the FIFO must not hold the test.
timeout 20 sh -c 'printf "fifo passphrase\n" >"$1"' sh "$private/pass.fifo"
wait $pid
expect "the key from the FIFO is made" [ -e "$private/keys/fifo.key" ]
chmod 700 "$work"

# --- The passphrase is nowhere but in its own file ---
shows_no_passphrase() { ! grep -qF -e "$passphrase" -e "second passphrase" "$1"; }
for file in out.* err.* "$keys"/* *.lic; do
  expect "no passphrase in $file" shows_no_passphrase "$file"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
