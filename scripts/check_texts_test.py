#!/usr/bin/env python3
"""The texts check (check_texts.py) must catch what it is there for, on small
trees of its own: a Chinese character in a product source outside the
catalogue, in code or in a comment, and in a test outside the tests' copy,
whatever the test is written in; a copy that includes a header of the tree;
a file it cannot read. It must pass the same tree without them, with the
texts in the catalogue, the copy and the few files named as theirs, in the
documentation's prose and in a build tree."""

import contextlib
import io
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent / "check_texts.py"
sys.path.insert(0, str(CHECK.parent))
import check_texts  # noqa: E402

# Written as escapes, so that this test holds to the rule it tests.
SENTENCE = "vostrel\u4e0d\u662f\u666e\u901a\u63d2\u4ef6\u76ee\u5f55\uff0c\u4e0d\u4f1a\u8986\u76d6\u3002"
IDEOGRAPHS = "\u63d2\u4ef6"  # two ideographs
COMMA = "\u3001"  # CJK punctuation
COLON = "\uff1a"  # a full-width form
QUOTED = "\u201c--bogus\u201d"  # the curly quotes the texts quote with
KANA = "\u30d7\u30e9\u30b0"

CLEAN = {
    "base/texts.h": f'    .notPlainDirectory = "{SENTENCE}",\n',
    "testsupport/messages.h": f'#include <string_view>\n    {{"notPlainDirectory", "{SENTENCE}"}},\n',
    "engine/check.cpp": '#include "base/texts.h"\nvoid f() { fail(texts::kShown.notPlainDirectory()); }\n',
    "engine/check_test.cpp": "EXPECT_EQ(error.message, texts::kShown.notPlainDirectory());\n",
    "app/a11y_test.py": 'NAME = "\\u63d2\\u4ef6"\n',
    "CMakeLists.txt": f'set(VOSTREL_DISPLAY_NAME "Vostrel {IDEOGRAPHS}")\n',
    "app/resources/vostrel-installer.desktop.in": f"GenericName[zh_CN]=Blender {IDEOGRAPHS}\n",
    "docs/linux.md": f"The box says {SENTENCE}\n",
    "README.md": f"{SENTENCE}\n",
    "build/CMakeCache.txt": "",
    "build/generated/base/version.h": f'inline constexpr char kDisplayName[] = "Vostrel {IDEOGRAPHS}";\n',
    "app/resources/vostrel-installer.png": b"\x89PNG\r\n\x1a\n\xff\xd8",
    "app/.DS_Store": b"\x00\x00\x00\x01Bud1\xff",
}


class Tree:
    """A small tree in a temporary folder, and the check run on it."""

    def __init__(self, files):
        self._folder = tempfile.TemporaryDirectory()
        self.root = Path(self._folder.name)
        for name, text in files.items():
            self.write(name, text)

    def write(self, name, text):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, bytes):
            path.write_bytes(text)
        else:
            path.write_text(text, encoding="utf-8")

    def close(self):
        self._folder.cleanup()

    def check(self):
        return check_texts.check(self.root)


class CheckTexts(unittest.TestCase):
    def setUp(self):
        self.tree = Tree(CLEAN)
        self.addCleanup(self.tree.close)

    def test_a_clean_tree_passes(self):
        self.assertEqual(self.tree.check(), [])

    def test_a_stray_text_is_caught_wherever_it_is(self):
        cases = [
            ("product code", "engine/install.cpp", f'fail("{SENTENCE}");'),
            ("a product comment", "archive/zip.h", f"// throws InstallError {IDEOGRAPHS}"),
            ("CJK punctuation alone", "app/alert.cpp", f'const char* kSeparator = "{COMMA}";'),
            ("a full-width form alone", "selftest/verdict.cpp", f'const char* kColon = "{COLON}";'),
            ("curly quotes alone", "app/command_line.cpp", f'"{QUOTED}"'),
            ("kana", "base/utf8.cpp", f'"{KANA}"'),
            ("a C++ test", "engine/check_test.cpp", f'EXPECT_EQ(error.message, "{SENTENCE}");'),
            ("a test helper", "testsupport/support.cpp", f'return "{IDEOGRAPHS}" + item;'),
            ("a hardening test", "hardening/attack_test.cpp", f'"{IDEOGRAPHS}"'),
            ("a benchmark", "bench/bench.cpp", f'"{IDEOGRAPHS}"'),
            ("a Python test", "app/a11y_test.py", f'NAME = "{IDEOGRAPHS}"'),
            ("a shell test", "cmake/desktop_entry_test.sh", f"name='Vostrel {IDEOGRAPHS}'"),
            ("a script", "scripts/run.sh", f"echo {IDEOGRAPHS}"),
            ("a workflow", ".github/workflows/macos.yml", f"name: {IDEOGRAPHS}"),
            ("a build file of a folder", "engine/CMakeLists.txt", f"# {IDEOGRAPHS}"),
        ]
        for what, name, line in cases:
            with self.subTest(what):
                kept = (self.tree.root / name).read_text(encoding="utf-8") if (self.tree.root / name).exists() else None
                self.tree.write(name, "int a;\n" + line + "\n")
                self.assertEqual(self.tree.check(), [f"{name}:2: a text of the user's outside base/texts.h and "
                                                     "testsupport/messages.h"])
                if kept is None:
                    (self.tree.root / name).unlink()
                else:
                    self.tree.write(name, kept)
        self.assertEqual(self.tree.check(), [], "the tree put back")

    def test_the_copy_made_from_the_tree_is_caught(self):
        for include in ['#include "base/texts.h"', '  #  include "testsupport/support.h"']:
            with self.subTest(include):
                self.tree.write("testsupport/messages.h", CLEAN["testsupport/messages.h"] + include + "\n")
                self.assertEqual(self.tree.check(), ["testsupport/messages.h:3: the tests' copy includes a header "
                                                     "of the tree"])
        (self.tree.root / "testsupport/messages.h").unlink()
        self.assertEqual(self.tree.check(), ["testsupport/messages.h: missing"])

    def test_a_file_it_cannot_read_fails_the_check(self):
        (self.tree.root / "engine/check.cpp").write_bytes(b"// \xff\n")
        with contextlib.redirect_stderr(io.StringIO()) as said:
            self.assertEqual(check_texts.main(["check_texts.py", str(self.tree.root)]), 2)
        self.assertIn("engine/check.cpp", said.getvalue())

    def test_the_command_says_what_it_found(self):
        self.tree.write("engine/install.cpp", f'fail("{SENTENCE}");\n')
        run = subprocess.run([sys.executable, str(CHECK), str(self.tree.root)], capture_output=True, text=True,
                             encoding="utf-8")
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, "engine/install.cpp:1: a text of the user's outside base/texts.h and "
                                     "testsupport/messages.h\n")
        self.tree.write("engine/install.cpp", "\n")
        run = subprocess.run([sys.executable, str(CHECK), str(self.tree.root)], capture_output=True, text=True,
                             encoding="utf-8")
        self.assertEqual(run.returncode, 0, run.stderr)


if __name__ == "__main__":
    unittest.main()
