#!/usr/bin/env bash
# Holds the tests to the product's layers: a test (*_test.cpp) or fuzz target
# (*_fuzz.cpp) in a layer's folder includes only that folder, the folders
# below it, and the tests' helpers (testsupport/, tools/). Two folders whose
# tests include each other fail too, as one of the two edges goes upwards.
#
# The product's own sources need no script: the build gives each layer's
# library the include roots of its own folder and of those below it only
# (CMakeLists.txt), so a wrong-way include, or one of testsupport/ or tools/,
# does not compile. The tests cannot be held that way, since their helpers
# see the whole tree, nor is the fuzz target part of the default build.
#
# usage: scripts/check_layers.sh [repository root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# Bottom to top.
layers=(base archive engine selftest app)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

fail() { echo "layers: $*" >&2; exit 2; }

status=0
for folder in "${layers[@]}"; do
  own=$(rank "$folder")
  listed=$(find "$folder" -type f \( -name '*_test.cpp' -o -name '*_fuzz.cpp' \)) ||
    fail "the tests of $folder/ could not be listed"
  files=()
  while IFS= read -r file; do
    [[ -n $file ]] && files+=("$file")
  done <<<"$listed"
  # grep's status 1 is "no include of a folder"; any other failure fails the
  # check, which has then read nothing.
  hits=$(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' ${files[@]+"${files[@]}"} /dev/null) ||
    { found=$?; ((found == 1)) || fail "grep failed on the tests of $folder/ (status $found)"; }
  while IFS= read -r hit; do
    [[ -n $hit ]] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"${rest#*:}")
    other=$(rank "$included")
    ((other >= 0)) || continue  # testsupport/, tools/, or no folder of this tree's layers
    if ((other > own)); then
      echo "$file:$line: $folder/ includes $included/, a layer above it" >&2
      status=1
    fi
  done <<<"$hits"
done

if ((status == 0)); then
  echo "the tests hold to the layers: ${layers[*]}"
fi
exit "$status"
