# shellcheck shell=bash
# Sourced by the scripts that start a built program (scripts/run.sh,
# scripts/selftest.sh), from the repository root: which build they take, and
# where its programs are. The build writes where it put each program into
# <build>/programs.txt (one "<name> <path>" line each, from the targets
# themselves): bin/vostrel-installer on Linux,
# vostrel-installer.app/Contents/MacOS/vostrel-installer on a Mac.

# select_build [--setup]: sets `build` to the build folder to take the
# programs from. VOSTREL_BUILD=DIR names one already built (the test build,
# build, for one): nothing is installed or built then. Otherwise it is
# build-program, configured and built by the workflow preset "program" (the
# program, its payload and the fixture maker, no tests); with --setup, on
# Debian, after installing what that needs (scripts/setup.sh; on a Mac the
# toolchain and libraries are yours to bring).
select_build() {
  if [[ -n ${VOSTREL_BUILD:-} ]]; then
    build=$VOSTREL_BUILD
    return 0
  fi
  build="build-program"
  if [[ ${1:-} == --setup && $(uname -s) != Darwin ]]; then
    scripts/setup.sh
  fi
  cmake --workflow --preset program
}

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
