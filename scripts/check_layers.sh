#!/usr/bin/env bash
# Holds the product's folders to their layers: each folder may include only
# itself and the folders below it. Reads every #include "folder/..." line of
# the product's sources (tests included, as they build against the same
# headers) and fails on a folder that includes one above it, which also
# catches two folders that include each other.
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

status=0
for folder in "${layers[@]}"; do
  own=$(rank "$folder")
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"${rest#*:}")
    other=$(rank "$included")
    ((other >= 0)) || continue  # testsupport/, tools/ and the like are not layers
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
