#!/usr/bin/env python3
"""Holds the tree's includes to one direction.

1. Layers. Every file in a layer's folder includes only that folder and the
   folders below it: the product's sources, its tests (*_test.cpp) and the
   fuzz target (*_fuzz.cpp) alike. Tests and the fuzz target may also include
   the tests' helpers (testsupport/, tools/); the product never includes
   those. Two folders whose tests include each other fail too, as one of the
   two edges goes upwards. The build's include roots (CMakeLists.txt) make a
   wrong-way include in the product fail to compile as well; this check is
   the one that sees every file, tests and fuzz target included, whatever
   was built.

2. Pieces. No two pieces of one folder include each other, directly or
   around a ring: within a folder, too, one piece is built on the other,
   never both ways, so each can be read, tested and moved with what lies
   under it alone. A piece is a header with the files named after it: x.h,
   x.cpp, its per-system halves x-linux.cpp and x-macos.cpp, and the files it
   owns, named x_<something> (x_system.h, x_inner.h). Tests and fuzz targets
   use pieces and are no part of one. Every folder of C and C++ sources is
   held to this.

3. No toolkit below the boxes. The entry point, the command line and the
   session reach no Qt header, directly or through a piece of this tree they
   include (its header and its sources, which are linked in), so that the
   command line runs, and links on a Mac, without Qt. The one entry point
   that opens the boxes, app/gui.h, is the border: its header is held to
   this, its sources are Qt's side.

The Mac runs this as a test too, so it uses the Python standard library
alone: no GNU tool.

usage: check_layers.py [--known-circle FOLDER:PIECE,PIECE...]... [repository root]
  --known-circle  a circle that is being cut elsewhere and may stand until
                  then; one that no longer stands fails the check, so that
                  its entry cannot outlive it.
"""

import argparse
import re
import sys
from pathlib import Path

# Bottom to top.
LAYERS = ["base", "archive", "engine", "selftest", "app"]
# The folders beside the layers that hold C or C++ sources.
BESIDE = ["testsupport", "tools", "hardening", "bench"]
# The files that must reach no Qt header.
WITHOUT_QT = ["app/main.cpp", "app/command_line.cpp", "app/session.cpp"]
# The one entry point that opens the boxes: the command line calls it, and
# the macOS link check stands in for it (cmake/macos-link/gui.cpp), so its
# sources are not followed.
BOXES = "app/gui.h"

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cpp", ".mm"}
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
QT_HEADER = re.compile(r"^\s*#\s*include\s*<(Q[^>]*)>")
SYSTEM_HALF = re.compile(r"-(linux|macos)(?=_|$)")


def sources(root, folder):
    directory = root / folder
    if not directory.is_dir():
        return []
    return sorted(p for p in directory.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES)


def includes(path, pattern):
    """(line number, what is included) for each include that `pattern` matches."""
    found = []
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = pattern.match(line)
            if match:
                found.append((number, match.group(1)))
    return found


def is_test(path):
    return path.stem.endswith("_test") or path.stem.endswith("_fuzz")


def check_layers(root, problems):
    rank = {folder: i for i, folder in enumerate(LAYERS)}
    for folder in LAYERS:
        for path in sources(root, folder):
            product = not (path.name.endswith("_test.cpp") or path.name.endswith("_fuzz.cpp"))
            for line, included in includes(path, QUOTED):
                if "/" not in included:
                    continue
                other = included.split("/", 1)[0]
                if rank.get(other, -1) > rank[folder]:
                    problems.append(f"{path.relative_to(root)}:{line}: {folder}/ includes {other}/, a layer above it")
                elif product and other in BESIDE:
                    problems.append(f"{path.relative_to(root)}:{line}: {folder}/ includes {other}/, which only tests include")


def stem_of(path):
    """The file's name without its extension and without a per-system mark:
    fs-linux.cpp => fs, fs-linux_test.cpp => fs_test."""
    return SYSTEM_HALF.sub("", path.name[: -len(path.suffix)])


def piece_of(stem, stems):
    """The piece that owns a file of `stem`, given every stem of its folder:
    the longest leading part, cut at an underscore, that is itself a stem
    (fs_test_hooks => fs_test => fs), or the stem itself."""
    parts = stem.split("_")
    for count in range(len(parts) - 1, 0, -1):
        prefix = "_".join(parts[:count])
        if prefix in stems:
            return piece_of(prefix, stems)
    return stem


