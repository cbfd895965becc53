#!/usr/bin/env bash
# The program as help2man reads it for the manual page vostrel-installer(1):
# --version as it is, and of --help the English half, which follows the
# Chinese after the first blank line (the Chinese half would belong in a
# page of its own language, not in an English manual).
#
# usage: VOSTREL_MANUAL_PROGRAM=<the program> manual_program.sh --help | --version
set -euo pipefail
program=${VOSTREL_MANUAL_PROGRAM:?the program to describe}
case ${1:-} in
  --help)
    help=$("$program" --help)
    # The usage's further forms, aligned under the first, are written as
    # help2man reads further forms of a synopsis: "  or: ...".
    english=$(awk 'english && usage && /^ +vostrel-installer / { sub(/^ +/, "  or: "); print; next }
                   english { usage = /^Usage:/; print }
                   /^$/ { english = 1 }' <<<"$help")
    [[ $english == Usage:* ]] || { echo "manual: the program's --help has no English half after a blank line" >&2; exit 1; }
    printf '%s\n' "$english" ;;
  *) exec "$program" "$@" ;;
esac
