#!/usr/bin/env bash
# Every shell script in the tree passes shellcheck at warning level: the
# files named *.sh and those whose first line starts a shell. A finding is
# switched off only where it stands, by a directive on that line with its
# reason, never for the whole tree: a .shellcheckrc that disables a check
# fails this check.
#
# usage: scripts/check_shell.sh [repository root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
fail() { echo "shell: $*" >&2; exit 2; }
command -v shellcheck >/dev/null || fail "shellcheck is missing (scripts/setup.sh --tests installs it)"

# The tree's files, without the build folders, Git's own and npm's.
listed=$(find . -type d \( -name .git -o -name 'build*' -o -name node_modules \) -prune -o -type f -print) ||
  fail "the tree could not be listed"
scripts=()
while IFS= read -r file; do
  file=${file#./}
  case $file in
    "") continue ;;
    *.sh) scripts+=("$file"); continue ;;
  esac
  IFS= read -r first <"$file" 2>/dev/null || continue
  case $first in
    '#!'*/sh | '#!'*/bash | '#!'*'env bash' | '#!'*'env sh' | '#!'*/sh\ * | '#!'*/bash\ *) scripts+=("$file") ;;
  esac
done <<<"$listed"
((${#scripts[@]})) || fail "no shell script in $root"

status=0
while IFS= read -r config; do
  [[ -n $config ]] || continue
  if grep -qE '^[[:space:]]*disable[[:space:]]*=' "$config"; then
    echo "$config: switches checks off for every script below it" >&2
    status=1
  fi
done < <(find . -type d \( -name .git -o -name 'build*' -o -name node_modules \) -prune -o -name .shellcheckrc -print)

shellcheck -S warning -x "${scripts[@]}" || status=1
if ((status == 0)); then
  echo "shellcheck finds nothing at warning level in ${#scripts[@]} scripts"
fi
exit "$status"
