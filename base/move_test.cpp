// fm::move and fm::moveAside: a rename where one will do, otherwise a copy
// under a hidden name and the source's removal, the hidden names being the
// caller's (here the tests' own, testing::plainMoves).
#include "base/move.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::expectFailure;
using testing::plainMoves;
using testing::texts::kShown;
using testing::plantTree;
using testing::writeFileWithParents;
using testing::snapshot;
using testing::TempDir;

TEST(Move, WithinOneFileSystemTheWholeTreeGoesAcross) {
  TempDir tmp;
  plantTree(tmp / "tree");
  const auto before = snapshot(tmp / "tree");
  fm::createDirectory(tmp / "dest", false);
  fm::move(tmp / "tree", tmp / "dest/tree", plainMoves());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "tree")));
  EXPECT_EQ(snapshot(tmp / "dest/tree"), before);
}

// A planted tree in one temporary folder and a second folder on another
// file system, where moves between them are copies.
class MoveAcross : public ::testing::Test {
protected:
  void SetUp() override {
    if (!other) GTEST_SKIP() << "/dev/shm is not a separate writable file system here";
    plantTree(tmp / "tree");
  }

  TempDir tmp;
  const std::optional<TempDir> other = testing::folderOnAnotherFileSystem(tmp.path());
};

TEST_F(MoveAcross, CopiesLinksAsLinksKeepsModesAndRemovesTheSource) {
  writeFileWithParents(tmp / "file", "single");
  ::chmod((tmp / "file").c_str(), 0604);
  const auto tree = snapshot(tmp / "tree");
  const auto file = snapshot(tmp / "file");

  struct Case {
    const char* what;
    fs::path from;
    fs::path to;
    testing::Snapshot expected;
  };
  const Case cases[] = {
      {"a tree there", tmp / "tree", other->path() / "tree", tree},
      {"the tree back", other->path() / "tree", tmp / "back", tree},
      {"one file", tmp / "file", other->path() / "file", file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fm::move(c.from, c.to, plainMoves());
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.from)));
    EXPECT_EQ(snapshot(c.to), c.expected);
  }
}

TEST_F(MoveAcross, NeverWritesIntoAnExistingDestination) {
  fs::create_directories(other->path() / "empty");
  writeFileWithParents(other->path() / "file", "keep");
  const auto before = snapshot(tmp / "tree");
  for (const char* name : {"empty", "file"}) {
    SCOPED_TRACE(name);
    const auto there = snapshot(other->path());
    expectFailure(tmp.path(), [&] { fm::move(tmp / "tree", other->path() / name, plainMoves()); }, kShown.cannotMoveTo, tmp / "tree",
                  EEXIST,
                  other->path() / name);
    EXPECT_EQ(snapshot(other->path()), there);
  }
  EXPECT_EQ(snapshot(tmp / "tree"), before);
}

TEST_F(MoveAcross, AFailedCopyIsRemovedAndTheSourceStaysWhole) {
  // A pipe cannot be carried over; it stands deep in the tree so that part
  // of the copy exists when the move fails.
  ASSERT_EQ(::mkfifo((tmp / "tree/sub/deeper/pipe").c_str(), 0600), 0);
  const auto before = snapshot(tmp / "tree");
  try {
    fm::move(tmp / "tree", other->path() / "tree", plainMoves());
    ADD_FAILURE() << "a pipe was copied";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.code(), ENOTSUP);
    // The item that stopped it and where it was to go, never the hidden
    // name the copy was made under.
    EXPECT_EQ(error.path(), tmp / "tree/sub/deeper/pipe");
    EXPECT_EQ(error.destination(), other->path() / "tree/sub/deeper/pipe");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(other->path() / "tree")));
  EXPECT_EQ(snapshot(tmp / "tree"), before);
}

// A source that resists its removal after its copy (a planted removal fault
// stands for a read-only folder, which root would remove anyway): fm::move
// leaves what is left of it under its hidden name beside its place, named by
// the rules, and the whole copy at the destination; moveAside puts it back
// whole in its place instead, with no copy left, and says why it stayed.
TEST_F(MoveAcross, ASourceThatResistsRemovalStaysHiddenOrGoesBackWhole) {
  const auto tree = snapshot(tmp / "tree");
  for (const bool aside : {false, true}) {
    SCOPED_TRACE(aside ? "moveAside" : "move");
    const fs::path to = other->path() / (aside ? "aside" : "moved");
    fm::setFaults({{fm::Operation::remove, tmp / "tree", EBUSY}});
    try {
      if (aside) {
        fm::moveAside(tmp / "tree", to, plainMoves());
      } else {
        fm::move(tmp / "tree", to, plainMoves());
      }
      ADD_FAILURE() << "the planted removal fault did not stop the move";
    } catch (const fm::SourceKept& kept) {
      EXPECT_TRUE(aside) << "fm::move put its source back";
      EXPECT_EQ(kept.code(), EBUSY);
      EXPECT_EQ(kept.path(), tmp / "tree");
    } catch (const SystemError& error) {
      EXPECT_FALSE(aside) << "moveAside left its source out of its place";
      EXPECT_EQ(error.code(), EBUSY);
      EXPECT_EQ(error.path(), tmp / "tree");
      EXPECT_EQ(error.destination(), to);
    }
    fm::setFaults({});
    std::vector<std::string> hidden;
    for (const std::string& name : testing::namesIn(tmp.path()))
      if (name.starts_with(".tree.moving-")) hidden.push_back(name);
    if (aside) {
      EXPECT_EQ(snapshot(tmp / "tree"), tree);
      EXPECT_TRUE(hidden.empty());
      EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "tree")));
      ASSERT_EQ(hidden.size(), 1u) << "not one remains under the rules' hidden name";
      EXPECT_EQ(snapshot(tmp / hidden.front()), tree);
      EXPECT_EQ(snapshot(to), tree);
      // The next round moves the tree again from its place.
      fs::remove_all(to);
      fs::rename(tmp / hidden.front(), tmp / "tree");
    }
  }
}

}  // namespace
}  // namespace vostrel
