#!/usr/bin/python3
"""The verifier kit's two verifiers, the C one (through its example program)
and the Python one, against the shared test vectors and against licences made
here with a fresh key to probe the reader's edges; openssl checks the
signatures on its own.

  verifiers.py vectors EXAMPLE SOURCE_DIR [PROGRAM]
  verifiers.py edges EXAMPLE SOURCE_DIR
  verifiers.py corpus EXAMPLE SOURCE_DIR [PROGRAM]
  verifiers.py shown EXAMPLE SOURCE_DIR PROGRAM

With PROGRAM (the License Manager), its --verify must give every vector, and
every file of the fuzz corpora, the verdict the kits give; "shown" checks that
the kits print a licence's text escaped as the program's --verify does.
"""
import base64
import contextlib
import hashlib
import io
import json
import os
import subprocess
import sys
import tempfile

example, source = sys.argv[2], sys.argv[3]
program = sys.argv[4] if len(sys.argv) > 4 else None
sys.path.insert(0, os.path.join(source, "verifier"))
sys.path.insert(0, os.path.join(source, "verifier", "vectors"))
import brimvale_license as bl  # noqa: E402

failures = []
checked = 0


def check(what, ok, detail=""):
    global checked
    checked += 1
    if not ok:
        failures.append(f"{what}: {detail}")
        print(f"FAIL {what}: {detail}", file=sys.stderr)


def run_c(args):
    p = subprocess.run([example] + args, capture_output=True, text=True)
    # The example writes to standard error only on a usage error; anything
    # there otherwise is a sanitizer's report (which may exit with 1 too).
    if p.returncode not in (0, 1) or p.stderr:
        return p.returncode, [f"exit {p.returncode}: {p.stderr.strip()}"]
    return p.returncode, p.stdout.splitlines()


def run_py(args):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = bl.main(args)
    return status, out.getvalue().splitlines()


def both(what, args, verdict):
    """Both verifiers give the verdict, exit 0 only when valid, and say the same."""
    c_status, c_lines = run_c(args)
    py_status, py_lines = run_py(args)
    want_status = 0 if verdict == "valid" else 1
    check(f"{what} (C)", c_lines[:1] == [verdict] and c_status == want_status, f"{c_lines[:1]} exit {c_status}")
    check(f"{what} (Python)", py_lines[:1] == [verdict] and py_status == want_status,
          f"{py_lines[:1]} exit {py_status}")
    check(f"{what}: C and Python say the same", c_lines == py_lines, f"{c_lines} != {py_lines}")
    return c_lines


# The program's words for each verdict (the first line of --verify).
PROGRAM_WORDS = (("not yet valid", "not yet valid"), ("valid", "valid"), ("expired", "expired"),
                 ("for another product", "wrong product"), ("for another machine", "wrong machine"),
                 ("signed by a key the program does not know", "unknown key"), ("(altered)", "altered"),
                 ("(damaged)", "damaged"))


def run_program(lic, key_file, product, now, machine=None):
    """The program's --verify: its verdict, checked against its exit status."""
    args = [program, "--verify", lic, "--public-key", key_file, "--product", product, "--now", now]
    if machine is not None:
        args += ["--machine", machine]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
                   BRIMVALE_REGISTRY_DIR=home + "/registry")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        p = subprocess.run(args, capture_output=True, env=env)
    first = p.stdout.split(b"\n", 1)[0].decode("utf-8", "replace")
    words = first[len(lic) + 2:] if first.startswith(lic + ": ") else first
    verdict = next((v for w, v in PROGRAM_WORDS if words.startswith(w) or w.startswith("(") and w in words), None)
    if p.returncode != (0 if verdict == "valid" else 1) or p.stderr:
        return f"exit {p.returncode}: {first!r} {p.stderr.decode(errors='replace').strip()}"
    return verdict


def blocks(text):
    """The payload and signature of a well-formed licence, read without the kit."""
    lines = [l.strip() for l in text.decode("ascii").splitlines() if l.strip()]
    i = lines.index("-----BEGIN BRIMVALE SIGNATURE-----")
    return base64.b64decode("".join(lines[1:i])), base64.b64decode("".join(lines[i + 1:-1]))


