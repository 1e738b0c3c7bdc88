#!/usr/bin/env bash
# `cmake --install` lays the program out as Debian does: the executable in
# bin/, its help viewer under libexec/ and its help file under share/, each in
# a folder of the package's name, nothing else of ours in bin/; a desktop
# entry and an AppStream file that their validators pass without a remark,
# a manual page that man reads without a warning and that names every option
# of --help, the icons and the License Project file type. Installed straight
# into a prefix, the prefix's MIME and desktop databases learn the type;
# staged under DESTDIR, as a package is made, they are left to the target
# system and no cache is written.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "$*" >&2; exit 1; }
for f in "bin/brimvale_license_manager" \
         "libexec/brimvale-license-manager/brimvale_help_viewer" \
         "share/brimvale-license-manager/Brimvale System.chm" \
         "share/man/man1/brimvale_license_manager.1.gz" \
         "share/metainfo/example.brimvale.license_manager.metainfo.xml" \
         "share/applications/brimvale-license-manager.desktop" \
         "share/icons/hicolor/scalable/apps/brimvale-license-manager.svg" \
         "share/icons/hicolor/scalable/mimetypes/application-x-brimvale-license-project.svg" \
         "share/mime/packages/brimvale-license-manager.xml" \
         "share/mime/application/x-brimvale-license-project.xml"; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/brimvale_license_manager" ] || fail "the program is not executable"
[ -x "$prefix/libexec/brimvale-license-manager/brimvale_help_viewer" ] || fail "the help viewer is not executable"
[ "$(ls "$prefix/bin")" = brimvale_license_manager ] || fail "bin/ holds more than the program: $(ls "$prefix/bin")"

# The validators' hints count too: a desktop shows what they warn of.
out=$(desktop-file-validate "$prefix/share/applications/brimvale-license-manager.desktop" 2>&1) \
  && [ -z "$out" ] || fail "desktop-file-validate: $out"
metainfo="$prefix/share/metainfo/example.brimvale.license_manager.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$prefix/appstream.log" 2>&1 \
  || { cat "$prefix/appstream.log" >&2; fail "appstreamcli does not accept the metainfo file"; }
# The one remark allowed: the validator does not know the domain the component id is built from.
grep -E '^[EWIP]: ' "$prefix/appstream.log" | grep -v ': cid-maybe-not-rdns ' >&2 && fail "appstreamcli has remarks" || true
version=$("$prefix/bin/brimvale_license_manager" --version)
grep -q "<release version=\"${version##* }\"" "$metainfo" \
  || fail "the metainfo file has no release for the program's version ${version##* }"

# lintian reads manual pages the same way.
manpage="$prefix/share/man/man1/brimvale_license_manager.1.gz"
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null) && [ -z "$out" ] \
  || fail "man warns about the manual page: $out"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manpage" 2>/dev/null)
# Each option that --help lists heads a paragraph of the manual page's own.
options=$("$prefix/bin/brimvale_license_manager" --help | grep -E '^ +-' | grep -oE -- '(^| )--?[a-z][a-z-]*|^ +--( |$)')
[ -n "$options" ] || fail "--help lists no options"
for option in $options; do
  grep -qE -- "^ +(-[^ ]+, )*$option([ ,=]|$)" <<<"$page" || fail "the manual page does not describe $option"
done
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
