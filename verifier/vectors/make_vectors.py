#!/usr/bin/python3
"""Writes the verifier test vectors: licence files and vectors.json, their
expected verdicts. Signed with a throwaway key made here and never written
down; only its public key is kept. Run: /usr/bin/python3 make_vectors.py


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
"""

import base64
import copy
import hashlib
import json
import os
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

HERE = os.path.dirname(os.path.abspath(__file__))
NOW = "2026-12-20T12:00:00Z"
PRODUCT = "Widget Pro"


def raw_public(private):
    return private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def key_id(private):
    return hashlib.sha256(raw_public(private)).hexdigest()[:16]


def serialise(payload):
    # As the License Manager writes it: compact, members in name order, UTF-8.
    return json.dumps(payload, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def wrap(data, width):
    text = base64.b64encode(data).decode("ascii")
    if not width:
        return [text]
    return [text[i:i + width] for i in range(0, len(text), width)]


def envelope(payload_bytes, signature, width=64, eol="\n"):
    lines = (["-----BEGIN BRIMVALE LICENSE-----"] + wrap(payload_bytes, width)
             + ["-----BEGIN BRIMVALE SIGNATURE-----"] + wrap(signature, 0)
             + ["-----END BRIMVALE LICENSE-----"])
    return (eol.join(lines) + eol).encode("ascii")


def base_payload(private):
    return {
        "format": "Brimvale License",
        "version": 1,
        "license_id": "3f6c1a52-8e0b-4d7a-9c21-5b7e4f0a9d13",
        "key_id": key_id(private),
        "issued": "2026-12-14T09:30:00Z",
        "starts": "2026-12-14",
        "expires": "2027-12-13",
        "product": {"name": PRODUCT, "description": "Widget Pro desktop edition", "serial": "WP-2026-0042"},
        "licensee": {"company": "Acme Tools Ltd", "user": "Jane Doe", "address": ["", "", ""],
                     "phone": "", "email": ""},
        "features": ["pro", "export"],
        "seats": 5,
        "machine": None,
        "project_id": "9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d",
    }


def main():
    signer = Ed25519PrivateKey.generate()
    stranger = Ed25519PrivateKey.generate()
    public_b64 = base64.b64encode(raw_public(signer)).decode("ascii")
    with open(os.path.join(HERE, "public_key.pem"), "wb") as f:
        f.write(signer.public_key().public_bytes(serialization.Encoding.PEM,
                                                 serialization.PublicFormat.SubjectPublicKeyInfo))
    machine = hashlib.sha256(b"Widget Pro\n" + b"4c4c4544003957108052b4c04f384833").hexdigest()
    other_machine = hashlib.sha256(b"Widget Pro\n" + b"0123456789abcdef0123456789abcdef").hexdigest()

    files = {}
    manifest = []

    def payload(**changes):
        p = base_payload(signer)
        for name, value in changes.items():
            if isinstance(value, dict) and isinstance(p.get(name), dict):
                p[name].update(value)
            else:
                p[name] = value
        return p

    def signed(p, key=signer, **envelope_options):
        data = p if isinstance(p, bytes) else serialise(p)
        return envelope(data, key.sign(data), **envelope_options)

    def case(file, verdict, text=None, product=PRODUCT, machine_=None, now=NOW, note=""):
        if text is not None:
            files[file] = text
        manifest.append({"file": file, "public_key": public_b64, "product": product, "machine": machine_,
                         "now": now, "verdict": verdict, "note": note})

    # Valid licences, and the edges of their dates.
    case("valid.lic", "valid", signed(payload()), note="the example: an expiry and two features")
    case("valid.lic", "valid", now="2026-12-14T00:00:00Z", note="the first second of the start day")
    case("valid.lic", "not yet valid", now="2026-12-13T23:59:59Z", note="the last second before the start day")
    case("valid.lic", "valid", now="2027-12-13T23:59:59Z", note="the last second of the expiry day")
    case("valid.lic", "expired", now="2027-12-14T00:00:00Z", note="the first second after the expiry day")
    case("valid.lic", "valid", machine_=other_machine, note="not bound: any fingerprint is fine")
    case("valid.lic", "wrong product", product="Widget Lite", note="another product of the same publisher")
    case("valid.lic", "wrong product", product="widget pro", note="product names compare case-sensitively")
    case("valid_no_expiry.lic", "valid", signed(payload(
        expires=None, features=[], seats=1,
        licensee={"company": "Åkerlund & Söner AB", "user": "Märta Öberg",
                  "address": ["Storgatan 1", "111 22 Stockholm", "Sverige"],
                  "phone": "+46 8 123 45 67", "email": "marta@example.se"})),
         now="2099-12-31T23:59:59Z", note="never expires; address, phone and e-mail included; UTF-8")
    case("valid_machine.lic", "valid", signed(payload(machine=machine)), machine_=machine,
         note="bound to this machine")
    case("valid_machine.lic", "valid", note="bound, checked without a fingerprint")
    case("valid_machine.lic", "wrong machine", machine_=other_machine, note="bound to another machine")
    good = serialise(payload())
    good_sig = signer.sign(good)
    crlf = envelope(good, good_sig, eol="  \t\r\n").replace(b"-----BEGIN BRIMVALE SIGNATURE-----",
                                                           b"\r\n\r\n-----BEGIN BRIMVALE SIGNATURE-----\t")
    case("valid_crlf_blanks.lic", "valid", b"\r\n\n" + crlf + b"\r\n \t\r\n\n",
         note="CRLF, blank lines before, inside and after, trailing blanks")
    case("valid_wrapped_76.lic", "valid", envelope(good, good_sig, width=76), note="base64 lines of 76")
    case("valid_one_line.lic", "valid", envelope(good, good_sig, width=0), note="base64 on one line")
    case("valid_wrapped_4.lic", "valid", envelope(good, good_sig, width=4), note="base64 lines of 4")
    case("expired.lic", "expired", signed(payload(starts="2025-01-01", expires="2025-12-31")),
         note="expired a year ago")
    case("not_yet_valid.lic", "not yet valid", signed(payload(starts="2027-01-01", expires=None)),
         note="starts next year")
    case("other_product.lic", "wrong product", signed(payload(
        product={"name": "Gadget Studio", "description": "", "serial": "GS-1"})),
         note="same key, another product")
    case("unknown_key.lic", "unknown key", signed(payload(key_id=key_id(stranger)), key=stranger),
         note="signed by another key")
    # Altered: the payload still reads, the signature no longer matches.
    altered = good.replace(b'"seats":5', b'"seats":9')
    assert altered != good
    case("altered_payload.lic", "altered", envelope(altered, good_sig), note="one payload byte changed")
    bad_sig = bytearray(good_sig)
    bad_sig[10] ^= 0x01
    case("altered_signature.lic", "altered", envelope(good, bytes(bad_sig)), note="one signature byte changed")
    case("altered_key_id.lic", "unknown key", signed(payload(key_id="0123456789abcdef")),
         note="a key id that names none of the keys, though our key signed it")

    # Damaged.
    text = envelope(good, good_sig)
    case("damaged_empty.lic", "damaged", b"", note="an empty file")
    case("damaged_no_end.lic", "damaged", text.replace(b"-----END BRIMVALE LICENSE-----\n", b""),
         note="no end marker")
    case("damaged_text_after_end.lic", "damaged", text + b"Thanks for your order!\n", note="text after the end")
    case("damaged_text_before_begin.lic", "damaged", b"Your licence:\n" + text, note="text before the first marker")
    case("damaged_indented_marker.lic", "damaged", text.replace(b"-----BEGIN BRIMVALE SIGNATURE", b" -----BEGIN BRIMVALE SIGNATURE"),
         note="a marker with a leading blank")
    lines = text.split(b"\n")
    lines[2] = lines[2][:10] + b"*" + lines[2][11:]
    case("damaged_bad_base64_char.lic", "damaged", b"\n".join(lines), note="a character outside base64")
    case("damaged_no_signature.lic", "damaged",
         b"\n".join(l for l in lines if l and l != b"-----BEGIN BRIMVALE SIGNATURE-----" and
                    l != wrap(good_sig, 0)[0].encode()) + b"\n",
         note="the signature block is missing")
    case("damaged_short_signature.lic", "damaged", envelope(good, good_sig[:63]), note="a signature of 63 bytes")
    case("damaged_payload_not_json.lic", "damaged", signed(b"Widget Pro, Acme Tools Ltd, 5 seats"),
         note="a signed payload that is not JSON")
    case("damaged_payload_array.lic", "damaged", signed(b"[" + good + b"]"), note="a JSON array, not an object")
    case("damaged_wrong_format.lic", "damaged", signed(payload(format="Brimvale Licence")),
         note="another format name")
    case("damaged_version_2.lic", "damaged", signed(payload(version=2)), note="a later version")
    missing = payload()
    del missing["seats"]
    case("damaged_missing_member.lic", "damaged", signed(missing), note="no seats")
    missing = payload()
    del missing["licensee"]["email"]
    case("damaged_missing_licensee_member.lic", "damaged", signed(missing), note="the licensee has no e-mail")
    case("damaged_address_two_lines.lic", "damaged",
         signed(payload(licensee={"address": ["Storgatan 1", "Stockholm"]})), note="address of two lines")
    case("damaged_address_not_strings.lic", "damaged",
         signed(payload(licensee={"address": ["Storgatan 1", 111, "Sverige"]})), note="address with a number")
    case("damaged_seats_string.lic", "damaged", signed(payload(seats="5")), note="seats as a string")
    case("damaged_seats_zero.lic", "damaged", signed(payload(seats=0)), note="no seats")
    case("damaged_bad_date.lic", "damaged", signed(payload(expires="2027-02-29")), note="a day that does not exist")
    case("damaged_starts_after_expires.lic", "damaged", signed(payload(starts="2027-12-14")),
         note="starts the day after it expires")
    case("damaged_bad_feature.lic", "damaged", signed(payload(features=["pro", "two words"])),
         note="a feature word with a blank")
    case("damaged_too_large.lic", "damaged", text + b"\n" * (65536 + 1 - len(text)),
         note="a good licence padded with blank lines to one byte over 64 KiB")


    # Where readers used to part: each of these has one verdict, the same in every reader.
    def raw(old, new, data=good):
        assert data.count(old) == 1, old
        return data.replace(old, new)

    def unused_bits_set(b64):
        """The same bytes, but with an unused bit of the last character before the padding set."""
        assert b64.endswith(b"=")
        i = len(b64.rstrip(b"=")) - 1
        alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        bumped = b64[:i] + alphabet[alphabet.index(b64[i:i + 1]) | 1:][:1] + b64[i + 1:]
        assert bumped != b64 and base64.b64decode(bumped) == base64.b64decode(b64)
        return bumped

    sig_b64 = base64.b64encode(good_sig)
    case("damaged_noncanonical_signature.lic", "damaged", text.replace(sig_b64, unused_bits_set(sig_b64)),
         note="the signature's base64 with an unused bit set (the same bytes): not canonical")
    padded = good + b" " * ((1 - len(good)) % 3)  # a length whose base64 ends in "=="
    padded_text = envelope(padded, signer.sign(padded), width=0)
    padded_b64 = base64.b64encode(padded)
    case("damaged_noncanonical_payload.lic", "damaged", padded_text.replace(padded_b64, unused_bits_set(padded_b64)),
         note="the license block's base64 with an unused bit set: not canonical")
    case("damaged_repeated_expires.lic", "damaged",
         signed(raw(b'{"expires":"2027-12-13"', b'{"expires":"2000-01-01","expires":null')),
         note="\"expires\" twice (a date, then null): no name may be repeated")
    case("damaged_repeated_product_name.lic", "damaged",
         signed(raw(b'"name":"Widget Pro"', b'"name":"Widget Pro","name":"Gadget Studio"')),
         note="\"product.name\" twice")
    case("damaged_repeated_unknown.lic", "damaged", signed(raw(b'"seats":5', b'"note":1,"note":1,"seats":5')),
         note="an unknown member twice at the top, both well-formed")
    case("damaged_repeated_unknown_nested.lic", "damaged",
         signed(raw(b'"seats":5', b'"note":{"a":[{"b":1,"b":1}]},"seats":5')),
         note="a name twice in an object inside an unknown member")
    case("damaged_repeated_licensee_unknown.lic", "damaged", signed(raw(b'"user":', b'"fax":"","fax":"","user":')),
         note="an unknown member of the licensee twice")
    for name, value, why in (("1_0", b"1.0", "1.0: a fraction"), ("1e0", b"1e0", "1e0: an exponent"),
                             ("0", b"0", "0"), ("negative", b"-1", "a negative number")):
        case(f"damaged_version_{name}.lic", "damaged", signed(raw(b'"version":1', b'"version":' + value)),
             note=f"version {why}: only the integer 1 is version 1")
    case("damaged_seats_5_0.lic", "damaged", signed(raw(b'"seats":5', b'"seats":5.0')), note="seats 5.0: a fraction")
    case("damaged_seats_5e0.lic", "damaged", signed(raw(b'"seats":5', b'"seats":5e0')), note="seats 5e0: an exponent")
    case("damaged_repeated_feature.lic", "damaged", signed(payload(features=["pro", "export", "pro"])),
         note="a feature word twice")
    case("damaged_nul_escape.lic", "damaged", signed(raw(b'"Acme Tools Ltd"', b'"Acme\\u0000Tools Ltd"')),
         note="\\u0000 in the company")
    case("damaged_nul_escape_unknown.lic", "damaged", signed(raw(b'"seats":5', b'"note":"a\\u0000b","seats":5')),
         note="\\u0000 in an unknown member")
    case("damaged_lone_surrogate.lic", "damaged", signed(raw(b'"Jane Doe"', b'"Jane \\ud800Doe"')),
         note="a lone high surrogate escape in the user")
    case("damaged_lone_low_surrogate_unknown.lic", "damaged", signed(raw(b'"seats":5', b'"note":"\\udc00","seats":5')),
         note="a lone low surrogate escape in an unknown member")
    case("damaged_raw_tab.lic", "damaged", signed(raw(b'"Jane Doe"', b'"Jane\tDoe"')), note="a raw tab inside a string")
    case("damaged_raw_newline.lic", "damaged", signed(raw(b'"Jane Doe"', b'"Jane\nDoe"')),
         note="a raw line feed inside a string")
    case("valid_escaped_controls.lic", "valid", signed(raw(b'"Jane Doe"', b'"Jane\\tDoe\\u00e9"')),
         note="an escaped tab and an escaped letter in a string: JSON escapes the reader takes")
    nest = lambda levels: b"[" * levels + b"]" * levels
    case("valid_nesting_32.lic", "valid", signed(raw(b'"seats":5', b'"note":' + nest(31) + b',"seats":5')),
         note="32 levels: the top object and 31 arrays in an unknown member")
    case("damaged_nesting_33.lic", "damaged", signed(raw(b'"seats":5', b'"note":' + nest(32) + b',"seats":5')),
         note="33 levels")
    case("damaged_issued_hour_24.lic", "damaged", signed(payload(issued="2026-12-14T24:00:00Z")),
         note="issued at 24:00:00")
    case("damaged_issued_leap_second.lic", "damaged", signed(payload(issued="2026-12-31T23:59:60Z")),
         note="issued at 23:59:60: seconds go to 59")
    case("valid_issued_fraction_9.lic", "valid", signed(payload(issued="2026-12-14T09:30:00.123456789+01:00")),
         note="a fraction of 9 digits and an offset")
    case("damaged_issued_fraction_10.lic", "damaged", signed(payload(issued="2026-12-14T09:30:00.1234567891Z")),
         note="a fraction of 10 digits")
    case("damaged_issued_fraction_40.lic", "damaged", signed(payload(issued="2026-12-14T09:30:00." + "1" * 40 + "Z")),
         note="a fraction of 40 digits")
    case("damaged_key_id_short.lic", "damaged", signed(payload(key_id=key_id(signer)[:15])),
         note="a key_id of 15 digits: malformed, so damaged, not an unknown key")
    case("valid_unknown_huge_number.lic", "valid", signed(raw(b'"seats":5', b'"note":1e99999,"seats":5')),
         note="an unknown member holding 1e99999: any JSON number is read and ignored")
    case("valid_unknown_every_level.lic", "valid",
         signed(raw(b'"seats":5', b'"note":{"a":[1,-2.5e-3,true,false,null,"x",{"b":{}}]},"seats":5')
                .replace(b'"serial"', b'"sku":[],"serial"').replace(b'"user"', b'"fax":{"x":[null]},"user"')),
         note="unknown members at every level, holding every kind of value")
    program = envelope(good, good_sig, width=64).replace(sig_b64 + b"\n", sig_b64[:64] + b"\n" + sig_b64[64:] + b"\n")
    assert program.count(b"\n") == text.count(b"\n") + 1
    case("valid_wrapped_signature.lic", "valid", program,
         note="the signature wrapped at 64 characters too, as the License Manager writes it")
    case("damaged_bare_cr.lic", "damaged", text.replace(b"\n-----BEGIN BRIMVALE SIGNATURE", b"\r-----BEGIN BRIMVALE SIGNATURE"),
         note="a CR that is not before a LF, between base64 and a marker")
    case("damaged_bare_cr_at_end.lic", "damaged", text[:-1] + b"\r", note="the last line ended by a CR alone")
    case("damaged_cr_line_ends.lic", "damaged", text.replace(b"\n", b"\r"), note="every line ended by a CR alone")
    case("damaged_byte_order_mark.lic", "damaged", b"\xef\xbb\xbf" + text, note="a UTF-8 byte-order mark before it")
    lines = text.split(b"\n")
    lines[1] = b"  " + lines[1]
    case("damaged_indented_base64.lic", "damaged", b"\n".join(lines), note="a base64 line with leading blanks")
    case("valid_no_final_line_end.lic", "valid", text[:-1], note="no line end after the last marker")
    case("valid_exactly_64k.lic", "valid", text + b"\n" * (65536 - len(text)),
         note="padded with blank lines to exactly 64 KiB")

    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    with open(os.path.join(HERE, "vectors.json"), "w", encoding="utf-8") as f:
        json.dump({"public_key_pem": "public_key.pem", "public_key": public_b64, "vectors": manifest},
                  f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(f"{len(files)} files, {len(manifest)} cases", file=sys.stderr)


if __name__ == "__main__":
    main()
