#!/usr/bin/env bash
# The workflow check must fail on a real fault and set aside only the runner
# labels it is told of: a workflow on macos-14 passes; the same with an
# undefined matrix value, or on a label that exists nowhere, fails.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_workflows.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

workflow() {  # workflow RUNNER STEP
  cat <<YAML
name: t
on: push
jobs:
  build:
    strategy:
      matrix:
        arch: [arm64]
    runs-on: $1
    steps:
      - uses: actions/checkout@v4
      - run: echo "$2"
YAML
}

mkdir "$tree/good" "$tree/expression" "$tree/label"
workflow macos-14 '${{ matrix.arch }}' >"$tree/good/ci.yml"
"$check" "$tree/good" >/dev/null || { echo "a sound workflow on macos-14 was refused" >&2; exit 1; }

workflow macos-14 '${{ matrix.cpu }}' >"$tree/expression/ci.yml"
workflow macos-99 '${{ matrix.arch }}' >"$tree/label/ci.yml"
for fault in expression label; do
  if "$check" "$tree/$fault" >/dev/null 2>"$tree/out"; then
    echo "a workflow with a fault ($fault) passed" >&2
    exit 1
  fi
  grep -q 'ci.yml:' "$tree/out" || { cat "$tree/out" >&2; exit 1; }
done
echo "the workflow check catches faults and sets aside only the newer macOS labels"
