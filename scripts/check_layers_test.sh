#!/usr/bin/env bash
# The tests' layer check must catch what it is there for: a small tree whose
# base/ test includes engine/ fails, the same tree without it passes; tests
# of two folders including each other fail; a test or fuzz target including
# the tests' helpers or the build tools passes; a tool the check runs that
# fails fails the check.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{base,archive,engine,selftest,app,testsupport}
echo '#include "base/fs.h"' >"$tree/engine/check_test.cpp"
echo '#include "testsupport/support.h"' >"$tree/base/fs_test.cpp"
echo '#include "tools/zipwriter.h"' >"$tree/archive/zip_test.cpp"
echo '#include "testsupport/support.h"' >"$tree/archive/zip_fuzz.cpp"
echo '#include "engine/engine.h"' >"$tree/app/gui_test.cpp"
"$check" "$tree" >/dev/null || { echo "a clean tree was refused" >&2; exit 1; }

for bad in 'base/fs_test.cpp:engine/engine.h' 'archive/zip_fuzz.cpp:app/gui.h'; do
  file=${bad%%:*}
  echo "#include \"${bad#*:}\"" >>"$tree/$file"
  if "$check" "$tree" 2>"$tree/out"; then
    echo "$file including ${bad#*:} was not caught" >&2
    exit 1
  fi
  grep -q "$file:2: ${file%%/*}/ includes $(dirname "${bad#*:}")/, a layer above it" "$tree/out" ||
    { cat "$tree/out" >&2; exit 1; }
  # Written anew, not with sed -i: a Mac's sed takes -i's next argument as a
  # backup suffix.
  sed '2d' "$tree/$file" >"$tree/edited" && mv "$tree/edited" "$tree/$file"
done
"$check" "$tree" >/dev/null || { echo "the tree without the back edges was refused" >&2; exit 1; }

# Tests of two folders including each other: one of the two edges goes upwards.
echo '#include "archive/zip.h"' >"$tree/selftest/verdict_test.cpp"
echo '#include "selftest/verdict.h"' >"$tree/archive/digest_test.cpp"
if "$check" "$tree" 2>/dev/null; then
  echo "archive/ and selftest/ tests including each other were not caught" >&2
  exit 1
fi
rm "$tree/archive/digest_test.cpp"
"$check" "$tree" >/dev/null 2>&1 || { echo "the tree without the cycle was refused" >&2; exit 1; }

# A tool the check runs that fails fails the check: it has then read nothing.
mkdir "$tree/bin"
for tool in grep find; do
  rm -f "$tree/bin"/*
  printf '#!/bin/sh\necho "%s: broken" >&2\nexit 2\n' "$tool" >"$tree/bin/$tool"
  chmod +x "$tree/bin/$tool"
  if PATH="$tree/bin:$PATH" "$check" "$tree" >/dev/null 2>&1; then
    echo "the check passed while its $tool failed" >&2
    exit 1
  fi
done
rm -r "${tree:?}/bin"
echo "the layer check catches tests that include a layer above their own"
