# shellcheck shell=bash
# Timing the phases of a long script, sourced by scripts/test.sh.
#
#   phase NAME COMMAND...   runs the command, prints its wall time and CPU time
#                           on standard error and returns its status
#   phase_summary           prints every phase's times once more (for a trap
#                           on EXIT, so that a failing run shows them too)
#
# The command's standard output and standard error pass through untouched.

# phase NAME COMMAND...: runs the command and records its times. Bash's own
# `time` keyword measures them: the wall clock, and the user and system time
# of every process the command started and waited for (getrusage's children),
# which is where a phase's work is done.
timings=()
phase() {
  local name=$1 report status=0
  shift
  report=$(mktemp "${TMPDIR:-/tmp}/vostrel-phase-XXXXXX")
  local TIMEFORMAT='%3R %3U %3S'
  # The report goes to the file, the command's own standard error (kept on
  # descriptor 3) to where it went before.
  { time "$@" 2>&3; } 3>&2 2>"$report" || status=$?
  local wall user system
  read -r wall user system <"$report" || true
  rm -f "$report"
  local line
  line=$(awk -v n="$name" -v w="$wall" -v u="$user" -v s="$system" -v st="$status" 'BEGIN {
    printf "%-28s wall %8.1f s   CPU %8.1f s (user %.1f, system %.1f)%s", n, w, u + s, u, s,
           (st == 0 ? "" : "   FAILED, status " st) }')
  timings+=("$line")
  echo "test: $line" >&2
  return "$status"
}
phase_summary() {
  ((${#timings[@]})) || return 0
  echo "test: the phases' times" >&2
  printf 'test:   %s\n' "${timings[@]}" >&2
}
