#!/usr/bin/python3
"""alter_licence.py FILE: changes one character of the licence's payload so
that the file still reads as a licence (its JSON whole) but no longer matches
its signature. alter_licence.py --id FILE prints the licence id."""
import base64
import json
import sys

BEGIN, SIGNATURE = "-----BEGIN BRIMVALE LICENSE-----", "-----BEGIN BRIMVALE SIGNATURE-----"


def payload_of(text):
    return json.loads(base64.b64decode("".join(text.split(SIGNATURE)[0].split(BEGIN)[1].split())))


def licensee_only_differs(original, altered):
    """The change stays inside the licensee's texts: every other member, and so
    the file's form, is as it was."""
    if not isinstance(altered, dict) or not isinstance(altered.get("licensee"), dict):
        return False
    rest = {k: v for k, v in altered.items() if k != "licensee"}
    if rest != {k: v for k, v in original.items() if k != "licensee"}:
        return False
    before, after = original["licensee"], altered["licensee"]
    return before.keys() == after.keys() and after["address"] == before["address"] and all(
        isinstance(after[k], str) and (after[k] == before[k] or after[k].isprintable()) for k in before if k != "address")


def main():
    if sys.argv[1] == "--id":
        print(payload_of(open(sys.argv[2], encoding="ascii").read())["license_id"])
        return
    name = sys.argv[1]
    text = open(name, encoding="ascii").read()
    original = payload_of(text)
    start, end = text.index(BEGIN) + len(BEGIN), text.index(SIGNATURE)
    for i in range(start, end):
        if text[i] in "\r\n=":
            continue
        changed = text[:i] + ("B" if text[i] == "A" else "A") + text[i + 1:]
        try:
            altered = payload_of(changed)
        except ValueError:
            continue
        if licensee_only_differs(original, altered):
            open(name, "w", encoding="ascii").write(changed)
            return
    raise SystemExit("no single character could be changed")


main()
