#!/usr/bin/env python3
"""The include check (check_layers.py) must catch what it is there for, on
small trees of its own: tests that include a layer above their own, pieces of
one folder that include each other, and a command line that reaches Qt; and
it must pass the same trees without those includes."""

import contextlib
import io
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent / "check_layers.py"
sys.path.insert(0, str(CHECK.parent))
import check_layers  # noqa: E402

# A tree that holds to every rule: tests of several layers using the tests'
# helpers and the build tools; a piece with its per-system halves, their
# contract and an internal header that includes the piece's own header; a
# test that includes a piece built on the tested one; a command line whose
# session is Qt-free and whose one way to the boxes is app/gui.h.
CLEAN = {
    "base/fs.h": "",
    "base/fs.cpp": '#include "base/fs.h"\n#include "base/fs_inner.h"\n#include "base/fs_system.h"\n',
    "base/fs-linux.cpp": '#include "base/fs_system.h"\n',
    "base/fs-macos.cpp": '#include "base/fs_system.h"\n',
    "base/fs_system.h": "",
    "base/fs_inner.h": '#include "base/fs.h"\n#include "base/fs_test_hooks.h"\n',
    "base/fs_test_hooks.h": "",
    "base/move.h": '#include "base/fs.h"\n',
    "base/move.cpp": '#include "base/move.h"\n#include "base/fs_inner.h"\n',
    "base/fs_test.cpp": '#include "base/fs.h"\n#include "base/move.h"\n#include "testsupport/support.h"\n',
    "archive/zip.h": '#include "base/fs.h"\n',
    "archive/zip_test.cpp": '#include "archive/zip.h"\n#include "tools/zipwriter.h"\n',
    "archive/zip_fuzz.cpp": '#include "archive/zip.h"\n#include "testsupport/support.h"\n',
    "engine/check_test.cpp": '#include "base/fs.h"\n',
    "selftest/selftest.h": "",
    "app/main.cpp": '#include "app/command_line.h"\n',
    "app/command_line.h": "",
    "app/command_line.cpp": '#include "app/command_line.h"\n#include "app/gui.h"\n#include "app/session.h"\n',
    "app/session.h": '#include "app/platform.h"\n',
    "app/session.cpp": '#include "app/session.h"\n#include "base/fs.h"\n',
    "app/platform.h": "",
    "app/platform.cpp": '#include "app/platform.h"\n',
    "app/platform-linux.cpp": '#include "app/platform.h"\n',
    "app/gui.h": "",
    "app/gui.cpp": '#include "app/gui.h"\n#include <QApplication>\n#include "app/dialogue.h"\n',
    "app/dialogue.h": '#include "app/session.h"\n',
    "app/dialogue.cpp": '#include "app/dialogue.h"\n#include <QComboBox>\n',
    "app/gui_test.cpp": '#include "app/gui.h"\n#include "engine/engine.h"\n#include <QApplication>\n',
    "testsupport/support.h": "",
    "tools/zipwriter.h": "",
}


class Tree:
    """A small source tree in a temporary folder, and the check run on it."""

    def __init__(self, files, changes=None):
        self._folder = tempfile.TemporaryDirectory()
        self.root = Path(self._folder.name)
        for name, text in {**files, **(changes or {})}.items():
            if text is None:
                continue
            path = self.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")

    def check(self, *options):
        """The check's status and what it said on standard error."""
        said = io.StringIO()
        with contextlib.redirect_stderr(said), contextlib.redirect_stdout(io.StringIO()):
            status = check_layers.main([*options, str(self.root)])
        return status, said.getvalue()

    def close(self):
        self._folder.cleanup()


def including(text, *headers):
    return text + "".join(f'#include "{header}"\n' for header in headers)


