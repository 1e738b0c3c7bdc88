#!/usr/bin/env bash
# `cmake --install` lays the program out as a desktop expects: the executable
# and its help file side by side, a desktop entry, the icons and the License
# Project file type. Installed straight into a prefix, the prefix's MIME and
# desktop databases learn the type; staged under DESTDIR, as a package is
# made, they are left to the target system and no cache is written.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "bin/brimvale_license_manager" "bin/Brimvale System.chm" \
         "share/applications/brimvale-license-manager.desktop" \
         "share/icons/hicolor/scalable/apps/brimvale-license-manager.svg" \
         "share/icons/hicolor/scalable/mimetypes/application-x-brimvale-license-project.svg" \
         "share/mime/packages/brimvale-license-manager.xml" \
         "share/mime/application/x-brimvale-license-project.xml"; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/brimvale_license_manager" ] || { echo "the program is not executable" >&2; exit 1; }
desktop="$prefix/share/applications/brimvale-license-manager.desktop"
grep -q '^Exec=brimvale_license_manager %F$' "$desktop"
grep -q '^Icon=brimvale-license-manager$' "$desktop"
grep -q '^MimeType=application/x-brimvale-license-project;$' "$desktop"
grep -qx 'application/x-brimvale-license-project=brimvale-license-manager.desktop;' "$prefix/share/applications/mimeinfo.cache" \
  || { echo "the desktop database does not know the program opens License Projects" >&2; exit 1; }

staged="$(mktemp -d)"
trap 'rm -rf "$prefix" "$staged"' EXIT
DESTDIR="$staged" cmake --install "$build" --prefix /usr >/dev/null
[ -f "$staged/usr/share/mime/packages/brimvale-license-manager.xml" ] || { echo "nothing was staged" >&2; exit 1; }
caches=$(find "$staged" -name mime.cache -o -name mimeinfo.cache -o -path '*/share/mime/application')
[ -z "$caches" ] || { echo "a staged install wrote database caches: $caches" >&2; exit 1; }
echo "1 passed, 0 failed"
