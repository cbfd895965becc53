// The file-system layer's Linux side that the shared tests cannot state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/fs.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

TEST(FileSystem, TemporaryDirectoryWithoutTmpdirIsTmp) {
  const testing::ScopedEnvironment tmpdir("TMPDIR", nullptr);
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : "empty");
    tmpdir.set(value);
    EXPECT_EQ(fm::temporaryDirectory().string(), "/tmp");
  }
}

}  // namespace
}  // namespace vostrel
