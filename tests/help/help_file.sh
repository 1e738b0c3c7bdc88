#!/usr/bin/env bash
# The help file as other readers and other builds see it: a second reader
# (chmls of Free Pascal, which does not use chmlib) resolves the context ids to
# topics inside the file, and two builds in different folders give the same
# bytes, with no trace of the folder they were built in.
# Usage: help_file.sh HELP_SOURCE_DIR CHMCMD MAP_TOOL BUILT_HELP_FILE
set -euo pipefail
source_dir="$1" chmcmd="$2" map_tool="$3" built="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A second reader's view of the context map.
cp "$built" "$scratch/help.chm"
(cd "$scratch" && chmls extractalias help.chm >/dev/null 2>&1) || fail "chmls extractalias failed"
listing="$(chmls -p -n list "$scratch/help.chm" 2>/dev/null)"
for expected in 3501=general_page.htm 3510=options.htm 3513=project_window.htm 3520=signing_key_dialogs.htm \
                3521=issue_license.htm 3522=issued_licenses.htm 3523=license_verdict.htm 3524=projects_list.htm; do
  id="${expected%%=*}" topic="${expected#*=}"
  got="$(sed -n "s/^helpid$id=//p" "$scratch/help.ali" 2>/dev/null | tr -d '\r')"
  [ "$got" = "$topic" ] || fail "context $id maps to '$got', expected '$topic'"
  grep -qx "/$topic" <<<"$listing" || fail "context $id: /$topic is not in the file"
  extracted="$scratch/$id.htm"
  (cd "$scratch" && chmls extract help.chm "/$got" "$extracted" >/dev/null 2>&1) || true
  grep -qi "<html" "$extracted" 2>/dev/null || fail "context $id: the topic /$got cannot be read"
done

# Two builds in folders of different names and depths, a moment apart.
one="$scratch/a"
two="$scratch/a-much-longer-folder-name/and/deeper"
for folder in "$one" "$two"; do
  mkdir -p "$folder"
  cmake -DSOURCE_DIR="$source_dir" -DWORK_DIR="$folder/work" -DOUTPUT="$folder/help.chm" -DCHMCMD="$chmcmd" \
        -DMAP_TOOL="$map_tool" -P "$source_dir/compile_help.cmake" || fail "the build in $folder failed"
  sleep 1.1  # chmcmd stamps the time in seconds
done
cmp "$one/help.chm" "$two/help.chm" || fail "two builds differ"
cmp "$one/help.chm" "$built" || fail "the built help file differs from a fresh build"
for folder in "$one" "$two"; do
  [ "$(grep -c -a -F "$folder" "$folder/help.chm")" = 0 ] || fail "the file holds its build folder $folder"
done
[ "$(grep -c -a -F "$(dirname "$built")" "$built")" = 0 ] || fail "the built file holds its build folder"

[ "$failures" = 0 ] || { echo "0 passed, $failures failed"; exit 1; }
echo "1 passed, 0 failed"
