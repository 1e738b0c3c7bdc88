"""Brimvale licence verifier for Python (standard library and `cryptography`).

Copyright 2026 Brimvale

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.

Use:
    import brimvale_license as bl
    key = bl.read_public_key(open("public_key.pem").read())
    result = bl.verify(open("license.lic", "rb").read(), key, "Widget Pro",  # or a list of keys
                       machine=bl.machine_fingerprint("Widget Pro"))
    if result.verdict is bl.Verdict.VALID and "pro" in result.info.features: ...

Command line:
    python3 brimvale_license.py LICENSE.lic --public-key KEY.pem|BASE64 [--public-key ...] --product NAME
                                [--machine FP] [--now RFC3339]
prints the verdict; exits 0 when valid, 1 when not, 2 on a usage or file error.
"""

import base64
import binascii
import dataclasses
import datetime
import enum
import hashlib
import json
import re
import sys
import unicodedata
import time
from typing import Optional, Tuple

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

__all__ = ["Verdict", "LicenseInfo", "Result", "verify", "verdict_text", "read_public_key",
           "machine_fingerprint", "MAX_FILE_SIZE"]

MAX_FILE_SIZE = 65536          # a larger licence file is damaged without being read
MAX_DEPTH = 32                 # JSON nesting deeper than this is damaged
MAX_SEATS = 2147483647

BEGIN_LICENSE = b"-----BEGIN BRIMVALE LICENSE-----"
BEGIN_SIGNATURE = b"-----BEGIN BRIMVALE SIGNATURE-----"
END_LICENSE = b"-----END BRIMVALE LICENSE-----"


class Verdict(enum.Enum):
    """The verdicts. They are checked in this order, the first that applies
    winning: DAMAGED, UNKNOWN_KEY, ALTERED, WRONG_PRODUCT, WRONG_MACHINE,
    NOT_YET_VALID, EXPIRED; VALID is what remains."""
    VALID = "valid"
    NOT_YET_VALID = "not yet valid"
    EXPIRED = "expired"
    WRONG_PRODUCT = "wrong product"
    WRONG_MACHINE = "wrong machine"
    UNKNOWN_KEY = "unknown key"
    ALTERED = "altered"
    DAMAGED = "damaged"


def verdict_text(verdict: Verdict) -> str:
    """The verdict in plain words: "valid", "not yet valid", ... "damaged"."""
    return verdict.value


@dataclasses.dataclass(frozen=True)
class LicenseInfo:
    """What a licence says."""
    license_id: str
    key_id: str
    issued: str
    starts: datetime.date
    expires: Optional[datetime.date]        # None: never expires
    product_name: str
    product_description: str
    product_serial: str
    company: str
    user: str
    address: Tuple[str, str, str]
    phone: str
    email: str
    features: Tuple[str, ...]
    seats: int
    machine: Optional[str]                  # None: any machine
    project_id: str


@dataclasses.dataclass(frozen=True)
class Result:
    verdict: Verdict
    info: Optional[LicenseInfo]             # only when the signature matched


class _Damaged(Exception):
    pass


# ---- the envelope ----------------------------------------------------------

_B64_ALPHABET = re.compile(rb"[A-Za-z0-9+/]*={0,2}")


def _b64(text: bytes) -> bytes:
    """Exactly the canonical standard encoding, as the C verifier reads it."""
    if not text or len(text) % 4 or not _B64_ALPHABET.fullmatch(text):
        raise _Damaged("not base64")
    try:
        data = base64.b64decode(text, validate=True)
    except binascii.Error:
        raise _Damaged("not base64") from None
    if base64.b64encode(data) != text:
        raise _Damaged("not base64")
    return data


def _lines(text: bytes):
    """Lines end with LF or CR LF; the last may have no end. A CR anywhere else
    stays in its line (which is then neither a marker nor base64)."""
    pieces = text.split(b"\n")
    for n, line in enumerate(pieces):
        if n < len(pieces) - 1 and line.endswith(b"\r"):
            line = line[:-1]
        yield line.rstrip(b" \t")


