#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the installer dialogue.
# Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default
cmake --build --preset default
exec build/bin/vostrel-installer "$@"