def openssl_verifies(pem, payload, signature):
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "payload"), "wb") as f:
            f.write(payload)
        with open(os.path.join(tmp, "signature"), "wb") as f:
            f.write(signature)
        p = subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", pem, "-rawin",
                            "-in", os.path.join(tmp, "payload"), "-sigfile", os.path.join(tmp, "signature")],
                           capture_output=True, text=True)
        return p.returncode == 0


SIGNATURE_GOOD = {"valid", "not yet valid", "expired", "wrong product", "wrong machine"}


def expected_lines(payload):
    """What the example and the Python CLI print about a licence, from its payload read here
    (its text escaped for the terminal; the "shown" suite checks that against the program)."""
    p = json.loads(payload)
    e = bl.shown
    return [f"product: {e(p['product']['name'])}", f"licensee: {e(p['licensee']['company'])}",
            f"user: {e(p['licensee']['user'])}", f"starts: {p['starts']}", f"expires: {p['expires'] or 'never'}",
            f"features: {e(','.join(p['features']))}", f"seats: {p['seats']}",
            f"machine: {e(p['machine'] or 'any')}", f"license id: {e(p['license_id'])}"]


def vectors():
    folder = os.path.join(source, "verifier", "vectors")
    with open(os.path.join(folder, "vectors.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    pem = os.path.join(folder, manifest["public_key_pem"])
    check("the PEM key is the manifest's key",
          base64.b64encode(bl.read_public_key(open(pem, "rb").read())).decode() == manifest["public_key"])
    for n, v in enumerate(manifest["vectors"]):
        # Every other case takes the key as base64 text, so both ways of giving it are used.
        key = pem if n % 2 else v["public_key"]
        args = [os.path.join(folder, v["file"]), "--public-key", key, "--product", v["product"], "--now", v["now"]]
        if v["machine"] is not None:
            args += ["--machine", v["machine"]]
        lines = both(f"{v['file']} ({v['note']})", args, v["verdict"])
        if program:
            got = run_program(os.path.join(folder, v["file"]), pem, v["product"], v["now"], v["machine"])
            check(f"{v['file']} ({v['note']}) (program)", got == v["verdict"], f"{got}")
        with open(os.path.join(folder, v["file"]), "rb") as f:
            text = f.read()
        if v["verdict"] in SIGNATURE_GOOD:
            payload, signature = blocks(text)
            check(f"{v['file']}: what it says", lines[1:] == expected_lines(payload), f"{lines[1:]}")
            check(f"{v['file']}: openssl accepts the signature", openssl_verifies(pem, payload, signature))
        elif v["verdict"] == "altered":
            payload, signature = blocks(text)
            check(f"{v['file']}: openssl refuses the signature", not openssl_verifies(pem, payload, signature))


def edges():
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
    import make_vectors as mv

    key = Ed25519PrivateKey.generate()
    public = base64.b64encode(mv.raw_public(key)).decode()
    tmp = tempfile.mkdtemp()
    lic = os.path.join(tmp, "edge.lic")
    now = "2026-12-20T12:00:00Z"

    def payload(**changes):
        p = mv.base_payload(key)
        for name, value in changes.items():
            if isinstance(value, dict) and isinstance(p.get(name), dict):
                p[name].update(value)
            else:
                p[name] = value
        return mv.serialise(p)

    good = payload()

    def signed(data, width=64):
        return mv.envelope(data, key.sign(data), width=width)

    def swap(old, new, data=good):
        assert old in data, old
        return data.replace(old, new, 1)

    deep = lambda levels: swap(b'{"expires"', b'{"deep":' + b"[" * levels + b"]" * levels + b',"expires"')
    # (what, payload bytes or full licence text, verdict)
    cases = [
        ("unknown members at every level", swap(b'"seats":5', b'"seats":5,"note":{"a":[1,2.5e3,-0.0e-0,true,false,null,"x"]}')
         .replace(b'"serial"', b'"sku":"x","serial"').replace(b'"user"', b'"fax":"","user"'), "valid"),
        ("a known member twice", swap(b'{"expires"', b'{"seats":1,"expires"'), "damaged"),
        ("a known member of the licensee twice", swap(b'"user":', b'"user":"Eve","user":'), "damaged"),
        ("an unknown member twice", swap(b'{"expires"', b'{"x":1,"x":"\\ud800x","expires"'), "damaged"),
        ("an unknown member twice, both well-formed", swap(b'{"expires"', b'{"x":1,"x":2,"expires"'), "damaged"),
        ("a name twice deep inside an unknown member", swap(b'{"expires"', b'{"x":[[{"a":{"b":1,"c":{},"b":2}}]],"expires"'),
         "damaged"),
        ("the same name in sibling and nested objects", swap(b'{"expires"', b'{"x":{"a":{"a":1}},"y":{"a":2},"expires"'),
         "valid"),
        ("an escaped name equal to another", swap(b'"user":', b'"us\\u0065r":"Eve","user":'), "damaged"),
        ("nesting 32 levels deep", deep(31), "valid"),
        ("nesting 33 levels deep", deep(32), "damaged"),
        ("nesting 5000 levels deep", deep(5000), "damaged"),
        ("a surrogate pair", swap(b'"Jane Doe"', b'"Jane \\ud83d\\ude00"'), "valid"),
        ("a lone high surrogate", swap(b'"Jane Doe"', b'"Jane \\ud83d"'), "damaged"),
        ("a lone low surrogate in an unknown member", swap(b'{"expires"', b'{"x":"\\ude00","expires"'), "damaged"),
        ("a four-byte UTF-8 character", swap(b"Jane", "Jané 😀".encode()), "valid"),
        ("an overlong UTF-8 form", swap(b"Jane", b"J\xc0\xafne"), "damaged"),
        ("an encoded surrogate", swap(b"Jane", b"J\xed\xa0\x80ne"), "damaged"),
        ("a code point above U+10FFFF", swap(b"Jane", b"J\xf4\x90\x80\x80ne"), "damaged"),
        ("a byte-order mark", b"\xef\xbb\xbf" + good, "damaged"),
        ("blanks around and inside the JSON", json.dumps(json.loads(good), indent=2).encode() + b"\n\t ", "valid"),
        ("text after the JSON object", good + b" x", "damaged"),
        ("an escaped NUL in a member", swap(b'"Jane Doe"', b'"Jane\\u0000Doe"'), "damaged"),
        ("a raw tab in a string", swap(b'"Jane Doe"', b'"Jane\tDoe"'), "damaged"),
        ("escapes in a string", swap(b'"Jane Doe"', b'"Jane\\t\\"Doe\\"\\/\\\\\\u00e9"'), "valid"),
        ("a bad escape", swap(b'"Jane Doe"', b'"Jane \\x41"'), "damaged"),
        ("a number with a leading zero", swap(b'{"expires"', b'{"x":01,"expires"'), "damaged"),
        ("NaN", swap(b'{"expires"', b'{"x":NaN,"expires"'), "damaged"),
        ("a fraction without digits", swap(b'{"expires"', b'{"x":1.,"expires"'), "damaged"),
        ("seats at the largest", swap(b'"seats":5', b'"seats":2147483647'), "valid"),
        ("seats one over the largest", swap(b'"seats":5', b'"seats":2147483648'), "damaged"),
        ("seats far over the largest", swap(b'"seats":5', b'"seats":' + b"9" * 40), "damaged"),
        ("seats negative", swap(b'"seats":5', b'"seats":-1'), "damaged"),
        ("seats as 1.0", swap(b'"seats":5', b'"seats":1.0'), "damaged"),
        ("seats as 1e0", swap(b'"seats":5', b'"seats":1e0'), "damaged"),
        ("seats as true", swap(b'"seats":5', b'"seats":true'), "damaged"),
        ("version as a string", swap(b'"version":1', b'"version":"1"'), "damaged"),
        ("version -0", swap(b'"version":1', b'"version":-0'), "damaged"),
        ("features empty", payload(features=[]), "valid"),
        ("a feature of 64 characters", payload(features=["a" * 64]), "valid"),
        ("a feature of 65 characters", payload(features=["a" * 65]), "damaged"),
        ("an empty feature", payload(features=[""]), "damaged"),
        ("a feature that is a number", payload(features=["pro", 1]), "damaged"),
        ("features as a string", payload(features="pro"), "damaged"),
        ("a machine of 256 characters", payload(machine="m" * 256), "valid"),
        ("a machine of 257 characters", payload(machine="m" * 257), "damaged"),
        ("an empty machine", payload(machine=""), "damaged"),
        ("a machine with a blank", payload(machine="ab cd"), "damaged"),
        ("issued with an offset and a fraction", payload(issued="2026-12-14T10:30:00.125+01:00"), "valid"),
        ("issued without a zone", payload(issued="2026-12-14T09:30:00"), "damaged"),
        ("issued with a blank for T", payload(issued="2026-12-14 09:30:00Z"), "damaged"),
        ("issued with a lower-case t and z", payload(issued="2026-12-14t09:30:00z"), "damaged"),
        ("issued at hour 24", payload(issued="2026-12-14T24:00:00Z"), "damaged"),
        ("issued at a leap second", payload(issued="2016-12-31T23:59:60Z"), "damaged"),
        ("issued with an empty fraction", payload(issued="2026-12-14T09:30:00.Z"), "damaged"),
        ("issued with an offset of 24 hours", payload(issued="2026-12-14T09:30:00+24:00"), "damaged"),
        ("a feature twice, apart", payload(features=["a", "b", "c", "a"]), "damaged"),
        ("features that share a beginning", payload(features=["pro", "pro2", "pr"]), "valid"),
        ("a licence id in capitals", payload(license_id="3F6C1A52-8E0B-4D7A-9C21-5B7E4F0A9D13"), "damaged"),
        ("a project id in capitals", payload(project_id="9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D"), "damaged"),
        ("a project id in braces", payload(project_id="{9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d}"), "damaged"),
        ("a key id in capitals", payload(key_id=mv.key_id(key).upper()), "damaged"),
        ("expiring on a leap day", payload(expires="2028-02-29"), "valid"),
        ("expiring on 29 February 2100", payload(expires="2100-02-29"), "damaged"),
        ("a date without its zeros", payload(expires="2027-1-05"), "damaged"),
        ("a date of year 0", payload(starts="0000-01-01"), "damaged"),
        ("starting and expiring on one day", payload(starts="2026-12-20", expires="2026-12-20"), "valid"),
        ("product not an object", payload(product="Widget Pro"), "damaged"),
        ("address of four lines", payload(licensee={"address": ["a", "b", "c", "d"]}), "damaged"),
    ]
    # Whole texts: the envelope's edges.
    text = signed(good)
    odd = good + b" " * ((1 - len(good)) % 3)   # a length that leaves 4 unused bits in the last character
    enc = base64.b64encode(odd)
    assert enc.endswith(b"==")
    last = enc[-3:-2]
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    noncanonical = enc[:-3] + alphabet[alphabet.index(last) + 1:alphabet.index(last) + 2] + b"=="
    cases += [
        ("a signature block on many lines", mv.envelope(good, key.sign(good), width=64).replace(
            base64.b64encode(key.sign(good)), base64.b64encode(key.sign(good))[:40] + b"\n" +
            base64.b64encode(key.sign(good))[40:]), "valid"),
        ("base64 with unused bits set", signed(odd).replace(enc[-64:] if len(enc) % 64 == 0 else enc[-(len(enc) % 64):],
                                                            noncanonical[-(len(enc) % 64 or 64):]), "damaged"),
        ("padding in the middle of the payload", mv.envelope(good, key.sign(good), width=0).replace(
            base64.b64encode(good), base64.b64encode(good[:10]) + b"\n" + base64.b64encode(good[10:])), "damaged"),
        ("a NUL on a blank line", text.replace(b"\n-----BEGIN BRIMVALE SIG", b"\n\0\n-----BEGIN BRIMVALE SIG"), "damaged"),
        ("a CR inside a line", text.replace(b"\n-----BEGIN BRIMVALE SIG", b"\r\r\n-----BEGIN BRIMVALE SIG"), "damaged"),
        ("a second licence after the first", text + text, "damaged"),
        ("exactly 64 KiB", text + b"\n" * (65536 - len(text)), "valid"),
        ("lower-case markers", text.replace(b"BRIMVALE LICENSE-----\n", b"brimvale license-----\n", 1), "damaged"),
    ]
    assert len(noncanonical) == len(enc) and noncanonical != enc
    for what, data, verdict in cases:
        full = data if data.startswith(b"-----BEGIN") else signed(data)
        with open(lic, "wb") as f:
            f.write(full)
        both(what, [lic, "--public-key", public, "--product", "Widget Pro", "--now", now], verdict)

    # The Python API's other forms: text as str, the time as an aware datetime.
    import datetime
    utc = datetime.timezone.utc
    for when, verdict in ((datetime.datetime(2027, 12, 13, 23, 59, 59, 999000, tzinfo=utc), bl.Verdict.VALID),
                          (datetime.datetime(2027, 12, 14, 1, 0, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=2))),
                           bl.Verdict.VALID),
                          (datetime.datetime(2027, 12, 14, 0, 0, 0, tzinfo=utc), bl.Verdict.EXPIRED)):
        result = bl.verify(signed(good).decode("ascii"), mv.raw_public(key), "Widget Pro", now=when)
        check(f"Python API at {when.isoformat()}", result.verdict is verdict, f"{result.verdict}")

    # Features by word, machine fingerprints.
    with open(lic, "wb") as f:
        f.write(signed(good))
    for word, has in (("pro", "yes"), ("export", "yes"), ("pr", "no"), ("exp", "no"), ("pro,export", "no")):
        status, lines = run_c([lic, "--public-key", public, "--product", "Widget Pro", "--now", now, "--feature", word])
        check(f"feature {word}", lines[-1:] == [f"feature {word}: {has}"], f"{lines[-1:]}")
    for content in (b"4c4c4544003957108052b4c04f384833\n", b"4c4c4544003957108052b4c04f384833"):
        ids = os.path.join(tmp, "machine-id")
        with open(ids, "wb") as f:
            f.write(content)
        want = hashlib.sha256(b"Widget Pro\n4c4c4544003957108052b4c04f384833").hexdigest()
        status, lines = run_c(["--fingerprint", "Widget Pro", "--machine-id", ids])
        check(f"C fingerprint of {content!r}", status == 0 and lines == [want], f"{lines}")
        check(f"Python fingerprint of {content!r}", bl.machine_fingerprint("Widget Pro", ids) == want)
    status = subprocess.run([example, "--fingerprint", "Widget Pro", "--machine-id", os.path.join(tmp, "none")],
                            capture_output=True).returncode
    check("no machine-id file", status == 2, f"exit {status}")
    # An empty machine id is no machine id.
    for content in (b"", b"\n"):
        with open(ids, "wb") as f:
            f.write(content)
        status, lines = run_c(["--fingerprint", "Widget Pro", "--machine-id", ids])
        check(f"C: no fingerprint from {content!r}", status == 2, f"exit {status} {lines}")
        try:
            bl.machine_fingerprint("Widget Pro", ids)
            check(f"Python: no fingerprint from {content!r}", False, "a fingerprint")
        except ValueError:
            check(f"Python: no fingerprint from {content!r}", True)

    # Several keys: the licence's key_id chooses; with none of them it is an unknown key.
    other = base64.b64encode(mv.raw_public(Ed25519PrivateKey.generate())).decode()
    third = base64.b64encode(mv.raw_public(Ed25519PrivateKey.generate())).decode()
    for keys, verdict in (([other, public], "valid"), ([public, other, third], "valid"), ([other, third], "unknown key"),
                          ([other], "unknown key")):
        args = [lic]
        for k in keys:
            args += ["--public-key", k]
        both(f"keys {keys.index(public) if public in keys else '-'} of {len(keys)}",
             args + ["--product", "Widget Pro", "--now", now], verdict)
    with open(os.path.join(tmp, "altered.lic"), "wb") as f:
        f.write(mv.envelope(good, key.sign(good + b" ")))
    both("altered, with several keys", [os.path.join(tmp, "altered.lic"), "--public-key", other, "--public-key", public,
                                        "--product", "Widget Pro", "--now", now], "altered")

    # A PEM key of another algorithm is no key.
    with open(os.path.join(tmp, "rsa.pem"), "wb") as f:
        f.write(b"-----BEGIN PUBLIC KEY-----\nMFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAL5vWMJ1g4TcBJz3eQ5b1o6WxR2RJQ4L\n"
                b"j9z3qH4h6G4bFQXQ9g2qO8p0F9g2q9J8Zb9Qm3X8n5u3H4vVYt0CAwEAAQ==\n-----END PUBLIC KEY-----\n")
    status, lines = run_c([lic, "--public-key", os.path.join(tmp, "rsa.pem"), "--product", "Widget Pro"])
    check("an RSA key is refused", status == 2, f"exit {status} {lines}")


