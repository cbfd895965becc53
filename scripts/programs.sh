# Sourced by the scripts that start a built program. The build writes where
# it put each program into <build>/programs.txt (one "<name> <path>" line
# each, from the targets themselves): bin/vostrel-installer on Linux,
# vostrel-installer.app/Contents/MacOS/vostrel-installer on a Mac.

# built_program BUILD NAME: prints the path of the program NAME in the build
# folder BUILD, or says on standard error why it cannot and fails.
built_program() {
  local build=$1 name=$2 list=$1/programs.txt listed path
  [[ -f $list ]] || { echo "$build is not a configured build (no programs.txt): configure it first, cmake --preset <name>" >&2; return 1; }
  while read -r listed path; do
    [[ $listed == "$name" ]] || continue
    [[ -x $path ]] || { echo "$name is not built yet: $path is missing" >&2; return 1; }
    printf '%s\n' "$path"
    return 0
  done <"$list"
  echo "$list names no program $name" >&2
  return 1
}
