#!/usr/bin/env bash
# The scripts the Mac run executes, run here with a PATH whose sed, grep,
# stat, find, date, readlink, xargs and mktemp behave as macOS's do where they
# differ from GNU's (scripts/mac-tools/, each citing Apple's source). A green
# run here means those scripts will not trip on a tool on the Mac.
#
# 1. The stand-ins themselves: each refuses or reads differently what the
#    Mac's tool does, so a script that relies on GNU's reading fails here.
# 2. Every shell script of the Mac run, as ctest runs it there, under them.
# 3. The tests built for the Mac assert the platform's extractor, not Linux's.
#
# usage: scripts/mac_tools_test.sh <add-on folder> <product version>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
addon=$1
version=$2
tools=$source_dir/scripts/mac-tools
work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-mac-tools-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED  $*" >&2; failed=$((failed + 1)); }
mac() { PATH="$tools:$PATH" "$@"; }

# ---- 1. The stand-ins read their options as Apple's tools do ------------------
# Four words a case: its name; the command, run by bash under the stand-ins
# in $work; the status expected; what its output (stdout and stderr) must
# hold, or - for nothing to check.
printf 'one\n' >"$work/file"
chmod 644 "$work/file"
ln -s file "$work/link"
cases=(
  "sed -i takes the script as the suffix" "sed -i 's/one/two/' file; s=\$?; cat file; exit \$s" 1
    $'may not be used with stdin\none'
  "sed -i '' edits in place" "sed -i '' 's/one/two/' file && cat file && sed -i '' 's/two/one/' file" 0 two
  "sed -i.bak edits and keeps a backup" "sed -i.bak 's/one/two/' file && cat file.bak && mv file.bak file" 0 one
  "sed without a script" "sed" 1 "usage: sed"
  "sed has no long options" "sed --expression=p file" 1 "illegal option"
  "grep has no -P" "grep -P 'o' file" 2 "invalid option -- P"
  "grep -E as both read it" "grep -E 'o(n|x)e' file" 0 one
  "grep takes options after the pattern" "grep one file -c" 0 1
  "grep's status 1 for no match" "grep -q nothing file" 1 -
  "stat has no -c" "stat -c %s file" 1 "illegal option -- c"
  "stat -f %z is the size" "stat -f %z file" 0 4
  "stat -L -f %Lp follows the link" "stat -L -f %Lp link" 0 644
  "date has no -d" "date -d @0 +%Y" 1 "illegal option -- d"
  "date -u -r seconds" "date -u -r 0 +%Y" 0 1970
  "readlink has no -e" "readlink -e link" 1 "illegal option -- e"
  "readlink -f of a missing path fails" "readlink -f missing/none" 1 -
  "readlink -f resolves" "cd / && readlink -f $work/link" 0 "$work/file"
  "find needs a path" "find -name file" 1 "usage: find"
  "find has no -printf" "find . -printf '%p'" 1 "-printf: unknown primary"
  "xargs runs nothing on empty input" "printf '' | xargs echo ran" 0 -
  "xargs has no -d" "printf 'a' | xargs -d , echo" 1 "illegal option -- d"
  "mktemp -t takes a prefix" "TMPDIR=$work mktemp -t vostrel" 0 "$work/vostrel."
  "mktemp has no --tmpdir" "mktemp --tmpdir x.XXXXXX" 1 "illegal option"
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]} command=${cases[i + 1]} status=${cases[i + 2]} holds=${cases[i + 3]}
  said=$(cd "$work" && mac bash -c "$command" 2>&1) && got=0 || got=$?
  if [[ $got != "$status" ]]; then
    fail "stand-in: $name: status $got, not $status: $said"
  elif [[ $holds != - && $said != *"$holds"* ]]; then
    fail "stand-in: $name: the output does not hold \"$holds\": $said"
  elif [[ $holds == - && -n $said && $name == *"nothing"* ]]; then
    fail "stand-in: $name: said \"$said\""
  fi
done
rm -f "$work"/vostrel.*
# A stand-in refuses what it does not model with status 99, which no case
# above expects.

# ---- 2. The Mac run's scripts under the stand-ins ---------------------------
# As ctest runs them on the Mac (the preset macos-test runs every test but
# the real-Blender one); each must pass under the Mac's tools.
scripts=(
  "scripts/check_presets.sh $source_dir"
  "scripts/check_presets_test.sh"
  "scripts/check_workflows.sh"
  "scripts/check_workflows_test.sh"
  "cmake/addon_version_test.sh $addon $version"
  "scripts/retry_busy_test.sh"
)
for entry in "${scripts[@]}"; do
  read -r -a command <<<"$entry"
  script=$source_dir/${command[0]}
  [[ -f $script ]] || { fail "${command[0]} is missing"; continue; }
  if ! said=$(mac "$script" "${command[@]:1}" 2>&1); then
    fail "${command[0]} under the Mac's tools:"
    printf '%s\n' "$said" | sed 's/^/    /' >&2
  else
    echo "ok      ${command[0]} under the Mac's tools"
  fi
done

# ---- 3. The extractor the tests built for the Mac expect ---------------------
# A test that runs on the Mac and names Linux's extractor fails there for
# certain; Linux's own tests (*-linux_test.cpp) may.
tests=$(cd "$source_dir" && find base archive engine selftest app hardening -name '*_test.cpp' ! -name '*-linux_test.cpp') ||
  { echo "mac tools: the tests could not be listed" >&2; exit 1; }
# grep's status 1 is "not named here"; any other failure fails the check.
while IFS= read -r test; do
  [[ -n $test ]] || continue
  if hit=$(grep -Hn '"/usr/bin/bsdtar"' "$source_dir/$test"); then
    fail "${hit#"$source_dir/"}: a test the Mac runs names Linux's extractor; compare with kExtractor"
  else
    found=$?
    ((found == 1)) || { echo "mac tools: grep failed on $test ($found)" >&2; exit 1; }
  fi
done <<<"$tests"

((failed == 0)) || { echo "mac tools: $failed failed" >&2; exit 1; }
echo "mac tools: the stand-ins read as the Mac's tools do, and the Mac run's scripts pass under them"