def _envelope(text: bytes) -> Tuple[bytes, bytes]:
    blocks = ([], [])
    state = 0  # 0 before the first marker, 1 payload, 2 signature, 3 after the end
    for line in _lines(text):
        if not line:
            continue
        if state == 0:
            if line != BEGIN_LICENSE:
                raise _Damaged("no begin marker")
            state = 1
        elif state == 1 and line == BEGIN_SIGNATURE:
            state = 2
        elif state == 2 and line == END_LICENSE:
            state = 3
        elif state in (1, 2):
            blocks[state - 1].append(line)
        else:
            raise _Damaged("text after the end marker")
    if state != 3:
        raise _Damaged("a block is missing")
    payload = _b64(b"".join(blocks[0]))
    signature = _b64(b"".join(blocks[1]))
    if len(signature) != 64:
        raise _Damaged("not a signature")
    return payload, signature


# ---- the payload -------------------------------------------------------------

class _Object(dict):
    """A JSON object that remembers which names it had more than once."""
    def __init__(self, pairs):
        super().__init__()
        self.pairs = pairs  # all of them, so that a repeated name's earlier value is checked too
        self.repeated = set()
        for name, value in pairs:
            if name in self:
                self.repeated.add(name)
            self[name] = value


class _Huge:
    """An integer too long to be any member's value."""


def _parse_int(text):
    return int(text) if len(text) <= 20 else _Huge()


def _no_constant(name):
    raise _Damaged("not JSON: " + name)


_SURROGATE = re.compile("[\ud800-\udfff]")


def _check_tree(value):
    """Nesting within MAX_DEPTH (the top object is level 1), no name twice in an
    object, and no NUL or lone surrogate in any string: at every level."""
    stack = [(value, 1)]
    while stack:
        item, level = stack.pop()
        if isinstance(item, str):
            if _SURROGATE.search(item) or "\0" in item:
                raise _Damaged("a NUL or a lone surrogate")
        elif isinstance(item, (_Object, list)):
            if level > MAX_DEPTH:
                raise _Damaged("nested too deep")
            if isinstance(item, _Object):
                if item.repeated:
                    raise _Damaged("a name twice")
                for k, v in item.pairs:
                    stack.append((k, level))
                    stack.append((v, level + 1))
            else:
                stack.extend((v, level + 1) for v in item)


def _members(obj, names):
    if not isinstance(obj, _Object) or not all(n in obj for n in names) or obj.repeated & set(names):
        raise _Damaged("members")
    return [obj[n] for n in names]


def _string(value) -> str:
    if type(value) is not str or "\0" in value:
        raise _Damaged("not a string")
    return value


def _form(value, pattern) -> str:
    if not re.fullmatch(pattern, _string(value)):
        raise _Damaged("wrong form")
    return value


def _date(value) -> datetime.date:
    _form(value, r"[0-9]{4}-[0-9]{2}-[0-9]{2}")
    try:
        return datetime.date(int(value[0:4]), int(value[5:7]), int(value[8:10]))
    except ValueError:
        raise _Damaged("not a date") from None


def _integer(value) -> int:
    if type(value) is not int:
        raise _Damaged("not an integer")
    return value


_UUID = r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"
_RFC3339 = re.compile(r"([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]{1,9})?"
                      r"(Z|[+-]([0-9]{2}):([0-9]{2}))")
_WORD = r"[A-Za-z0-9_.\-]{1,64}"
_MACHINE = r"[\x21-\x7e]{1,256}"


def _issued(value) -> str:
    m = _RFC3339.fullmatch(_string(value))
    if not m:
        raise _Damaged("not an RFC 3339 time")
    _date(m.group(1))
    if int(m.group(2)) > 23 or int(m.group(3)) > 59 or int(m.group(4)) > 59:
        raise _Damaged("not an RFC 3339 time")
    if m.group(7) and (int(m.group(7)) > 23 or int(m.group(8)) > 59):
        raise _Damaged("not an RFC 3339 time")
    return value


