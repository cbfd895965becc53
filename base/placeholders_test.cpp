#include "base/placeholders.h"

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// A call with the wrong number of values, or a value that is no text, does
// not compile.
static_assert(std::is_invocable_r_v<std::string, const Text<2>&, const char*, std::string>);
static_assert(!std::is_invocable_v<const Text<2>&, const char*>);
static_assert(!std::is_invocable_v<const Text<2>&, const char*, const char*, const char*>);
static_assert(!std::is_invocable_v<const Text<1>&, int>);

TEST(Placeholders, ATextMustHoldExactlyOneToN) {
  struct Case {
    const char* text;
    std::size_t count;
    bool valid;
  };
  const Case cases[] = {
      {"", 0, true},
      {"Dossier temporaire inaccessible.", 0, true},
      {"}", 0, true},
      {"{1}", 0, false},
      {"{1}", 1, true},
      {"Ce n’est pas un dossier : {1}", 1, true},
      {"{1}", 2, false},                      // {2} missing
      {"{2} {1} {2}", 2, true},               // any order, one of them twice
      {"{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}", 10, true},
      {"{1}{2}{3}{4}{5}{6}{7}{8}{9}{11}", 10, false},
      {"{0}", 1, false},
      {"{01}", 1, false},
      {"{x}", 1, false},
      {"{}", 1, false},
      {"a {", 0, false},
      {"{1", 1, false},
      {"{{1}}", 1, false},                    // a "{" that opens nothing
      {"{99999999999999999999999}", 1, false},
      {"{64}", 64, false},                    // beyond the widest text it takes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.count));
    EXPECT_EQ(placeholdersExactly(c.text, c.count), c.valid);
  }
}

TEST(Placeholders, ValuesGoInAsTheyStand) {
  struct Case {
    const char* what;
    std::string filled;
    std::string expected;
  };
  constexpr Text<1> path{"Lecture de « {1} » impossible"};
  constexpr Text<2> swapped{"{2} von {1}"};
  constexpr Text<2> twice{"défaut {1} ; requis {2} ; minimum {1}"};
  const Case cases[] = {
      {"a path", path("/h/a b"), "Lecture de « /h/a b » impossible"},
      {"an empty value", path(""), "Lecture de «  » impossible"},
      {"values in the text's order", swapped("a", "b"), "b von a"},
      {"a placeholder twice", twice("5.2", "0.3.0"), "défaut 5.2 ; requis 0.3.0 ; minimum 5.2"},
      // What comes from outside is never read for placeholders: a value that
      // holds one stays as it is, whichever value it names.
      {"a value holding a placeholder", swapped("{2}", "{1}"), "{1} von {2}"},
      {"a value holding braces", path("{{1}}{"), "Lecture de « {{1}}{ » impossible"},
      {"a std::string value", path(std::string("/tmp/x")), "Lecture de « /tmp/x » impossible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.filled, c.expected);
  }
}

TEST(Placeholders, SubstituteLeavesWhatNamesNoValue) {
  // Text never lets such a text through; substitute on its own copies it.
  EXPECT_EQ(substitute("{0}{3}{1}{", {"a", "b"}), "{0}{3}a{");
  EXPECT_EQ(substitute("{x}{12", {"a"}), "{x}{12");
  EXPECT_EQ(substitute("no placeholder", {}), "no placeholder");
}

}  // namespace
}  // namespace vostrel
