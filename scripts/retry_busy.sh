# shellcheck shell=bash
# Sourced by scripts/macos_build.sh (and its test, scripts/retry_busy_test.sh).
#
# retry_when_busy TRIES COMMAND...: runs COMMAND, and runs it again, up to
# TRIES times in all, only while it fails saying "Resource busy": hdiutil's
# known flake on GitHub's hosted Macs, where `hdiutil create` finds the new
# image still held by another process now and then (actions/runner-images
# issue 7522). Any other failure is final at once, with COMMAND's status.
# COMMAND's output is shown as it is; between tries it waits 5, then 10, ...
# seconds (RETRY_BUSY_PAUSE, default 5).
retry_when_busy() {
  local tries=$1 attempt=1 said status
  shift
  while :; do
    status=0
    said=$("$@" 2>&1) || status=$?
    printf '%s\n' "$said"
    ((status != 0)) || return 0
    if [[ $said != *"Resource busy"* ]]; then
      return "$status"
    fi
    if ((attempt >= tries)); then
      echo "retry: \"$*\" was still busy after $tries tries" >&2
      return "$status"
    fi
    echo "retry: \"Resource busy\"; trying again ($((attempt + 1)) of $tries)" >&2
    sleep $((attempt * ${RETRY_BUSY_PAUSE:-5}))
    attempt=$((attempt + 1))
  done
}
