#!/usr/bin/env bash
# Installs what building and running the program needs, builds the program
# and its payload (no tests: the workflow preset "program", in build-program)
# and starts the installer dialogue.
#
# usage: scripts/run.sh [--home DIR] [--layout linux|macos] [program arguments...]
#
# On Linux the installer reads Blender's Linux folders ($XDG_CONFIG_HOME/blender
# or ~/.config/blender, and the Flatpak's) and the installed Blenders; with
# --layout macos it reads them the Mac way,
# <home>/Library/Application Support/Blender/<version>. It runs against your
# home when your home holds such Blender folders (a portable Blender's folder
# is not in your home and does not count). Otherwise it runs against a fresh
# demo home laid out the same way, holding Blender 5.2 and 4.3 folders, so
# that the whole flow shows, and says where that home is and how to run
# against it again. --home DIR runs it against DIR instead. With another home
# than yours, that home is the whole world of the run: XDG_CONFIG_HOME and
# XDG_DATA_HOME are unset, so that nothing of yours is read, and a folder of
# PATH whose Blender has a portable folder beside it is left out, so that no
# place outside that home is offered. On a Mac it always runs against your
# home.
#
# VOSTREL_BUILD=DIR runs the program already built in DIR (the test build,
# build, for one): nothing is installed or built then.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/programs.sh

usage() { echo "usage: $0 [--home DIR] [--layout linux|macos] [program arguments...]" >&2; exit 2; }
home=
layout=
while (($# > 0)); do
  case $1 in
    --home)
      (($# >= 2)) || usage
      [[ -d $2 ]] || { echo "run: $2 is not a folder" >&2; exit 2; }
      # Absolute, as a home is; links are kept, so the installer sees them.
      home=$(cd "$2" && pwd)
      shift 2 ;;
    --layout)
      (($# >= 2)) || usage
      [[ $2 == linux || $2 == macos ]] || usage
      layout=$2
      shift 2 ;;
    *) break ;;
  esac
done

system=$(uname -s)
select_build --setup

# The program's own default is this system's layout.
[[ -n $layout ]] || { [[ $system == Darwin ]] && layout=macos || layout=linux; }
if [[ $layout == macos ]]; then
  user_folders=("Library/Application Support/Blender")
  shown='"Library/Application Support/Blender" (the Mac layout)'
  again=" --layout macos"
else
  user_folders=("${XDG_CONFIG_HOME:-$HOME/.config}/blender" .var/app/org.blender.Blender/config/blender)
  shown="Blender folders (${XDG_CONFIG_HOME:-~/.config}/blender, ~/.var/app/org.blender.Blender)"
  again=
fi

if [[ -z $home ]]; then
  home=$HOME
  found=
  for folder in "${user_folders[@]}"; do
    [[ $folder == /* ]] || folder=$HOME/$folder
    [[ -d $folder ]] && found=yes
  done
  if [[ $system != Darwin && -z $found ]]; then
    home=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-demo-home-XXXXXX")
    if [[ $layout == macos ]]; then
      mkdir -p "$home/Library/Application Support/Blender/5.2" "$home/Library/Application Support/Blender/4.3"
    else
      mkdir -p "$home/.config/blender/5.2" "$home/.config/blender/4.3"
    fi
    echo "run: $HOME has no $shown, so the installer runs in a demo home with Blender 5.2 and 4.3: $home"
    # Each plain run makes a new demo home; the same one again shows a
    # replacing installation and its backup.
    echo "run: to replace that installation and see its backup, run again with: scripts/run.sh --home $home$again"
  fi
fi
# The folder that holds the real program a path leads to, links followed
# one by one (readlink without options, as on a Mac).
real_folder() {
  local item=$1 target
  while [[ -L $item ]]; do
    target=$(readlink "$item")
    [[ $target == /* ]] && item=$target || item=$(dirname "$item")/$target
  done
  dirname "$item"
}

# PATH without the folders whose blender keeps a portable folder beside it.
path_without_portable_blenders() {
  local kept='' entry
  local IFS=:
  for entry in $PATH; do
    if [[ -e $entry/blender && -d $(real_folder "$entry/blender")/portable ]]; then
      echo "run: left out of PATH, as its Blender's portable folder is outside $home: $entry" >&2
      continue
    fi
    kept=${kept:+$kept:}$entry
  done
  echo "$kept"
}

# Another home than the user's is the whole world of the run.
if [[ $home != "$HOME" ]]; then
  unset XDG_CONFIG_HOME XDG_DATA_HOME
  PATH=$(path_without_portable_blenders)
fi
program=$(built_program "$build" vostrel-installer)
HOME=$home exec "$program" --layout "$layout" "$@"
