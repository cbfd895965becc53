#!/usr/bin/env python3
"""The tests' own copy of the user's texts (messages.h, beside this file), for
the tests written in Python and shell, so that they spell no text of the
user's themselves.

As a module: read() => {table: {name: text}}, e.g.
read()["kChinese"]["versionListName"], and filled(text, values...) for a text
that takes values. As a command, the one text on standard
output, as it stands (no newline added):

usage: messages.py TABLE NAME      e.g. messages.py kElsewhere displayName
"""
import re
import sys
from pathlib import Path

COPY = Path(__file__).resolve().parent / "messages.h"

TABLE = re.compile(r"inline constexpr Rendering (\w+)\[\] = \{(.*?)\n\};", re.S)
TOKEN = re.compile(r'"((?:[^"\\\n]|\\.)*)"|([{}])|(,)|(\s+)|(.)', re.S)
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


class CopyError(Exception):
    pass


def unescape(literal):
    def one(match):
        if match.group(1) not in ESCAPES:
            raise CopyError(f"an escape the copy may not use: \\{match.group(1)}")
        return ESCAPES[match.group(1)]

    return re.sub(r"\\(.)", one, literal)


def rows(body):
    """The rows of one table: {"name", "text" "text"...}, each part's
    literals joined as the compiler joins them."""
    found = {}
    parts = None
    for match in TOKEN.finditer(body):
        literal, brace, comma, space, other = match.groups()
        if space is not None:
            continue
        if other is not None:
            raise CopyError(f"not a row of the copy: {body[match.start():match.start() + 40]!r}")
        if brace == "{":
            if parts is not None:
                raise CopyError("a row inside a row")
            parts = [[]]
        elif brace == "}":
            if parts is None or len(parts) != 2 or not all(parts):
                raise CopyError(f"a row that is not a name and a text: {parts!r}")
            name, text = ("".join(part) for part in parts)
            if name in found:
                raise CopyError(f"{name} twice")
            found[name] = text
            parts = None
        elif comma is not None:
            if parts is not None:
                parts.append([])
        elif parts is None:
            raise CopyError("a string outside a row")
        else:
            parts[-1].append(unescape(literal))
    if parts is not None:
        raise CopyError("a row left open")
    return found


def read(copy=COPY):
    text = Path(copy).read_text(encoding="utf-8")
    tables = {name: rows(body) for name, body in TABLE.findall(text)}
    if not tables:
        raise CopyError(f"{copy}: no table")
    return tables


def filled(text, *values):
    """A rendering with its sample values "<1>", "<2>", ... replaced by
    `values`, in one pass: a value is never read for samples itself."""
    return re.sub(r"<([1-9][0-9]*)>", lambda m: values[int(m.group(1)) - 1], text)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        text = read()[argv[1]][argv[2]]
    except (CopyError, KeyError, OSError) as error:
        print(f"messages.py: {argv[1]} {argv[2]}: {error}", file=sys.stderr)
        return 1
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
