#!/usr/bin/env bash
# Holds the user's texts to their one table, base/texts.h:
# - no other source of the product writes a Chinese character (a CJK
#   ideograph, CJK punctuation or a full-width form), in code or in a comment:
#   a text of the user's written anywhere else is one the table misses, and a
#   comment names the table's constant instead of quoting its words. Tests
#   (*_test.cpp), fuzz targets and the tests' own copy of the texts are not
#   product code and may spell any text;
# - only the product's own code (and the benchmark's bare box, which shows the
#   installer's first box) includes the table: a test, a test helper or a
#   benchmark that read it would compare the product's text with itself.
#
# usage: scripts/check_texts.sh [repository root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

table=base/texts.h
product=(base archive engine selftest app bench tools)
checkers=(testsupport hardening)
fail() { echo "texts: $*" >&2; exit 2; }

sources() {
  local folder
  for folder in "$@"; do
    [[ -d $folder ]] || continue
    find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.mm' \)
  done | sort
}

# scan MODE < files: "file:line" of each line with a Chinese character (cjk),
# or each file that includes the table (includes). Python's own regular
# expressions, the same on every system (a Mac's grep has no -P); any error,
# a file unreadable or not UTF-8 among them, fails the scan and so the check.
scan() {
  python3 -c '
import re, sys
mode = sys.argv[1]
cjk = re.compile("[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef]")
include = re.compile(r"^[ \t]*#[ \t]*include[ \t]*\"base/texts\.h\"")
for name in filter(None, sys.stdin.read().split("\n")):
    with open(name, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            if mode == "cjk" and cjk.search(line):
                print(f"{name}:{number}")
            elif mode == "includes" and include.search(line):
                print(f"{name}:{number}")
                break
' "$1"
}

status=0
listed=$(sources "${product[@]}") || fail "the product's sources could not be listed"
scanned=()
while IFS= read -r file; do
  case $file in
    "$table" | *_test.cpp | *_fuzz.cpp | "") continue ;;
  esac
  scanned+=("$file")
done <<<"$listed"
hits=$(printf '%s\n' ${scanned[@]+"${scanned[@]}"} | scan cjk) || fail "the scan for the user's texts failed"
while IFS= read -r hit; do
  [[ -n $hit ]] || continue
  echo "$hit: a text of the user's outside $table" >&2
  status=1
done <<<"$hits"

listed=$(sources "${product[@]}" "${checkers[@]}") || fail "the sources could not be listed"
readers=$(printf '%s\n' "$listed" | scan includes) || fail "the scan for readers of $table failed"
while IFS= read -r hit; do
  [[ -n $hit ]] || continue
  file=${hit%:*}
  case $file in
    *_test.cpp | *_fuzz.cpp) ;;
    bench/bare_box.cpp) continue ;;
    base/*.cpp | archive/*.cpp | engine/*.cpp | selftest/*.cpp | app/*.cpp | app/*.mm) continue ;;
  esac
  echo "$hit: includes $table, which only the product's own code reads" >&2
  status=1
done <<<"$readers"

if ((status == 0)); then
  echo "the user's texts are in $table alone"
fi
exit "$status"
