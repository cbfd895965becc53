// The file-system layer's Linux side that the shared tests cannot state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/fs.h"

namespace vostrel {
namespace {

TEST(FileSystem, TemporaryDirectoryWithoutTmpdirIsTmp) {
  const char* old = std::getenv("TMPDIR");
  const std::optional<std::string> saved = old == nullptr ? std::nullopt : std::optional<std::string>(old);
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : "empty");
    if (value == nullptr) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", value, 1);
    EXPECT_EQ(fm::temporaryDirectory().string(), "/tmp");
  }
  if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace vostrel
