#include "base/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace vostrel {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with NUL", std::string("a\0b", 3), true},
      {"two bytes, lowest", "\xC2\x80", true},
      {"three bytes, Chinese", "\u63d2\u4ef6", true},
      {"three bytes, lowest", "\xE0\xA0\x80", true},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"first after surrogates", "\xEE\x80\x80", true},
      {"four bytes, lowest", "\xF0\x90\x80\x80", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"overlong slash C0 AF", "\xC0\xAF", false},
      {"overlong C1", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate D800", "\xED\xA0\x80", false},
      {"surrogate DFFF", "\xED\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"byte FF", "a\xFF", false},
      {"stray continuation", "a\x80", false},
      {"truncated at end", "ok\xE6\x8F", false},
      {"ASCII where a continuation belongs", "\xE6\x8F" "a", false},
      {"too many continuations", "\xC2\x80\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(validUTF8(c.bytes), c.valid);
  }
}

// What is printed back reads as text and back one way only: each byte of a
// broken sequence on its own, a control character escaped, whole characters
// kept.
TEST(Utf8, PrintableEscapesWhatIsNotText) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII", "--layout=5.2", "--layout=5.2"},
      {"Chinese and a four-byte character", "\u63d2\u4ef6\xF0\x9F\x98\x80", "\u63d2\u4ef6\xF0\x9F\x98\x80"},
      {"a stray byte", "a\xFF" "b", "a\\xffb"},
      {"truncated at the end", "ok\xE6\x8F", "ok\\xe6\\x8f"},
      {"a broken sequence before a whole one", "\xE6\x8F\u63d2", "\\xe6\\x8f\u63d2"},
      {"overlong", "\xC0\xAF", "\\xc0\\xaf"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"escape sequence", "\x1B[2J", "\\x1b[2J"},
      {"tab, newline, DEL and NUL", std::string("\t\n\x7F\0", 4), "\\x09\\x0a\\x7f\\x00"},
      {"a backslash, so that \\xff typed stays apart from the byte", "\\xff", "\\\\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printable(c.bytes), c.shown);
    EXPECT_TRUE(validUTF8(printable(c.bytes)));
  }
}

}  // namespace
}  // namespace vostrel
