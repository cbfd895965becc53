#!/usr/bin/env python3
"""Holds the user's texts to their two places: the catalogue the program reads
(base/texts.h) and the tests' own copy (testsupport/messages.h).

- No other file of the tree's code, build or scripts writes a Chinese
  character: a CJK ideograph, kana or hangul, CJK punctuation, a full-width
  form, or the curly quotes the texts quote with ("\u201c" "\u201d"); in code,
  in data or in a comment. In the product such a text is one the catalogue
  misses, and a comment names the member instead of quoting its words; in a
  test (*_test.cpp, *_test.py, *_test.sh, testsupport/, hardening/, bench/)
  it is a copy of a text beside the one copy, and test data that needs such
  characters takes them from the copy or writes them as escapes. The prose
  of the documentation (*.md) may quote anything.
- A few files carry a text of the user's on purpose and are named below:
  the display name in the top-level CMakeLists.txt, and the desktop entry's
  own words for the Linux menus.
- The tests' copy reads nothing of the tree (no #include "..."): a copy made
  from the catalogue would hold the catalogue to itself.

Python's standard library alone, the same on every system (a Mac's grep has
no -P). Any file it cannot read as UTF-8 fails the check: it has then not
looked at it.

usage: check_texts.py [repository root]
"""
import re
import sys
from pathlib import Path

CATALOGUE = "base/texts.h"
COPY = "testsupport/messages.h"
ELSEWHERE = {
    CATALOGUE: "the catalogue",
    COPY: "the tests' copy",
    "CMakeLists.txt": "the display name, VOSTREL_DISPLAY_NAME",
    "app/resources/vostrel-installer.desktop.in": "the desktop entry's menu words",
}

CHINESE = re.compile(
    "[\u201c\u201d\u3000-\u303f\u3040-\u30ff\u3100-\u312f\u3400-\u4dbf\u4e00-\u9fff"
    "\uac00-\ud7af\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef\U00020000-\U0002fa1f]"
)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"')
# Not the tree's own: version control, build trees (a folder with a
# CMakeCache.txt), what npm and Python leave; the documentation's folder is
# prose, as are *.md files anywhere.
SKIPPED_FOLDERS = {".git", "node_modules", "__pycache__", "docs"}
# Files that are no text: pictures and archives, and what an editor, Python
# or the Mac's Finder leaves beside the sources.
BINARY = {".png", ".icns", ".ico", ".zip", ".gz", ".dmg", ".deb", ".pyc", ".swp"}
LEFT_BESIDE = {".DS_Store"}


class Unreadable(Exception):
    pass


def files(root):
    """Every file of the tree the check holds, as paths relative to root."""
    pending = [root]
    while pending:
        folder = pending.pop()
        for entry in sorted(folder.iterdir()):
            if entry.is_symlink():
                continue
            if entry.is_dir():
                if entry.name in SKIPPED_FOLDERS or (entry / "CMakeCache.txt").exists():
                    continue
                pending.append(entry)
            elif entry.suffix not in BINARY and entry.suffix != ".md" and entry.name not in LEFT_BESIDE:
                yield entry.relative_to(root)


def lines(path):
    try:
        with open(path, encoding="utf-8") as source:
            yield from enumerate(source, 1)
    except (OSError, UnicodeDecodeError) as error:
        raise Unreadable(f"{path}: {error}") from error


def check(root):
    """The findings, one "file:line: what" each; empty for a tree that keeps
    to the rules."""
    root = Path(root)
    findings = []
    for relative in files(root):
        name = relative.as_posix()
        if name in ELSEWHERE:
            continue
        for number, line in lines(root / relative):
            if CHINESE.search(line):
                findings.append(f"{name}:{number}: a text of the user's outside {CATALOGUE} and {COPY}")
    copy = root / COPY
    if copy.exists():
        for number, line in lines(copy):
            if INCLUDE.search(line):
                findings.append(f"{COPY}:{number}: the tests' copy includes a header of the tree")
    else:
        findings.append(f"{COPY}: missing")
    return findings


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent
    try:
        findings = check(root)
    except Unreadable as error:
        print(f"texts: cannot read {error}", file=sys.stderr)
        return 2
    for finding in findings:
        print(finding, file=sys.stderr)
    if findings:
        return 1
    print(f"the user's texts are in {CATALOGUE} and, for the tests, {COPY} alone")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
