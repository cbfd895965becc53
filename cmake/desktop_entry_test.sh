#!/usr/bin/env bash
# Holds a desktop entry to what menus need: desktop-file-validate has nothing
# to say about it (no error, no warning, no hint such as two main categories,
# which makes some menus list the program twice), and its name is the one the
# boxes show in their title bar, in every language.
#
# usage: desktop_entry_test.sh <file.desktop>
set -euo pipefail
entry=$1
fail() { echo "desktop entry $entry: $*" >&2; exit 1; }

command -v desktop-file-validate >/dev/null ||
  fail "desktop-file-validate is missing (package desktop-file-utils; scripts/setup.sh --tests installs it)"
[[ -f $entry ]] || fail "no such file"

report=$(desktop-file-validate "$entry" 2>&1) || fail "refused by desktop-file-validate: $report"
[[ -z $report ]] || fail "desktop-file-validate says: $report"

# The display name as the tests' own copy of the user's texts has it.
name=$(python3 "$(dirname "$0")/../testsupport/messages.py" kElsewhere displayName) ||
  fail "the display name could not be read from the tests' copy"
grep -qxF "Name=$name" "$entry" || fail "Name is not \"$name\""
grep -qxF "Name[zh_CN]=$name" "$entry" || fail "Name[zh_CN] is not \"$name\""
grep -qx 'Exec=vostrel-installer' "$entry" || fail "it does not start the program"
echo "desktop entry $entry: valid, named \"$name\""