class IncludeCheck(unittest.TestCase):
    def run_check(self, changes, *options):
        tree = Tree(CLEAN, changes)
        try:
            return tree.check(*options)
        finally:
            tree.close()

    def test_a_tree_that_holds_to_every_rule_passes(self):
        status, said = self.run_check({})
        self.assertEqual((status, said), (0, ""))

    def test_refusals(self):
        # (what, changes to the clean tree, a line the check must print)
        cases = [
            ("a base/ test includes the engine",
             {"base/fs_test.cpp": including(CLEAN["base/fs_test.cpp"], "engine/engine.h")},
             "base/fs_test.cpp:4: base/ includes engine/, a layer above it"),
            ("a fuzz target includes the app",
             {"archive/zip_fuzz.cpp": including(CLEAN["archive/zip_fuzz.cpp"], "app/gui.h")},
             "archive/zip_fuzz.cpp:3: archive/ includes app/, a layer above it"),
            ("a product source includes a layer above",
             {"base/utf8.cpp": including("", "engine/engine.h")},
             "base/utf8.cpp:1: base/ includes engine/, a layer above it"),
            ("a product header includes the tests' helpers",
             {"archive/zip.h": including(CLEAN["archive/zip.h"], "testsupport/support.h")},
             "archive/zip.h:2: archive/ includes testsupport/, which only tests include"),
            ("tests of two folders include each other",
             {"selftest/verdict_test.cpp": including("", "archive/zip.h"),
              "archive/digest_test.cpp": including("", "selftest/verdict.h")},
             "archive/digest_test.cpp:1: archive/ includes selftest/, a layer above it"),
            ("a source and a header include each other",
             {"app/alert.h": "", "app/alert.cpp": including("", "app/alert.h", "app/application.h"),
              "app/application.h": "", "app/application.cpp": including("", "app/application.h", "app/alert.h")},
             "app/: alert and application include each other: app/alert.cpp:2 includes app/application.h;"
             " app/application.cpp:2 includes app/alert.h"),
            ("two headers include each other",
             {"engine/a.h": including("", "engine/b.h"), "engine/b.h": including("", "engine/a.h")},
             "engine/: a and b include each other: engine/a.h:1 includes engine/b.h; engine/b.h:1 includes engine/a.h"),
            ("a per-system half is part of its piece",
             {"base/fs-linux.cpp": including(CLEAN["base/fs-linux.cpp"], "base/dirlock.h"),
              "base/dirlock.h": including("", "base/fs.h")},
             "base/: dirlock and fs include each other: base/dirlock.h:1 includes base/fs.h;"
             " base/fs-linux.cpp:2 includes base/dirlock.h"),
            ("an internal header is part of its piece",
             {"base/fs_inner.h": including(CLEAN["base/fs_inner.h"], "base/move.h")},
             "base/: fs and move include each other: base/fs_inner.h:3 includes base/move.h;"
             " base/move.cpp:2 includes base/fs_inner.h"),
            ("three pieces around a ring",
             {"testsupport/a.cpp": including("", "testsupport/b.h"),
              "testsupport/b.cpp": including("", "testsupport/c.h"),
              "testsupport/c.cpp": including("", "testsupport/a.h"),
              "testsupport/a.h": "", "testsupport/b.h": "", "testsupport/c.h": ""},
             "testsupport/: a, b and c include each other: testsupport/a.cpp:1 includes testsupport/b.h;"
             " testsupport/b.cpp:1 includes testsupport/c.h; testsupport/c.cpp:1 includes testsupport/a.h"),
            ("the command line includes Qt",
             {"app/command_line.cpp": including("#include <QString>\n", "app/command_line.h")},
             "app/command_line.cpp:1: app/command_line.cpp reaches the Qt header <QString>"),
            ("the session's header includes Qt",
             {"app/session.h": "#include <QWidget>\n"},
             "app/session.h:1: app/command_line.cpp reaches the Qt header <QWidget> through app/session.h"),
            ("the command line links a piece whose source includes Qt",
             {"app/command_line.cpp": including(CLEAN["app/command_line.cpp"], "app/dialogue.h")},
             "app/dialogue.cpp:2: app/command_line.cpp reaches the Qt header <QComboBox>"
             " through app/dialogue.h, app/dialogue.cpp"),
            ("Qt two pieces down, through a lower layer",
             {"app/platform-linux.cpp": including(CLEAN["app/platform-linux.cpp"], "selftest/selftest.h"),
              "selftest/selftest.cpp": "#include <QtCore>\n"},
             "selftest/selftest.cpp:1: app/session.cpp reaches the Qt header <QtCore> through app/session.h,"
             " app/platform.h, app/platform-linux.cpp, selftest/selftest.h, selftest/selftest.cpp"),
        ]
        for what, changes, line in cases:
            with self.subTest(what):
                status, said = self.run_check(changes)
                self.assertEqual(status, 1, said)
                self.assertIn(line, said.splitlines())

    def test_what_is_no_circle(self):
        cases = [
            ("one piece built on another", {"app/dialogue.cpp": including("", "app/dialogue.h", "app/platform.h")}),
            ("a test includes a piece built on the tested one",
             {"base/move_test.cpp": including("", "base/move.h", "base/fs.h")}),
            ("an include of a header the tree does not hold", {"base/fs.cpp": including("", "base/version.h")}),
            ("the boxes' own sources include Qt", {"app/gui.cpp": "#include <QWidget>\n"}),
        ]
        for what, changes in cases:
            with self.subTest(what):
                status, said = self.run_check(changes)
                self.assertEqual((status, said), (0, ""))

    def test_a_known_circle_stands_only_while_it_stands(self):
        circle = {"base/dirlock.h": "", "base/dirlock.cpp": including("", "base/move.h"),
                  "base/move.cpp": including(CLEAN["base/move.cpp"], "base/dirlock.h")}
        status, said = self.run_check(circle, "--known-circle", "base:move,dirlock")
        self.assertEqual((status, said), (0, ""))
        status, said = self.run_check(circle, "--known-circle", "app:move,dirlock")
        self.assertEqual(status, 1, "a known circle of another folder excuses nothing")
        status, said = self.run_check({}, "--known-circle", "base:move,dirlock")
        self.assertEqual(status, 1)
        self.assertIn("base/: dirlock, move no longer include each other: drop their --known-circle",
                      said.splitlines())

    def test_the_program_exits_with_the_verdict(self):
        # As ctest runs it: a refused tree, a passed one, and no tree at all.
        for changes, wanted in [({"app/session.h": "#include <QWidget>\n"}, 1), ({}, 0), (None, 2)]:
            with self.subTest(changes=changes):
                tree = Tree(CLEAN, changes)
                try:
                    root = str(tree.root) if changes is not None else str(tree.root / "missing")
                    ran = subprocess.run([sys.executable, str(CHECK), root],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
                finally:
                    tree.close()
                self.assertEqual(ran.returncode, wanted, ran.stderr)


if __name__ == "__main__":
    unittest.main()
