#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/messages.h"

namespace vostrel {
namespace {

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
      {"a refusal of the installer's own", [] { fail(testing::texts::kNotDetected); }, testing::texts::kNotDetected},
      {"one item", [] { throw SystemError("创建目录", "/a/b", EACCES); }, "无法创建目录“/a/b”：" + reason},
      {"a move", [] { throw SystemError("移动", "/a/b", "/c/d", EACCES); }, "无法移动“/a/b”到“/c/d”：" + reason},
      {"no item at all", [] { throw SystemError("生成随机标识", EACCES); }, "无法生成随机标识：" + reason},
      {"a reason of the program's own",
       [] { throw SystemError("解析属性列表", "/a/Info.plist", EINVAL, "内容不是有效的属性列表"); },
       "无法解析属性列表“/a/Info.plist”：内容不是有效的属性列表"},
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
TEST(SystemErrorValue, KeepsOperationItemsAndCode) {
  const SystemError one("创建目录", "/a/b", EACCES);
  EXPECT_EQ(one.operation(), "创建目录");
  EXPECT_EQ(one.path(), "/a/b");
  EXPECT_EQ(one.code(), EACCES);
  EXPECT_EQ(one.destination(), std::filesystem::path());
  const SystemError move("移动", "/a/b", "/c/d", EACCES);
  EXPECT_EQ(move.path(), "/a/b");
  EXPECT_EQ(move.destination(), "/c/d");
  const SystemError none("生成随机标识", EACCES);
  EXPECT_EQ(none.path(), std::filesystem::path());
}

}  // namespace
}  // namespace vostrel