def shown():
    """Licence text that would steer a terminal: both kits print it escaped, as the program does."""
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
    import make_vectors as mv

    key = Ed25519PrivateKey.generate()
    product = "Widget\x1b[1A\r\x1b[2K Pro\u202eorp\u200b"
    company = "Acme\\Ltd\u2028\x1b]0;title\x07\U000E0041"
    p = mv.base_payload(key)
    p["product"]["name"] = product
    p["licensee"]["company"] = company
    data = mv.serialise(p)
    with tempfile.TemporaryDirectory() as tmp:
        lic, pem = os.path.join(tmp, "shown.lic"), os.path.join(tmp, "key.pem")
        with open(lic, "wb") as f:
            f.write(mv.envelope(data, key.sign(data)))
        with open(pem, "wb") as f:
            f.write(key.public_key().public_bytes(serialization.Encoding.PEM,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo))
        args = [lic, "--public-key", pem, "--product", product, "--now", "2026-12-20T12:00:00Z"]
        both("steering characters in the product and the company", args, "valid")
        # Raw output, not split into lines: a CR or U+2028 would be taken for an end of line.
        c_text = subprocess.run([example] + args, capture_output=True).stdout.decode("utf-8", "replace")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            bl.main(args)
        py_text = out.getvalue()
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
                       BRIMVALE_REGISTRY_DIR=home + "/registry")
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                env.pop(name, None)
            got = subprocess.run([program, "--verify"] + args, capture_output=True, env=env)
    said = {}
    for line in got.stdout.decode("utf-8", "replace").splitlines():
        label, _, value = line.strip().partition(": ")
        said.setdefault(label, value.strip())
    check("the program reads the licence", got.returncode == 0 and "product" in said and "company" in said,
          f"exit {got.returncode}: {got.stdout!r} {got.stderr!r}")
    for kit, text in (("C", c_text), ("Python", py_text)):
        lines = text.split("\n")
        raw = [c for c in "\x1b\r\u202e\u200b\u2028\x07\U000E0041" if c in text]
        check(f"{kit}: no raw steering characters", not raw, f"{raw} in {text!r}")
        for field, label, escapes in (("product", "product", ("\\u001B[1A\\u000D\\u001B[2K", "\\u202E", "\\u200B")),
                                      ("licensee", "company", ("Acme\\\\Ltd\\u2028", "\\u0007", "\\U000E0041"))):
            value = next((l[len(field) + 2:] for l in lines if l.startswith(field + ": ")), None)
            check(f"{kit}: the {field} shows the escapes", value is not None and all(e in value for e in escapes),
                  f"{value!r}")
            check(f"{kit}: the {field} as the program shows it", value == said.get(label),
                  f"{value!r} != {said.get(label)!r}")