def _payload(payload: bytes):
    try:
        text = payload.decode("utf-8")
        if text.startswith("\ufeff"):
            raise _Damaged("a byte-order mark")
        document = json.loads(text, object_pairs_hook=_Object, parse_int=_parse_int,
                              parse_constant=_no_constant)
    except (ValueError, RecursionError):
        raise _Damaged("not JSON") from None
    _check_tree(document)
    (format_, version, license_id, key_id, issued, starts, expires, product, licensee, features, seats,
     machine, project_id) = _members(document, (
        "format", "version", "license_id", "key_id", "issued", "starts", "expires", "product", "licensee",
        "features", "seats", "machine", "project_id"))
    if _string(format_) != "Brimvale License" or _integer(version) != 1:
        raise _Damaged("not a version 1 Brimvale licence")
    name, description, serial = (_string(v) for v in _members(product, ("name", "description", "serial")))
    company, user, address, phone, email = _members(licensee, ("company", "user", "address", "phone", "email"))
    if type(address) is not list or len(address) != 3:
        raise _Damaged("the address is not three lines")
    if type(features) is not list or len(set(map(str, features))) != len(features):
        raise _Damaged("features are not a list of distinct words")
    seats = _integer(seats)
    if not 1 <= seats <= MAX_SEATS:
        raise _Damaged("seats")
    starts_day = _date(starts)
    expires_day = None if expires is None else _date(expires)
    if expires_day is not None and starts_day > expires_day:
        raise _Damaged("starts after it expires")
    return LicenseInfo(
        license_id=_form(license_id, _UUID),
        key_id=_form(key_id, r"[0-9a-f]{16}"),
        issued=_issued(issued),
        starts=starts_day,
        expires=expires_day,
        product_name=name, product_description=description, product_serial=serial,
        company=_string(company), user=_string(user), address=tuple(_string(a) for a in address),
        phone=_string(phone), email=_string(email),
        features=tuple(_form(f, _WORD) for f in features),
        seats=seats,
        machine=None if machine is None else _form(machine, _MACHINE),
        project_id=_form(project_id, _UUID),
    )


# ---- the verdict -------------------------------------------------------------

def _epoch(day: datetime.date) -> int:
    return (day - datetime.date(1970, 1, 1)).days * 86400


