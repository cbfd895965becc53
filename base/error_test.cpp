#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/texts.h"

namespace vostrel {
namespace {

using testing::texts::kNotDetected;
using testing::texts::kShown;

// Each error reads as one finished sentence, and that sentence is all the
// user is shown: an InstallError's message, as fail() was given it; a platform
// error's operation, item (both ends of a move) and reason, in the
// installer's own words. The top level reads it as any exception's what(),
// from an error kept past the place that threw it.
TEST(ErrorValue, TheDescriptionIsOneFinishedSentence) {
  const std::string reason = std::strerror(EACCES);
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string sentence;
  };
  const Case cases[] = {
      {"a refusal of the installer's own", [] { fail(kNotDetected); }, kNotDetected},
      {"one item", [] { throw SystemError(kShown.cannotCreateDirectory, "/a/b", EACCES); },
       kShown.cannotCreateDirectory("/a/b", reason)},
      {"a move", [] { throw SystemError(kShown.cannotMoveTo, "/a/b", "/c/d", EACCES); },
       kShown.cannotMoveTo("/a/b", "/c/d", reason)},
      {"no item at all", [] { throw SystemError(kShown.cannotMakeRandomIdentifier, EACCES); },
       kShown.cannotMakeRandomIdentifier(reason)},
      {"a reason of the program's own",
       [] { throw SystemError(kShown.cannotParsePropertyList, "/a/Info.plist", EINVAL, kShown.notAPropertyList()); },
       kShown.cannotParsePropertyList("/a/Info.plist", kShown.notAPropertyList())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::exception_ptr kept;
    try {
      c.raise();
      ADD_FAILURE() << "nothing was thrown";
    } catch (...) {
      kept = std::current_exception();
    }
    if (!kept) continue;
    try {
      std::rethrow_exception(kept);
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), c.sentence);
      if (const auto* refusal = dynamic_cast<const InstallError*>(&error)) {
        EXPECT_EQ(refusal->message, c.sentence);
      }
    }
  }
}

// A platform error keeps its parts apart too, for the code that decides by
// them (which item, which errno).
TEST(SystemErrorValue, KeepsItemsAndCode) {
  const SystemError one(kShown.cannotCreateDirectory, "/a/b", EACCES);
  EXPECT_EQ(one.path(), "/a/b");
  EXPECT_EQ(one.code(), EACCES);
  EXPECT_EQ(one.destination(), std::filesystem::path());
  const SystemError move(kShown.cannotMoveTo, "/a/b", "/c/d", EACCES);
  EXPECT_EQ(move.path(), "/a/b");
  EXPECT_EQ(move.destination(), "/c/d");
  const SystemError none(kShown.cannotMakeRandomIdentifier, EACCES);
  EXPECT_EQ(none.path(), std::filesystem::path());
}

// The same failure told of another name for its item (a staged file by its
// place in the add-on): the same sentence, reason, code and destination, only
// the item differs; a failure on no item has none to rename.
TEST(SystemErrorValue, NamingTellsTheSameFailureOfAnotherItem) {
  struct Case {
    const char* what;
    SystemError error;
    std::string renamed;
    std::filesystem::path destination;
  };
  const std::string reason = std::strerror(EIO);
  const Case cases[] = {
      {"one item", SystemError(kShown.cannotReadFile, "/tmp/stage/vostrel/a.py", EIO),
       kShown.cannotReadFile("vostrel/a.py", reason), {}},
      {"a reason of the program's own",
       SystemError(kShown.cannotParsePropertyList, "/tmp/stage/Info.plist", EINVAL, kShown.notAPropertyList()),
       kShown.cannotParsePropertyList("vostrel/a.py", kShown.notAPropertyList()), {}},
      {"a move", SystemError(kShown.cannotMoveTo, "/tmp/stage/vostrel", "/h/addons/vostrel", EIO),
       kShown.cannotMoveTo("vostrel/a.py", "/h/addons/vostrel", reason), "/h/addons/vostrel"},
      {"no item", SystemError(kShown.cannotBreakDownTime, EIO), kShown.cannotBreakDownTime(reason), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SystemError renamed = c.error.naming("vostrel/a.py");
    EXPECT_EQ(renamed.what(), c.renamed);
    EXPECT_EQ(renamed.code(), c.error.code());
    EXPECT_EQ(renamed.destination(), c.destination);
    EXPECT_EQ(renamed.path(), c.error.path().empty() ? std::filesystem::path() : "vostrel/a.py");
  }
}

}  // namespace
}  // namespace vostrel
