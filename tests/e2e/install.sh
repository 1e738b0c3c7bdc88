#!/usr/bin/env bash
# `cmake --install` lays the program out as a desktop expects: the executable
# and its help file side by side, a desktop entry and the icon.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "bin/brimvale_license_manager" "bin/Brimvale System.chm" \
         "share/applications/brimvale-license-manager.desktop" \
         "share/icons/hicolor/scalable/apps/brimvale-license-manager.svg"; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/brimvale_license_manager" ] || { echo "the program is not executable" >&2; exit 1; }
grep -q '^Exec=brimvale_license_manager$' "$prefix/share/applications/brimvale-license-manager.desktop"
grep -q '^Icon=brimvale-license-manager$' "$prefix/share/applications/brimvale-license-manager.desktop"
echo "1 passed, 0 failed"
