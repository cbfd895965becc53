#!/usr/bin/env bash
# Builds and runs the benchmarks (bench/bench.cpp), each several times, and
# prints the ratios of the medians side by side with their goals. Run it on a
# quiet machine: the figures are wall-clock times of real processes.
#
# Usage: scripts/bench.sh [REPETITIONS]   (default 5; the preset "bench", in
# build-bench). Further arguments go to the benchmark, such as
# --benchmark_filter=Sha.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=${1:-5}
shift || true

cmake --preset bench >/dev/null
cmake --build --preset bench
build-bench/bench/bench --benchmark_repetitions="$repetitions" --benchmark_display_aggregates_only=true "$@"
