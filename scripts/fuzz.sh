#!/usr/bin/env bash
# Fuzzes the ZIP validator for a bounded time (default 60 s) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, seeded with the payload and
# the self-test's malformed archives. Fails on any crash or sanitizer report.
#
# Usage: scripts/fuzz.sh [SECONDS]   (the workflow preset "fuzz", in build-fuzz;
#        with VOSTREL_BUILD=DIR, the fixture maker of that built tree and only
#        the fuzz target of the preset)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build="build-fuzz"

# The preset turns -Werror off: warnings are the main build's business (g++
# and clang both build clean); an instrumented build must not be stopped by
# them.
# The seeds are the fixture maker's archives, the same bytes from any build.
# A build that has the fixture maker already (VOSTREL_BUILD=build, as
# scripts/test.sh passes after its own build) lends it, so that the fuzz tree
# builds the fuzz target alone, not the engine and the self-test once more
# under the sanitizers only to write the seeds.
if [[ -n ${VOSTREL_BUILD:-} ]]; then
  source scripts/programs.sh
  fixtures=$(built_program "$VOSTREL_BUILD" vostrel-fixtures)
  cmake --preset fuzz
  cmake --build --preset fuzz --target vostrel_zip_fuzz
else
  cmake --workflow --preset fuzz
  fixtures=$build/bin/vostrel-fixtures
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$fixtures" "$work/seeds"
mkdir "$work/corpus" "$work/artifacts"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# 128 KiB holds the longest archive comment (64 KiB) with room for a
# directory around it; longer inputs would only slow the search down.
status=0
"$build/archive/vostrel_zip_fuzz" -max_total_time="$seconds" -max_len=131072 -timeout=10 \
  -dict=archive/zip_fuzz.dict -use_value_profile=1 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" "$work/seeds" \
  >"$work/log" 2>&1 || status=$?
tail -n 30 "$work/log"

# The inputs the fuzzer kept stay for the extractor agreement test
# (hardening/extractor_agreement_test.cpp), which unpacks every one of them
# that the validator accepts.
rm -rf "$build/corpus"
cp -r "$work/corpus" "$build/corpus"

if ((status != 0)) || [[ -n "$(ls -A "$work/artifacts")" ]]; then
  mkdir -p "$build/findings"
  cp -r "$work/artifacts/." "$build/findings/" 2>/dev/null || true
  echo "fuzz: the ZIP validator failed (exit $status); inputs kept in $build/findings" >&2
  exit 1
fi
echo "fuzz: ${seconds}s without a finding"
