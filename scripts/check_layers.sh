#!/usr/bin/env bash
# Holds the product's folders to their layers: each folder may include only
# itself and the folders below it. Reads every #include "folder/..." line of
# the product's sources (tests included, as they build against the same
# headers) and fails on a folder that includes one above it, which also
# catches two folders that include each other. The product's own code (every
# file but the tests, *_test.cpp, and the fuzz targets, *_fuzz.cpp) may
# include neither the tests' helpers (testsupport/) nor the build tools
# (tools/): the program must not carry them.
#
# usage: scripts/check_layers.sh [repository root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# Bottom to top.
layers=(base archive engine selftest app)
# What only tests and the build may use.
outside=(testsupport tools)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

status=0
for folder in "${layers[@]}"; do
  own=$(rank "$folder")
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"${rest#*:}")
    if [[ " ${outside[*]} " == *" $included "* ]]; then
      if [[ $file != *_test.cpp && $file != *_fuzz.cpp ]]; then
        echo "$file:$line: $folder/ is product code and includes $included/" >&2
        status=1
      fi
      continue
    fi
    other=$(rank "$included")
    ((other >= 0)) || continue  # not a folder of this tree's layers
    if ((other > own)); then
      echo "$file:$line: $folder/ includes $included/, a layer above it" >&2
      status=1
    fi
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' \
             $(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.mm' \)) /dev/null || true)
done

if ((status == 0)); then
  echo "layers hold: ${layers[*]}"
fi
exit "$status"
