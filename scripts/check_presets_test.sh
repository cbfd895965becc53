#!/usr/bin/env bash
# The preset check must catch a command naming a preset that does not exist,
# or one of another kind, a workflow step naming a missing preset or one of
# another configure preset, a macOS bundle preset that is not universal or
# whose install would rewrite the signed bundle, and macOS tests without the
# framework declarations check.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_presets.sh
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

reset() {
  rm -rf "${tree:?}"/* "$tree/.github"
  mkdir -p "$tree/scripts" "$tree/docs" "$tree/.github/workflows"
  cp "$root/CMakePresets.json" "$tree/"
  printf '```sh\ncmake --preset macos\ncmake --build --preset macos\nctest --preset default\n```\n' >"$tree/README.md"
}
reset
"$check" "$tree" >/dev/null || { echo "a sound tree was refused" >&2; exit 1; }

# edit SCRIPT: CMakePresets.json of the tree through sed, written anew: a
# Mac's sed takes -i's next argument as a backup suffix.
edit() {
  sed "$1" "$tree/CMakePresets.json" >"$tree/edited" && mv "$tree/edited" "$tree/CMakePresets.json"
}

expect_refused() {  # expect_refused WHAT PATTERN
  if "$check" "$tree" >/dev/null 2>"$tree/out"; then
    echo "$1 was not caught" >&2
    exit 1
  fi
  grep -q "$2" "$tree/out" || { cat "$tree/out" >&2; exit 1; }
  reset
}
echo 'cmake --build --preset nowhere' >"$tree/scripts/build.sh"
expect_refused "a script naming a missing build preset" 'build.sh:1: no build preset "nowhere"'
printf '```sh\nctest --preset nowhere\n```\n' >"$tree/docs/macos.md"
expect_refused "a document in docs/ naming a missing test preset" 'macos.md:2: no test preset "nowhere"'
echo '      - run: ctest --preset program' >"$tree/.github/workflows/ci.yml"
expect_refused "a workflow naming a configure preset as a test preset" 'ci.yml:1: no test preset "program"'
echo 'cmake --workflow --preset nowhere' >"$tree/scripts/all.sh"
expect_refused "a script naming a missing workflow preset" 'all.sh:1: no workflow preset "nowhere"'
echo 'cmake --workflow --preset default' >"$tree/scripts/all.sh"
"$check" "$tree" >/dev/null || { echo "a script naming a workflow preset that exists was refused" >&2; exit 1; }
reset
node -e '
  const fs = require("node:fs"), file = process.argv[1], presets = JSON.parse(fs.readFileSync(file, "utf8"));
  presets.workflowPresets.find((w) => w.name === "asan").steps[1].name = "default";
  fs.writeFileSync(file, JSON.stringify(presets));' "$tree/CMakePresets.json"
expect_refused "a workflow building another configure preset's build" 'workflow preset "asan" builds or tests "default"'
node -e '
  const fs = require("node:fs"), file = process.argv[1], presets = JSON.parse(fs.readFileSync(file, "utf8"));
  presets.workflowPresets.find((w) => w.name === "fuzz").steps[1].name = "nowhere";
  fs.writeFileSync(file, JSON.stringify(presets));' "$tree/CMakePresets.json"
expect_refused "a workflow step naming a missing preset" 'workflow preset "fuzz" has a step with no build preset "nowhere"'
edit 's/"arm64;x86_64"/"arm64"/'
expect_refused "a macOS preset for one architecture" 'CMAKE_OSX_ARCHITECTURES'
edit '/"VOSTREL_MACOS_RELEASE": "ON",/d'
expect_refused "a macOS bundle whose install would rewrite its run path" 'VOSTREL_MACOS_RELEASE'
edit 's/"VOSTREL_CHECK_DECLARATIONS": "ON"/"VOSTREL_CHECK_DECLARATIONS": "OFF"/'
expect_refused "macOS tests without the declarations check" 'VOSTREL_CHECK_DECLARATIONS'
echo "the preset check catches missing presets, unsound workflows and macOS presets that lose what the Mac build relies on"
