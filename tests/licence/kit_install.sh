#!/usr/bin/env bash
# The verifier kit as installed: every file in place, verifier.qrc listing the
# same kit files as the install, and the installed files enough on their own to
# build the C example and check the installed vectors with it and with Python.
# Usage: kit_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --component verifier_kit --prefix "$prefix" >/dev/null
kit="$prefix/share/brimvale-license-manager/verifier"
fail() { echo "$*" >&2; exit 1; }

listed=$(sed -n 's|.*<file>\(.*\)</file>.*|\1|p' "$source/verifier/verifier.qrc" | sort)
installed=$(cd "$kit" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
[ "$listed" = "$installed" ] || fail "verifier.qrc lists: $(echo $listed); installed: $(echo $installed)"
for f in $listed; do
  cmp -s "$kit/$f" "$source/verifier/$f" || fail "installed $f differs from verifier/$f"
  grep -q "Copyright 2026 Brimvale" "$kit/$f" || fail "$f has no copyright line"
done
grep -q "MIT\|Permission is hereby granted" "$kit/brimvale_license.h" || fail "the header has no licence"
for f in vectors.json public_key.pem valid.lic damaged_empty.lic make_vectors.py; do
  [ -f "$kit/vectors/$f" ] || fail "vectors/$f was not installed"
done

# Built from the installed folder alone, as the README says.
(cd "$kit" && cc -std=c99 -o "$prefix/verify_license" example.c brimvale_license.c \
  $(pkg-config --cflags --libs libsodium)) || fail "the installed kit does not build"
for checker in "$prefix/verify_license" "/usr/bin/python3 $kit/brimvale_license.py"; do
  said=$($checker "$kit/vectors/valid.lic" --public-key "$kit/vectors/public_key.pem" --product "Widget Pro" \
    --now 2026-12-20T12:00:00Z) || fail "$checker refused the installed valid.lic: $said"
  [ "$(head -n1 <<<"$said")" = valid ] || fail "$checker said: $said"
done
echo "1 passed, 0 failed"
