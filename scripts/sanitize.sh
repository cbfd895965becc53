#!/usr/bin/env bash
# Builds everything once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (the preset "asan", in build-asan) and runs the whole test suite there. Any
# sanitizer report ends its test with a failure. The real Blender test is left
# out: it runs Blender, not this program's code.
#
# Usage: scripts/sanitize.sh   (extra arguments go to ctest, such as -R crash)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset asan >/dev/null
cmake --build --preset asan
# The fuzz corpus, when scripts/fuzz.sh left one, feeds the extractor
# agreement test here too.
export VOSTREL_FUZZ_CORPUS=${VOSTREL_FUZZ_CORPUS:-$PWD/build-fuzz/corpus}
ctest --preset asan "$@"
