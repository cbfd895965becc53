#!/usr/bin/env bash
# Loads the built payload into a real, headless Blender: extracts it the way
# the installer does into a private scripts folder, then lets blender_check.py
# enable, inspect and disable the add-on. Any failure ends Blender with a
# non-zero status, and so this script.
#
# Usage: blender_test.sh PAYLOAD_ZIP CHECK_SCRIPT
set -euo pipefail

payload=$1
check=$2
blender=${BLENDER:-/usr/bin/blender}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-blender-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Blender reads add-ons from $BLENDER_USER_SCRIPTS/addons; HOME and the
# config folder are private too, so no user setting takes part.
mkdir -p "$scratch/scripts/addons" "$scratch/home"
/usr/bin/bsdtar -x --no-same-owner --no-same-permissions -f "$payload" -C "$scratch/scripts/addons"

HOME="$scratch/home" \
XDG_CONFIG_HOME="$scratch/home/.config" \
BLENDER_USER_SCRIPTS="$scratch/scripts" \
BLENDER_USER_CONFIG="$scratch/home/config" \
  "$blender" -b --factory-startup --python-exit-code 1 --python "$check"
