#!/usr/bin/env bash
# The layer check must catch what it is there for: a small tree with one
# back edge (base/ including engine/) fails, the same tree without it passes;
# product code including the tests' helpers or the build tools fails, a test
# doing so passes.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{base,archive,engine,selftest,app,testsupport}
echo '#include "base/fs.h"' >"$tree/engine/check.cpp"
echo '#include "testsupport/support.h"' >"$tree/base/fs_test.cpp"
echo '#include "engine/engine.h"' >"$tree/app/main.cpp"
"$check" "$tree" >/dev/null || { echo "a clean tree was refused" >&2; exit 1; }

echo '#include "engine/engine.h"' >"$tree/base/fs.cpp"
if "$check" "$tree" 2>"$tree/out"; then
  echo "base/ including engine/ was not caught" >&2
  exit 1
fi
grep -q 'base/fs.cpp:1: base/ includes engine/' "$tree/out" || { cat "$tree/out" >&2; exit 1; }

# Two folders including each other: one of the two edges goes upwards.
rm "$tree/base/fs.cpp"
echo '#include "archive/zip.h"' >"$tree/selftest/run.cpp"
echo '#include "selftest/run.h"' >"$tree/archive/zip.cpp"
if "$check" "$tree" 2>/dev/null; then
  echo "archive/ and selftest/ including each other was not caught" >&2
  exit 1
fi
rm "$tree/archive/zip.cpp"
"$check" "$tree" >/dev/null 2>&1 || { echo "the tree without the cycle was refused" >&2; exit 1; }

# Product code reaching into testsupport/ or tools/; the same include from a
# test (base/fs_test.cpp above) or a fuzz target is fine.
echo '#include "testsupport/support.h"' >"$tree/archive/zip_fuzz.cpp"
"$check" "$tree" >/dev/null || { echo "a fuzz target including testsupport/ was refused" >&2; exit 1; }
for bad in 'engine/install.cpp:testsupport/support.h' 'app/gui.h:tools/output.h'; do
  file=${bad%%:*}
  echo "#include \"${bad#*:}\"" >"$tree/$file"
  if "$check" "$tree" 2>"$tree/out"; then
    echo "$file including ${bad#*:} was not caught" >&2
    exit 1
  fi
  grep -q "$file:1: .* is product code and includes" "$tree/out" || { cat "$tree/out" >&2; exit 1; }
  rm "$tree/$file"
done
echo "the layer check catches back edges and product code using test or build helpers"
