#!/usr/bin/env bash
# scripts/phases.sh times what a phase's processes did: a child that burns
# processor time shows it as CPU time, a sleeping one as wall time only; a
# failing phase passes its status on, stops the script under set -e and
# still appears in the summary; the commands' own output passes through.
set -euo pipefail
phases=$(cd "$(dirname "$0")" && pwd)/phases.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-phases-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "phases test: $*" >&2; exit 1; }

cat >"$work/script.sh" <<SCRIPT
set -euo pipefail
source "$phases"
trap phase_summary EXIT
phase "burn" bash -c 'i=0; while ((i < 100000)); do ((i += 1)); done; echo burnt; echo to-stderr >&2'
phase "sleep" sleep 0.5
phase "fails" bash -c 'exit 3'
echo "after the failure"
SCRIPT
status=0
bash "$work/script.sh" >"$work/out" 2>"$work/err" || status=$?
cat "$work/err" >&2

[[ $status -eq 3 ]] || fail "the script ended with status $status, not the failing phase's 3"
[[ $(cat "$work/out") == burnt ]] || fail "standard output is not the commands' own: $(cat "$work/out")"
grep -qx 'to-stderr' "$work/err" || fail "a command's standard error was lost"

# seconds PHASE WHAT: the number after WHAT ("wall" or "CPU") in the phase's
# first line.
seconds() {
  local line
  line=$(grep -m 1 "^test: $1 " "$work/err") || fail "no line for the phase $1"
  awk -v what="$2" '{ for (i = 1; i < NF; i++) if ($i == what) { print $(i + 1); exit } }' <<<"$line"
}
awk -v c="$(seconds burn CPU)" 'BEGIN { exit !(c > 0.05) }' || fail "the burning child's CPU time is $(seconds burn CPU) s"
awk -v w="$(seconds sleep wall)" 'BEGIN { exit !(w >= 0.5) }' || fail "the sleep's wall time is $(seconds sleep wall) s"
awk -v c="$(seconds sleep CPU)" 'BEGIN { exit !(c < 0.3) }' || fail "the sleep's CPU time is $(seconds sleep CPU) s"
grep -q '^test: fails .*FAILED, status 3$' "$work/err" || fail "the failing phase is not reported as failed"
! grep -q 'after the failure' "$work/out" || fail "the script went on after a failing phase"
summary=$(sed -n "/^test: the phases' times$/,\$p" "$work/err")
for name in burn sleep fails; do
  grep -q "^test:   $name " <<<"$summary" || fail "the summary lacks the phase $name"
done
echo "phases test: wall and CPU times measured, a failure reported and passed on"
