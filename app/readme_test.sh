#!/usr/bin/env bash
# Runs the documentation's own commands, taken from its text (each fenced
# block that follows a "<!-- readme-test: NAME -->" line, in README.md or in
# docs/*.md, wherever the block now lives), so the documents and the test
# cannot drift apart: the run command in a home without Blender folders (and
# the command it prints to run again there), the try-it lines in a home whose
# ~/.config/blender already holds version folders, the user's Blender started
# on the installed add-on, and the self-test command. The boxes are answered
# with real key presses (Enter takes each default). Before any of that, every
# relative link in those documents must lead to a file that exists (and to a
# heading of it, where the link names one).
#
# usage: readme_test.sh <repository root> <build dir>   (run it on an X server: testsupport/with_xvfb.sh)
#
# The commands run from the repository root with VOSTREL_BUILD set to the
# build under test, so they neither set anything up nor build; `blender` is
# the real /usr/bin/blender run headless, enabling the add-on and saving its
# preferences as a user's Blender does on quit.
set -euo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-readme-XXXXXX")
presser=
cleanup() {
  [[ -z $presser ]] || kill "$presser" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "README commands: $*" >&2; exit 1; }

shopt -s nullglob
documents=("$root/README.md" "$root"/docs/*.md)
shopt -u nullglob
names=(run try-it blender self-test)

# The fenced block after the marker NAME, without its fences, in whichever
# document holds it.
block() {
  awk -v marker="<!-- readme-test: $1 -->" '
    FNR == 1 { armed = 0; inside = 0 }
    $0 == marker { armed = 1; next }
    armed && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "${documents[@]}"
}
# Each name is marked exactly once, and no document marks a block this test
# would not run.
while read -r marker; do
  name=${marker#"<!-- readme-test: "}
  name=${name%" -->"}
  [[ " ${names[*]} " == *" $name "* ]] || fail "a block is marked \"$name\", which this test does not run"
done < <(grep -hx '<!-- readme-test: .* -->' "${documents[@]}" | sort -u)
for name in "${names[@]}"; do
  count=$(cat "${documents[@]}" | grep -cxF "<!-- readme-test: $name -->" || true)
  [[ $count -eq 1 ]] || fail "the block \"$name\" is marked $count times in README.md and docs/, not once"
  [[ -n $(block "$name") ]] || fail "no commands follow the marker \"$name\""
done

# GitHub's anchor for each heading of a document: lower case, punctuation
# other than "-" and "_" dropped, spaces made "-".
anchors() {
  sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
# Every relative link (to a file, and to a heading of it where one is named)
# leads somewhere; links out of the repository are not followed.
for document in "${documents[@]}"; do
  while read -r link; do
    target=${link%%#*} anchor=
    [[ $link == *"#"* ]] && anchor=${link#*#}
    if [[ -z $target ]]; then file=$document; else file=$(dirname "$document")/$target; fi
    [[ -e $file ]] || fail "${document#"$root/"} links to $link, which does not exist"
    [[ -z $anchor ]] || anchors "$file" | grep -qxF "$anchor" ||
      fail "${document#"$root/"} links to $link, but ${file#"$root/"} has no such heading"
  done < <(grep -o '](\([^)]*\))' "$document" | sed 's/^](//; s/)$//' | grep -Ev '^[a-z]+:' || true)
done

# Runs a document's text in one shell from the repository root, in the test's own
# home and temporary folder; with `answering`, Enter is pressed over and over
# while it runs.
export HOME=$work/home TMPDIR=$work/tmp VOSTREL_BUILD=$build
unset BLENDER_USER_SCRIPTS BLENDER_USER_RESOURCES BLENDER_USER_CONFIG
mkdir -p "$HOME" "$TMPDIR"
run() {
  local answering=$1 text=$2
  if [[ $answering == answering ]]; then
    (while :; do xdotool key Return 2>/dev/null || true; sleep 0.3; done) &
    presser=$!
  fi
  local status=0
  (cd "$root" && timeout 240 bash -euo pipefail -c "$text") >"$work/out" 2>"$work/err" || status=$?
  if [[ -n $presser ]]; then
    kill "$presser" 2>/dev/null || true
    wait "$presser" 2>/dev/null || true
    presser=
  fi
  return "$status"
}
addons=".config/blender/5.2/scripts/addons"

# 1. The run command in a home without Blender's folders: one line naming
# a demo home, one saying how to run against it again, and Enter through the
# boxes installs into its 5.2. The command it names then replaces that
# installation and keeps the first in a backup.
run answering "$(block run)" || fail "the run command failed: $(cat "$work/err")"
[[ $(wc -l <"$work/out") -eq 2 ]] || fail "the run command did not say two lines: $(cat "$work/out")"
demo=$(sed -n 's/.*Blender 5.2 and 4.3: //p' "$work/out")
[[ -n $demo && -d $demo/.config/blender/4.3 ]] || fail "no demo home laid out the Linux way in: $(cat "$work/out")"
[[ -f $demo/$addons/vostrel/__init__.py ]] || fail "the run command did not install into the demo home $demo"
[[ -z $(ls -A "$HOME") ]] || fail "the run command wrote into the real home"
again=$(sed -n 's/^run: to replace that installation and see its backup, run again with: //p' "$work/out")
[[ $again == "scripts/run.sh --home $demo" ]] || fail "no command to run again in: $(cat "$work/out")"
run answering "$again" || fail "running again against the demo home failed: $(cat "$work/err")"
backups=("$demo/.config/blender/5.2/vostrel_backups"/vostrel-*)
[[ ${#backups[@]} -eq 1 && -f ${backups[0]}/__init__.py ]] || fail "running again made no backup in $demo"

# 2. The try-it lines, for someone who has run Blender before: ~/.config/blender
# holds version folders with preferences, and nothing may touch them.
mkdir -p "$HOME/.config/blender/3.4/config" "$HOME/.config/blender/5.2/scripts/addons"
echo "a user's preferences" >"$HOME/.config/blender/3.4/config/userpref.blend"
configured() { (cd "$HOME/.config/blender" && find . -printf '%p %y %s %T@\n' | sort); }
before=$(configured)

# The try-it lines leave their prepared home in $h for the Blender line.
session="$(block try-it)"$'\n''echo "prepared=$h"'
run answering "$session" || fail "the try-it lines failed: $(cat "$work/err")"
h=$(sed -n 's/^prepared=//p' "$work/out")
[[ -n $h && -f $h/$addons/vostrel/__init__.py ]] || fail "the try-it lines did not install into the prepared home '$h'"

# 3. The Blender line, with `blender` the real one, headless: it must find
# the add-on where the installer put it, enable it and save its preferences.
mkdir "$work/bin"
cat >"$work/bin/blender" <<'STUB'
#!/usr/bin/env bash
exec /usr/bin/blender -b --python-exit-code 1 --python-expr '
import addon_utils, bpy, os
module = addon_utils.enable("vostrel", default_set=True)
assert module is not None, "Blender did not find the add-on"
print("add-on from", module.__file__)
assert bpy.ops.wm.save_userpref() == {"FINISHED"}
'
STUB
chmod +x "$work/bin/blender"
[[ -x /usr/bin/blender ]] || fail "no Blender in /usr/bin (scripts/setup.sh --tests installs it)"
run quiet "h=\"$h\""$'\n'"PATH=\"$work/bin:\$PATH\""$'\n'"$(block blender)" ||
  fail "Blender did not enable the installed add-on: $(tail -n 20 "$work/err" "$work/out")"
grep -qF "add-on from $h/$addons/vostrel/__init__.py" "$work/out" ||
  fail "Blender took the add-on from elsewhere: $(grep 'add-on from' "$work/out")"
[[ -f "$h/.config/blender/5.2/config/userpref.blend" ]] ||
  fail "Blender's preferences were not kept in the prepared folder"
# shellcheck disable=SC2088  # the folder named in words, not a path to expand
[[ $(configured) == "$before" ]] || fail "~/.config/blender was touched: $(diff <(echo "$before") <(configured))"

# 4. The self-test command: the verdict, and no fixture folder left behind,
# whether the self-test passes or fails.
run quiet "$(block self-test)" || fail "the self-test command failed: $(cat "$work/err")"
[[ $(tail -n 1 "$work/out") == "ALL TESTS PASSED" ]] || fail "no ALL TESTS PASSED: $(tail -n 3 "$work/out")"
leftovers() { find "$TMPDIR" -maxdepth 1 -name 'vostrel-fixtures-*'; }
[[ -z $(leftovers) ]] || fail "the self-test command left $(leftovers)"

mkdir -p "$work/failing/bin"
printf '#!/bin/sh\nmkdir -p "$1/made"\n' >"$work/failing/bin/vostrel-fixtures"
printf '#!/bin/sh\necho "TEST FAILED: on purpose" >&2\nexit 1\n' >"$work/failing/bin/vostrel-installer"
chmod +x "$work/failing/bin/"*
# Where a build lists its programs (scripts/programs.sh reads it).
printf 'vostrel-installer %s\nvostrel-fixtures %s\n' "$work/failing/bin/vostrel-installer" \
  "$work/failing/bin/vostrel-fixtures" >"$work/failing/programs.txt"
status=0
export VOSTREL_BUILD=$work/failing
run quiet "$(block self-test)" || status=$?
export VOSTREL_BUILD=$build
[[ $status -eq 1 ]] || fail "a failing self-test ended the command with status $status"
[[ -z $(leftovers) ]] || fail "a failing self-test left $(leftovers)"

echo "README commands: the run command, the try-it lines, Blender and the self-test work as written"