def rings(graph):
    """The strongly connected groups of more than one piece (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for successor in sorted(graph.get(node, {})):
            if successor not in index:
                visit(successor)
                low[node] = min(low[node], low[successor])
            elif successor in on_stack:
                low[node] = min(low[node], index[successor])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def shortest_cycle(graph, group):
    """A shortest way from the group's first piece back to itself, inside the
    group, as the list of pieces it passes."""
    start = group[0]
    members = set(group)
    paths = {start: [start]}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for successor in sorted(graph.get(node, {})):
                if successor == start:
                    return paths[node] + [start]
                if successor in members and successor not in paths:
                    paths[successor] = paths[node] + [successor]
                    following.append(successor)
        frontier = following
    return group + [group[0]]


def check_pieces(root, known, problems):
    for folder in LAYERS + BESIDE:
        files = sources(root, folder)
        stems = {stem_of(path) for path in files}
        # piece => included piece => the first include that makes the edge
        graph = {}
        for path in files:
            if is_test(path):
                continue
            piece = piece_of(stem_of(path), stems)
            for line, included in includes(path, QUOTED):
                target = root / included
                if not included.startswith(folder + "/") or target.parent != root / folder:
                    continue
                other = piece_of(stem_of(target), stems)
                if other != piece:
                    edges = graph.setdefault(piece, {})
                    edges.setdefault(other, f"{path.relative_to(root)}:{line} includes {included}")
        standing = set()
        for group in rings(graph):
            if frozenset(group) in known.get(folder, set()):
                standing.add(frozenset(group))
                continue
            cycle = shortest_cycle(graph, group)
            how = "; ".join(graph[a][b] for a, b in zip(cycle, cycle[1:]))
            names = ", ".join(group[:-1]) + " and " + group[-1]
            problems.append(f"{folder}/: {names} include each other: {how}")
        for group in known.get(folder, set()) - standing:
            problems.append(f"{folder}/: {', '.join(sorted(group))} no longer include each other:"
                            " drop their --known-circle")


def piece_files(root, header):
    """The files of the piece whose header is `header`, tests left out."""
    folder = header.parent
    stems = {stem_of(path) for path in folder.iterdir() if path.is_file() and path.suffix in SOURCE_SUFFIXES}
    piece = piece_of(stem_of(header), stems)
    return sorted(path for path in folder.iterdir()
                  if path.is_file() and path.suffix in SOURCE_SUFFIXES and not is_test(path)
                  and piece_of(stem_of(path), stems) == piece)


def check_without_qt(root, problems):
    boxes = root / BOXES
    for name in WITHOUT_QT:
        start = root / name
        if not start.is_file():
            continue
        # Breadth first, so that the way reported is a shortest one. A header
        # brings its piece's sources along: what they include is linked in.
        seen = {start}
        frontier = [(start, [])]
        found = None
        while frontier and not found:
            following = []
            for path, way in frontier:
                qt = includes(path, QT_HEADER)
                if qt:
                    found = (path, way, qt[0])
                    break
                reached = [root / included for _, included in includes(path, QUOTED)]
                if path.suffix == ".h" and path != boxes:
                    reached += piece_files(root, path)
                for target in reached:
                    if target.is_file() and target not in seen:
                        seen.add(target)
                        following.append((target, way + [str(target.relative_to(root))]))
            frontier = following
        if found:
            path, way, (line, header) = found
            through = f" through {', '.join(way)}" if way else ""
            problems.append(f"{path.relative_to(root)}:{line}: {name} reaches the Qt header <{header}>{through}")


def main(arguments):
    parser = argparse.ArgumentParser(description="Holds the tree's includes to one direction.")
    parser.add_argument("--known-circle", action="append", default=[], metavar="FOLDER:PIECE,PIECE...")
    parser.add_argument("root", nargs="?", default=str(Path(__file__).resolve().parent.parent))
    options = parser.parse_args(arguments)
    root = Path(options.root).resolve()
    if not root.is_dir():
        parser.error(f"{root} is no folder")
    known = {}
    for entry in options.known_circle:
        folder, _, pieces = entry.partition(":")
        group = frozenset(p for p in pieces.split(",") if p)
        if not folder or len(group) < 2:
            parser.error(f"--known-circle {entry}: name a folder and at least two pieces")
        known.setdefault(folder, set()).add(group)

    problems = []
    check_layers(root, problems)
    check_pieces(root, known, problems)
    check_without_qt(root, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"every source, test and fuzz target holds to the layers ({' '.join(LAYERS)}), no two pieces of a folder include each other,"
          f" and {', '.join(WITHOUT_QT)} reach no Qt header short of {BOXES}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