def verify(text, public_key, product: str, machine: Optional[str] = None, now=None) -> Result:
    """Checks a licence file's text (bytes or str) against the raw 32-byte
    public key (or a list of them: the licence's key_id chooses), the asking
    product's name (compared exactly), this machine's fingerprint (None: not
    checked) and the time (None: now; seconds since the epoch, or an aware
    datetime)."""
    keys = [bytes(public_key)] if isinstance(public_key, (bytes, bytearray)) else [bytes(k) for k in public_key]
    if isinstance(text, str):
        text = text.encode("utf-8")
    if now is None:
        now = time.time()
    elif isinstance(now, datetime.datetime):
        if now.tzinfo is None:
            raise ValueError("now must be an aware datetime")
        now = now.timestamp()
    now = int(now // 1)
    try:
        if not text or len(text) > MAX_FILE_SIZE:
            raise _Damaged("size")
        payload, signature = _envelope(bytes(text))
        info = _payload(payload)
    except _Damaged:
        return Result(Verdict.DAMAGED, None)
    named = [k for k in keys if hashlib.sha256(k).hexdigest()[:16] == info.key_id]
    if not named:
        return Result(Verdict.UNKNOWN_KEY, None)
    if not any(_signed_by(k, signature, payload) for k in named):
        return Result(Verdict.ALTERED, None)
    if product != info.product_name:
        verdict = Verdict.WRONG_PRODUCT
    elif info.machine is not None and machine is not None and machine != info.machine:
        verdict = Verdict.WRONG_MACHINE
    elif now < _epoch(info.starts):
        verdict = Verdict.NOT_YET_VALID
    elif info.expires is not None and now > _epoch(info.expires) + 86399:
        verdict = Verdict.EXPIRED
    else:
        verdict = Verdict.VALID
    return Result(verdict, info)


def _signed_by(key: bytes, signature: bytes, payload: bytes) -> bool:
    try:
        Ed25519PublicKey.from_public_bytes(key).verify(signature, payload)
        return True
    except (InvalidSignature, ValueError):
        return False


def read_public_key(text) -> bytes:
    """The raw 32-byte key from a PEM "PUBLIC KEY" (Ed25519) or from the raw key in base64."""
    if isinstance(text, str):
        text = text.encode("ascii", "replace")
    text = text.strip()
    if text.startswith(b"-----BEGIN PUBLIC KEY-----"):
        key = serialization.load_pem_public_key(text)
        if not isinstance(key, Ed25519PublicKey):
            raise ValueError("not an Ed25519 public key")
        return key.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    try:
        raw = _b64(text)
    except _Damaged:
        raw = b""
    if len(raw) != 32:
        raise ValueError("not a base64 Ed25519 public key")
    return raw


def machine_fingerprint(product: str, machine_id_file: str = "/etc/machine-id") -> str:
    """A simple fingerprint of this Linux machine for one product: the
    lower-case hexadecimal SHA-256 of the product name, a line feed, and the
    machine id without its line feed."""
    with open(machine_id_file, "rb") as f:
        machine_id = f.read(4097)
    if len(machine_id) > 4096:
        raise ValueError(machine_id_file + ": not a machine id")
    if machine_id.endswith(b"\n"):
        machine_id = machine_id[:-1]
    if not machine_id:
        raise ValueError(machine_id_file + ": holds no machine id")
    return hashlib.sha256(product.encode("utf-8") + b"\n" + machine_id).hexdigest()


def _parse_now(text: str) -> int:
    m = _RFC3339.fullmatch(text)
    if not m:
        raise ValueError(text)
    value = datetime.datetime.fromisoformat(text[:19]).replace(tzinfo=datetime.timezone.utc)
    seconds = int(value.timestamp())
    if m.group(7):
        offset = int(m.group(7)) * 3600 + int(m.group(8)) * 60
        seconds -= offset if m.group(6)[0] == "+" else -offset
    return seconds


# Invisible letters and fillers that are not format characters but show nothing.
_FILLERS = frozenset((0x034F, 0x115F, 0x1160, 0x17B4, 0x17B5, 0x180E, 0x3164, 0xFFA0))


def shown(text: str) -> str:
    """Text from a licence made safe for a terminal: a control, format, separator
    or surrogate character (and a few invisible fillers) as \\uXXXX, or
    \\UXXXXXXXX beyond the first plane; a backslash doubled."""
    out = []
    for ch in text:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif unicodedata.category(ch) in ("Cc", "Cf", "Zl", "Zp", "Cs") or c in _FILLERS:
            out.append(f"\\u{c:04X}" if c <= 0xFFFF else f"\\U{c:08X}")
        else:
            out.append(ch)
    return "".join(out)


def main(argv=None) -> int:
    import argparse
    parser = argparse.ArgumentParser(description="Checks a Brimvale licence file.")
    parser.add_argument("license")
    parser.add_argument("--public-key", required=True, action="append",
                        help="a PEM file, or the raw key in base64 (again for more keys)")
    parser.add_argument("--product", required=True)
    parser.add_argument("--machine")
    parser.add_argument("--now", help="RFC 3339 time (default: now)")
    args = parser.parse_args(argv)
    keys = []
    for name in args.public_key:
        try:
            try:
                with open(name, "rb") as f:
                    key_text = f.read(4097)
            except FileNotFoundError:
                key_text = name
            keys.append(read_public_key(key_text))
        except (OSError, ValueError) as e:
            print(f"{name}: not a public key ({e})", file=sys.stderr)
            return 2
    try:
        now = None if args.now is None else _parse_now(args.now)
    except ValueError:
        print(f"--now: not an RFC 3339 time: {args.now}", file=sys.stderr)
        return 2
    try:
        with open(args.license, "rb") as f:
            text = f.read(MAX_FILE_SIZE + 1)
    except OSError as e:
        print(f"{args.license}: cannot read the file ({e.strerror})", file=sys.stderr)
        return 2
    result = verify(text, keys, args.product, args.machine, now)
    print(verdict_text(result.verdict))
    info = result.info
    if info is not None:
        print(f"product: {shown(info.product_name)}")
        print(f"licensee: {shown(info.company)}")
        print(f"user: {shown(info.user)}")
        print(f"starts: {info.starts.isoformat()}")
        print(f"expires: {info.expires.isoformat() if info.expires else 'never'}")
        print(f"features: {shown(','.join(info.features))}")
        print(f"seats: {info.seats}")
        print(f"machine: {shown(info.machine) if info.machine is not None else 'any'}")
        print(f"license id: {shown(info.license_id)}")
    return 0 if result.verdict is Verdict.VALID else 1


if __name__ == "__main__":
    sys.exit(main())
