#include "base/guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFileWithParents;
using testing::TempDir;
using testing::texts::kShown;

// The component safeChain refuses, or nothing when it accepts `location`.
std::optional<std::string> refusal(const fs::path& location) {
  try {
    safeChain(location);
    return std::nullopt;
  } catch (const InstallError& error) {
    return error.message;
  }
}

class Guard : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(tmp / "real/sub");
    writeFileWithParents(tmp / "real/file", "x");
    fs::create_directory_symlink(tmp / "real", tmp / "linked");
    fs::create_symlink(tmp / "none", tmp / "dangling");
    fs::create_directory_symlink(tmp / "real", tmp / "real/sub/inner-link");
  }
  TempDir tmp;
};

TEST_F(Guard, RefusesTheDeepestLinkOnThePath) {
  struct Case {
    const char* what;
    fs::path location;
    std::optional<fs::path> named;
  };
  const Case cases[] = {
      {"the root", "/", std::nullopt},
      {"the empty path", "", std::nullopt},
      {"a real directory", tmp / "real/sub", std::nullopt},
      {"a real file", tmp / "real/file", std::nullopt},
      {"missing under a real directory", tmp / "real/none", std::nullopt},
      {"missing several levels deep", tmp / "real/none/a/b", std::nullopt},
      {"missing under a link", tmp / "linked/none", tmp / "linked"},
      {"a link to a directory", tmp / "linked", tmp / "linked"},
      {"a link with a trailing slash", tmp.path().string() + "/linked/", tmp / "linked"},
      {"a dangling link", tmp / "dangling", tmp / "dangling"},
      {"under a dangling link", tmp / "dangling/x", tmp / "dangling"},
      {"links at two levels", tmp / "linked/sub/inner-link", tmp / "linked/sub/inner-link"},
      {"a link below a real path", tmp / "real/sub/inner-link/file", tmp / "real/sub/inner-link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = testing::snapshot(tmp.path());
    const auto refused = refusal(c.location);
    if (c.named)
      EXPECT_EQ(refused, kShown.linkRefused(c.named->string()));
    else
      EXPECT_EQ(refused, std::nullopt);
    EXPECT_EQ(testing::snapshot(tmp.path()), before);
  }
}

TEST_F(Guard, ARelativePathIsExaminedComponentByComponent) {
  const fs::path previous = fs::current_path();
  fs::current_path(tmp.path());
  const auto throughLink = refusal("linked/sub/x");
  const auto real = refusal("real/sub/x");
  fs::current_path(previous);
  EXPECT_EQ(throughLink, kShown.linkRefused("linked"));
  EXPECT_EQ(real, std::nullopt);
}

TEST_F(Guard, AComponentThatCannotBeExaminedIsPassedOver) {
  // A planted fault is the portable form of "cannot read": the link behind
  // it is not seen, and nothing of the error leaves the guard.
  fm::setFaults({{fm::Operation::attributes, tmp / "linked", EACCES}});
  const auto hidden = refusal(tmp / "linked/sub");
  fm::setFaults({});
  EXPECT_EQ(hidden, std::nullopt);
}

TEST_F(Guard, AnUnreadableDirectoryIsPassedOverAndTheWalkGoesOnAbove) {
  // A folder only its owner may enter, with a link inside it; the child
  // that cannot enter it must pass over the link and still see the link
  // above it.
  fs::create_directories(tmp / "real/locked");
  fs::create_directory_symlink(tmp / "real", tmp / "real/locked/inner");
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod((tmp / "real").c_str(), 0755), 0);
  ASSERT_EQ(refusal(tmp / "real/locked/inner/x"),
            kShown.linkRefused((tmp / "real/locked/inner").string()))
      << "whoever can read it sees the link";
  ASSERT_EQ(::chmod((tmp / "real/locked").c_str(), 0), 0);

  // As nobody when root: root could read the folder whatever its mode.
  const std::string said = testing::unprivileged([&]() -> std::string {
    if (!fm::fileExists(tmp / "real")) return "skip: cannot reach the folder";
    if (fm::fileExists(tmp / "real/locked/inner")) return "skip: still readable";
    if (refusal(tmp / "real/locked/inner/x") != std::nullopt) return "an unreadable link was refused";
    if (refusal(tmp / "linked/locked/inner/x") != kShown.linkRefused((tmp / "linked").string()))
      return "the link above was missed";
    return "";
  });
  if (said.starts_with("skip: ") || said == "cannot become the other user")
    GTEST_SKIP() << "cannot set up an unreadable folder here (" << said << ")";
  EXPECT_EQ(said, "");
}

TEST_F(Guard, ExistsFollowsAFinalLink) {
  struct Case {
    const char* name;
    bool present;
  };
  const Case cases[] = {
      {"real", true}, {"real/file", true}, {"linked", true}, {"dangling", false}, {"none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vostrel::exists(tmp / c.name), c.present);
  }
}

}  // namespace
}  // namespace vostrel
