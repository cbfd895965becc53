#!/usr/bin/env bash
# The bundle's generated Info.plist and InfoPlist.strings obey Finder's name
# rule (cmake/finder_name.py): Finder shows the Chinese name to a Chinese
# user and to one whose language the bundle has no localization of, the
# English name to an English one, and never the bare file name. The rule
# itself shows the file name when Info.plist's display name is not the file
# name, or when the bundle does not say its name is localized.
#
# usage: finder_name_test.sh INFO_PLIST ZH_HANS_STRINGS EN_STRINGS FILE_NAME CHINESE_NAME ENGLISH_NAME
set -euo pipefail
info=$1 zh=$2 en=$3 file_name=$4 chinese=$5 english=$6
rule=$(cd "$(dirname "$0")" && pwd)/finder_name.py
work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-finder-name-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "finder name: $*" >&2; failed=$((failed + 1)); }

bundle=$work/$file_name.app
mkdir -p "$bundle/Contents/Resources/zh-Hans.lproj" "$bundle/Contents/Resources/en.lproj"
cp "$info" "$bundle/Contents/Info.plist"
cp "$zh" "$bundle/Contents/Resources/zh-Hans.lproj/InfoPlist.strings"
cp "$en" "$bundle/Contents/Resources/en.lproj/InfoPlist.strings"

# language|what Finder shows
for case in "zh-Hans|$chinese" "zh-Hans-CN|$chinese" "en|$english" "en-US|$english" "de-DE|$chinese"; do
  language=${case%%|*} wanted=${case#*|}
  said=$("$rule" "$bundle" "$language") || { fail "the rule failed for $language"; continue; }
  [[ $said == "$wanted" ]] || fail "a user of $language is shown \"$said\", not \"$wanted\""
done

# The rule's own faults: each change to Info.plist makes Finder show the
# file name to everyone.
changes=(
  "info['CFBundleDisplayName'] = '$chinese'"
  "info['CFBundleDisplayName'] = '$file_name.app'"
  "del info['LSHasLocalizedDisplayName']"
  "info['LSHasLocalizedDisplayName'] = False"
)
for change in "${changes[@]}"; do
  cp "$info" "$bundle/Contents/Info.plist"
  python3 -c "
import plistlib, sys
path = sys.argv[1]
info = plistlib.load(open(path, 'rb'))
$change
plistlib.dump(info, open(path, 'wb'))" "$bundle/Contents/Info.plist"
  said=$("$rule" "$bundle" zh-Hans) || { fail "the rule failed after: $change"; continue; }
  [[ $said == "$file_name" ]] || fail "after $change, the rule says \"$said\", not the file name"
done
((failed == 0)) || exit 1
echo "finder name: \"$chinese\" in Chinese and other languages, \"$english\" in English"