def corpus():
    """Every file of the licence fuzz corpora: the kits (and the program) agree."""
    folder = os.path.join(source, "verifier", "vectors")
    with open(os.path.join(folder, "vectors.json"), encoding="utf-8") as f:
        vectors_key = json.load(f)["public_key"]
    fuzz_key = base64.b64encode(bytes.fromhex("2152f8d19b791d24453242e15f2eab6cb7cffa7b6a5ed30097960e069881db12")).decode()
    now = "2026-12-20T12:00:00Z"
    with tempfile.TemporaryDirectory() as tmp:
        for name, key in (("verifier_c", vectors_key), ("license", fuzz_key)):
            key_file = os.path.join(tmp, name + ".key")
            with open(key_file, "w") as f:
                f.write(key + "\n")
            corpus_folder = os.path.join(source, "tests", "fuzz", "corpus", name)
            for entry in sorted(os.listdir(corpus_folder)):
                lic = os.path.join(corpus_folder, entry)
                args = [lic, "--public-key", key, "--product", "Widget Pro", "--now", now]
                c_status, c_lines = run_c(args)
                py_status, py_lines = run_py(args)
                check(f"{name}/{entry}: C and Python say the same", c_lines == py_lines and c_status == py_status,
                      f"{c_lines[:1]} != {py_lines[:1]}")
                if program and c_lines:
                    got = run_program(lic, key_file, "Widget Pro", now)
                    check(f"{name}/{entry}: the program says what the kits say", got == c_lines[0],
                          f"{got} != {c_lines[0]}")


{"vectors": vectors, "edges": edges, "corpus": corpus, "shown": shown}[sys.argv[1]]()
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
