#!/usr/bin/env bash
# The shell check must catch what it is there for: a warning in a script
# named *.sh, in one known only by its first line, and in one below a build
# folder's look-alike name that is a file; a .shellcheckrc that switches a
# check off for the tree. Scripts in build folders are not the tree's.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_shell.sh
tree=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-shell-check-XXXXXX")
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/scripts" "$tree/tools" "$tree/build/x"
printf '#!/usr/bin/env bash\nset -eu\necho "$1"\n' >"$tree/scripts/sound.sh"
printf '#!/bin/sh\necho "$1"\n' >"$tree/tools/sound"
printf 'not a script, "$1" unquoted: $1\n' >"$tree/tools/notes.txt"
printf '#!/bin/sh\nrm -rf $1/*\n' >"$tree/build/x/generated.sh"
"$check" "$tree" >/dev/null || { echo "a sound tree was refused" >&2; exit 1; }

# file|its text: each a warning shellcheck gives (SC2115, SC2086 in an
# unquoted rm, SC2154), and the tree-wide switch.
cases=(
  'scripts/bad.sh|#!/usr/bin/env bash\nrm -rf "$1/"*\nrm -rf "$unset_folder/x"\n'
  'tools/bad|#!/bin/sh\nrm -rf $1/*\n'
  'build.sh|#!/usr/bin/env bash\necho "$never_set"\n'
  '.shellcheckrc|disable=SC2086\n'
)
for case in "${cases[@]}"; do
  file=${case%%|*}
  # shellcheck disable=SC2059  # the case's text is the format, with its \n
  printf "${case#*|}" >"$tree/$file"
  if "$check" "$tree" >"$tree/out" 2>&1; then
    echo "$file was not caught" >&2
    exit 1
  fi
  grep -q "$file" "$tree/out" || { cat "$tree/out" >&2; exit 1; }
  rm "$tree/$file"
done
"$check" "$tree" >/dev/null || { echo "the tree put back was refused" >&2; exit 1; }
echo "the shell check catches warnings in scripts and checks switched off for the tree"
