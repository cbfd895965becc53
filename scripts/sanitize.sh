#!/usr/bin/env bash
# Builds everything once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# unoptimised (-O0 -g1), and runs the whole test suite there (the workflow
# preset "asan", in build-asan). Any
# sanitizer report ends its test with a failure. The real Blender test is left
# out (it runs Blender, not this program's code), and so are the checks that
# start nothing of the build (CMakePresets.json's asan test filter).
#
# Usage: scripts/sanitize.sh   (extra arguments go to ctest, such as -R crash)
set -euo pipefail
cd "$(dirname "$0")/.."

# The fuzz corpus, when scripts/fuzz.sh left one, feeds the extractor
# agreement test here too.
export VOSTREL_FUZZ_CORPUS=${VOSTREL_FUZZ_CORPUS:-$PWD/build-fuzz/corpus}
if (($# == 0)); then
  exec cmake --workflow --preset asan
fi
# A workflow passes nothing on to ctest: with arguments, its steps one by one.
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan "$@"
