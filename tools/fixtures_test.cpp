#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/digest.h"
#include "archive/zip.h"
#include "base/error.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::texts::kShown;

std::string verdict(const fs::path& archive) {
  try {
    validateZIP(testing::readWholeFile(archive));
    return "";
  } catch (const InstallError& error) {
    return error.message;
  }
}

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> result;
  for (const fs::directory_entry& item : fs::directory_iterator(folder)) result.insert(item.path().filename().string());
  return result;
}

TEST(Fixtures, EachMalformedArchiveIsRefusedForItsOwnDefect) {
  TempDir dir;
  const fs::path folder = dir / "fixtures";
  const testing::Outcome made = testing::execute({VOSTREL_FIXTURES_PROGRAM, folder.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(names(folder), (std::set<std::string>{"payload.zip", "traversal.zip", "absolute.zip", "symlink.zip",
                                                  "local-mismatch.zip", "duplicate.zip", "unrelated.zip",
                                                  "tampered.zip"}));

  const auto unsafe = [](const std::string& name) { return kShown.zipUnsafePath(name); };
  const std::string special = kShown.zipSpecialEntry();
  const struct {
    const char* kind;
    std::string expected;
  } cases[] = {
      {"traversal", unsafe("vostrel/../../escape.py")},
      {"absolute", unsafe("/tmp/vostrel-absolute.py")},
      {"symlink", special},
      {"local-mismatch", kShown.zipLocalMismatch()},
      {"duplicate", special},
      {"unrelated", unsafe("vostrel/unrelated.py")},
      {"tampered", ""},
      {"payload", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(verdict(folder / (std::string(c.kind) + ".zip")), c.expected);
  }

  const std::string payload = testing::readWholeFile(folder / "payload.zip");
  EXPECT_EQ(payload, testing::readWholeFile(VOSTREL_PAYLOAD_ZIP));
  EXPECT_EQ(sha(payload), payloadHash);
  EXPECT_NE(sha(testing::readWholeFile(folder / "tampered.zip")), payloadHash);
}

TEST(Fixtures, WritesTheSameBytesEveryTime) {
  TempDir dir;
  ASSERT_EQ(testing::execute({VOSTREL_FIXTURES_PROGRAM, (dir / "a").string()}).status, 0);
  ASSERT_EQ(testing::execute({VOSTREL_FIXTURES_PROGRAM, (dir / "b").string()}).status, 0);
  // A second run into a used folder replaces what it made before.
  ASSERT_EQ(testing::execute({VOSTREL_FIXTURES_PROGRAM, (dir / "b").string()}).status, 0);
  EXPECT_EQ(testing::snapshot(dir / "a"), testing::snapshot(dir / "b"));
}

TEST(Fixtures, TakesThePayloadGivenOnTheCommandLine) {
  TempDir dir;
  testing::writeFileWithParents(dir / "other.zip", "other payload bytes");
  const testing::Outcome made =
      testing::execute({VOSTREL_FIXTURES_PROGRAM, "--payload", (dir / "other.zip").string(), (dir / "out").string()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(testing::readWholeFile(dir / "out" / "payload.zip"), "other payload bytes");
}

TEST(Fixtures, BadInputMakesNothing) {
  TempDir dir;
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {"no folder", {}, 2},
      {"two folders", {(dir / "x").string(), (dir / "y").string()}, 2},
      {"--payload without a file", {"--payload"}, 2},
      {"a folder whose parent is missing", {(dir / "missing" / "fixtures").string()}, 1},
      {"a payload that cannot be read", {"--payload", (dir / "absent.zip").string(), (dir / "out").string()}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{VOSTREL_FIXTURES_PROGRAM};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const testing::Outcome outcome = testing::execute(argv);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.err, "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace vostrel
