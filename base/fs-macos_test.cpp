// The file-system layer's macOS side that the shared tests cannot state. It
// runs on a Mac only.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/fs.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

// Without TMPDIR (a program started by launchd may lack it) the folder is
// the user's own below /var/folders, as the system's temporary directory is,
// never the shared /tmp.
TEST(FileSystem, TemporaryDirectoryWithoutTmpdirIsTheUsersOwn) {
  const testing::ScopedEnvironment tmpdir("TMPDIR", nullptr);
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : "empty");
    tmpdir.set(value);
    const std::string folder = fm::temporaryDirectory().string();
    EXPECT_NE(folder, "/tmp");
    EXPECT_EQ(folder.rfind("/var/folders/", 0), 0u) << folder;
    EXPECT_NE(folder.back(), '/') << folder;
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 077, 0u) << "shared with other users: " << folder;
  }
}

}  // namespace
}  // namespace vostrel
