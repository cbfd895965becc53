#!/usr/bin/env bash
# The .dmg step's retry (scripts/retry_busy.sh) retries on "Resource busy"
# only, a bounded number of times, and keeps the command's own status.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/retry_busy.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-retry-XXXXXX")
trap 'rm -rf "$work"' EXIT
export RETRY_BUSY_PAUSE=0
failed=0

# A stand-in command: each run takes the next line of $work/script, "<status>
# <what it says>", and counts itself in $work/runs.
cat >"$work/command" <<'SCRIPT'
#!/bin/sh
runs=$(($(cat "$0.runs" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$0.runs"
line=$(sed -n "${runs}p" "$0.script")
echo "${line#* }"
exit "${line%% *}"
SCRIPT
chmod +x "$work/command"

# name; the lines the command goes through; the tries allowed; the status
# and the number of runs expected
cases=(
  "succeeds at once"            $'0 created'                                                        3 0 1
  "busy, then created"          $'1 hdiutil: create failed - Resource busy\n0 created'               3 0 2
  "busy every time, bounded"    $'1 Resource busy\n1 Resource busy\n1 Resource busy\n0 created'      3 1 3
  "another failure is final"    $'2 hdiutil: create failed - No space left on device\n0 created'     3 2 1
  "busy, then another failure"  $'1 Resource busy\n4 CPack Error: cannot read\n0 created'            3 4 2
)
for ((i = 0; i < ${#cases[@]}; i += 5)); do
  name=${cases[i]}
  printf '%s\n' "${cases[i + 1]}" >"$work/command.script"
  rm -f "$work/command.runs"
  status=0
  retry_when_busy "${cases[i + 2]}" "$work/command" >"$work/out" 2>&1 || status=$?
  runs=$(cat "$work/command.runs")
  if [[ $status != "${cases[i + 3]}" || $runs != "${cases[i + 4]}" ]]; then
    echo "$name: status $status after $runs runs, not ${cases[i + 3]} after ${cases[i + 4]}" >&2
    sed 's/^/    /' "$work/out" >&2
    failed=1
  fi
done
((failed == 0)) || exit 1
echo "the .dmg step retries on \"Resource busy\" alone, a bounded number of times"
