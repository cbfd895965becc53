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
      {"three bytes, Chinese", "插件", true},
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

}  // namespace
}  // namespace vostrel
