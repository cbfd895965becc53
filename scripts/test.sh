#!/usr/bin/env bash
# Sets up what is missing, configures, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
cmake --preset default
cmake --build --preset default
scripts/macos_compile.sh build
ctest --preset default
scripts/fuzz.sh
scripts/sanitize.sh
