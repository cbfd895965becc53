#!/usr/bin/env bash
# The texts check must catch what it is there for: a text of the user's in a
# product source outside the table, in code or in a comment, fails; the same
# text in a test or in the tests' own copy passes. The table read by a test,
# a test helper, a benchmark or a header fails; read by the product's code or
# the bare box, it passes. A tool the check runs that fails fails the check.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_texts.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{base,archive,engine,selftest,app,bench,tools,testsupport,hardening}
printf 'inline constexpr char kNotPlainDirectory[] = "vostrel不是普通插件目录，不会覆盖。";\n' >"$tree/base/texts.h"
printf '#include "base/texts.h"\nvoid f() { fail(texts::kNotPlainDirectory); }\n' >"$tree/engine/check.cpp"
printf '#include "base/texts.h"\n' >"$tree/bench/bare_box.cpp"
printf 'EXPECT_EQ(error.message, "vostrel不是普通插件目录，不会覆盖。");\n' >"$tree/engine/check_test.cpp"
printf 'inline constexpr const char* kNotPlain = "vostrel不是普通插件目录，不会覆盖。";\n' >"$tree/testsupport/messages.h"
"$check" "$tree" >/dev/null || { echo "a clean tree was refused" >&2; exit 1; }

# A stray text: an ideograph, CJK punctuation alone, a full-width form alone,
# in code or in a comment.
for stray in 'engine/install.cpp:fail("解压后插件文件校验失败。");' \
             'archive/zip.h:// throws InstallError "ZIP大小无效"' \
             'app/alert.cpp:const char* kSeparator = "、";' \
             'selftest/verdict.cpp:const char* kColon = "：";'; do
  file=${stray%%:*}
  printf 'int a;\n%s\n' "${stray#*:}" >"$tree/$file"
  if "$check" "$tree" 2>"$tree/out"; then
    echo "a text in $file was not caught" >&2
    exit 1
  fi
  grep -q "^$file:2: a text of the user's outside base/texts.h" "$tree/out" || { cat "$tree/out" >&2; exit 1; }
  rm "$tree/$file"
done

# The table read where it must not be.
for reader in engine/check_test.cpp testsupport/support.cpp hardening/attack_test.cpp bench/bench.cpp \
              engine/engine.h tools/make_fixtures.cpp; do
  cp "$tree/$reader" "$tree/kept" 2>/dev/null || : >"$tree/kept"
  printf 'int a;\n#include "base/texts.h"\n' >>"$tree/$reader"
  if "$check" "$tree" 2>"$tree/out"; then
    echo "$reader including the table was not caught" >&2
    exit 1
  fi
  grep -q "^$reader:[0-9]*: includes base/texts.h" "$tree/out" || { cat "$tree/out" >&2; exit 1; }
  mv "$tree/kept" "$tree/$reader"
  [[ -s $tree/$reader ]] || rm "$tree/$reader"
done
"$check" "$tree" >/dev/null || { echo "the tree put back was refused" >&2; exit 1; }

# A tool the check runs that fails fails the check: it has then checked
# nothing. Each in turn is a stand-in that only fails.
mkdir "$tree/bin"
for tool in python3 find sort; do
  rm -f "$tree/bin"/*
  printf '#!/bin/sh\necho "%s: broken" >&2\nexit 2\n' "$tool" >"$tree/bin/$tool"
  chmod +x "$tree/bin/$tool"
  if PATH="$tree/bin:$PATH" "$check" "$tree" >/dev/null 2>"$tree/out"; then
    echo "the check passed while its $tool failed" >&2
    exit 1
  fi
done
rm -r "${tree:?}/bin"
echo "the texts check catches stray texts and readers of the table"
