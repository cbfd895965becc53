#include "selftest/verdict.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/error.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

using testing::texts::kShown;

std::exception_ptr installError(const std::string& message) {
  return std::make_exception_ptr(InstallError(message));
}

TEST(Verdict, RendersInstallErrorsWithEscapedMessages) {
  struct Case {
    std::string message;
    std::string rendered;
  };
  const Case cases[] = {
      {"first installation", R"(InstallError(message: "first installation"))"},
      {"", R"(InstallError(message: ""))"},
      {"say \"hi\"", R"(InstallError(message: "say \"hi\""))"},
      {"back\\slash", R"(InstallError(message: "back\\slash"))"},
      {"line\nbreak\r\ttab", R"(InstallError(message: "line\nbreak\r\ttab"))"},
      {kShown.linkRefused("/tmp/x"), "InstallError(message: \"" + kShown.linkRefused("/tmp/x") + "\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(render(installError(c.message)), c.rendered);
  }
}

TEST(Verdict, FailureLineIsOneLine) {
  const std::string line = failureLine(installError("a\nb"));
  EXPECT_EQ(line, "TEST FAILED: InstallError(message: \"a\\nb\")\n");
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(Verdict, OtherErrorsRenderAsTheirOwnDescription) {
  EXPECT_EQ(render(std::make_exception_ptr(SystemError(kShown.cannotCreateDirectory, "/x/y", ENOENT))),
            kShown.cannotCreateDirectory("/x/y", "No such file or directory"));
  EXPECT_EQ(render(std::make_exception_ptr(std::runtime_error("plain"))), "plain");
  EXPECT_EQ(render(std::make_exception_ptr(42)), "unknown error");
}

}  // namespace
}  // namespace vostrel
