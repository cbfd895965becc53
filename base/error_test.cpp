#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/messages.h"

namespace vostrel {
namespace {

TEST(InstallErrorValue, MessageIsTheWholeDescription) {
  try {
    fail(testing::texts::kNotDetected);
    ADD_FAILURE() << "fail returned";
  } catch (const InstallError& error) {
    EXPECT_EQ(error.message, testing::texts::kNotDetected);
    EXPECT_EQ(std::string(error.what()), error.message);
  }
}

// A platform error reads as one finished sentence: the operation, the item
// (both ends of a move) and the reason, in the installer's own words.
TEST(SystemErrorValue, SaysOperationItemsAndReasonInOneSentence) {
  const std::string reason = std::strerror(EACCES);
  struct Case {
    const char* what;
    SystemError error;
    std::string sentence;
    std::filesystem::path destination;
  };
  const Case cases[] = {
      {"one item", SystemError("创建目录", "/a/b", EACCES), "无法创建目录“/a/b”：" + reason, {}},
      {"a move", SystemError("移动", "/a/b", "/c/d", EACCES), "无法移动“/a/b”到“/c/d”：" + reason, "/c/d"},
      {"no item at all", SystemError("生成随机标识", EACCES), "无法生成随机标识：" + reason, {}},
      {"a reason of the program's own", SystemError("解析属性列表", "/a/Info.plist", EINVAL, "内容不是有效的属性列表"),
       "无法解析属性列表“/a/Info.plist”：内容不是有效的属性列表", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::string(c.error.what()), c.sentence);
    EXPECT_EQ(c.error.destination(), c.destination);
  }
  EXPECT_EQ(cases[0].error.operation(), "创建目录");
  EXPECT_EQ(cases[0].error.path(), "/a/b");
  EXPECT_EQ(cases[0].error.code(), EACCES);
}

}  // namespace
}  // namespace vostrel
