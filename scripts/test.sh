#!/usr/bin/env bash
# Sets up what is missing, configures, builds and runs every test.
#
# usage: scripts/test.sh            everything: the test suite (the steps of
#                                   the workflow preset "default", in build),
#                                   the macOS compile and link check, the
#                                   fuzz run and the suite once more with the
#                                   sanitizers
#        scripts/test.sh --quick    the test suite only: set up, configure,
#                                   build and run ctest
#
# Each phase's wall time and CPU time (user and system of the processes it
# started) is printed when it ends, and all of them once more at the end,
# also when a phase fails.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=
case ${1:-} in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

# Each phase timed (scripts/phases.sh), the summary printed on every way out.
source scripts/phases.sh
trap phase_summary EXIT

phase setup scripts/setup.sh --tests
# The three steps of the workflow preset "default", one by one, to time each.
phase configure cmake --preset default
phase build cmake --build --preset default
phase ctest ctest --preset default
[[ -z $quick ]] || exit 0
phase "macOS compile and link" scripts/macos_compile.sh build
# The fuzz run takes the seeds' maker from the build above.
phase fuzz env VOSTREL_BUILD=build scripts/fuzz.sh
phase sanitizers scripts/sanitize.sh
