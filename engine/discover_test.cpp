/*
 * Runs discovery in the Mac folder layout on a sandbox home and compares the outcome with what
 * each arrangement of folders and Info.plist must give. The fixture lends every test the sandbox's
 * paths and a helper that turns the targets into version and source pairs, order kept. Tables of
 * cases share one sandbox, so each round has to undo the one before it. The later tests expect an
 * exception instead of a list: a refusal for links, a platform error for unreadable or unparsable
 * input.
 */
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "engine/engine.h"
#include "testsupport/install_fixture.h"
#include "testsupport/plist.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFileWithParents;
using testing::TempDir;

using testing::binaryInfoPlist;
using testing::infoPlist;
using testing::xmlPlist;
using namespace testing::texts;

using Found = std::vector<std::pair<std::string, std::string>>;  // version, source

class Discovery : public ::testing::Test {
protected:
  // Stays the first member: those below are initialised in declaration order and all read from it.
  testing::BlenderHome sandbox;
  const TempDir& tmp = sandbox.dir;
  const Engine& engine = sandbox.engine;
  const fs::path base = engine.base();
  const fs::path plist = sandbox.plist();

  // Snapshots taken around the call hold discovery to being read-only.
  Found discovered() {
    const auto before = testing::snapshot(tmp.path());
    Found found;
    for (const Target& target : engine.discover()) {
      // Holds also for a version known only from the application, whose user directory need not
      // exist yet.
      EXPECT_EQ(target.root, base / target.version);
      found.emplace_back(target.version, target.source);
    }
    EXPECT_EQ(testing::snapshot(tmp.path()), before) << "discovery wrote something";
    return found;
  }
};

TEST_F(Discovery, ListsVersionDirectoriesAndTheApplication) {
  struct Case {
    const char* what;
    std::vector<std::string> directories;  // below base
    std::vector<std::string> files;        // below base
    std::optional<std::string> infoPlist;
    // Compared as a sequence, so the order counts as much as the entries.
    Found expected;
  };
  // "5.10" precedes "5.9" because the run "10" has two digits and "9" one. An application version
  // is cut to its canonical text, "5.2.1" to "5.2", before it meets the directory names. Its
  // source then replaces the directory's, which is how "4.3" loses its mark when both have it.
  const Case cases[] = {
      {"nothing at all", {}, {}, std::nullopt, {}},
      {"an empty base", {""}, {}, std::nullopt, {}},
      {"the application only", {}, {}, infoPlist("5.2.0"), {{"5.2", kApp}}},
      {"one old version", {"4.3"}, {}, std::nullopt, {{"4.3", kUserBelow}}},
      {"5.2 first, then newest first", {"4.3", "5.10", "6.0", "5.2"}, {}, std::nullopt,
       {{"5.2", kUser}, {"6.0", kUser}, {"5.10", kUser}, {"4.3", kUserBelow}}},
      {"no 5.2", {"5.3", "6.0"}, {}, std::nullopt, {{"6.0", kUser}, {"5.3", kUser}}},
      {"digit runs compare as numbers", {"5.9", "10.0", "9.9", "5.10", "5.2", "5.1"}, {}, std::nullopt,
       {{"5.2", kUser}, {"10.0", kUser}, {"9.9", kUser}, {"5.10", kUser}, {"5.9", kUser}, {"5.1", kUserBelow}}},
      {"names that are not canonical versions", {"05.2", "5.2.0", "5.2.", "+5.2", "5.02", "scripts", "1.9", "5.100"},
       {"5.3", ".DS_Store"}, std::nullopt, {}},
      {"user directory and application agree", {"5.2"}, {}, infoPlist("5.2.1"), {{"5.2", kBoth}}},
      {"an old version in both places loses its mark", {"4.3"}, {}, infoPlist("4.3"), {{"4.3", kBoth}}},
      {"an old application version is listed unmarked", {}, {}, infoPlist("4.3"), {{"4.3", kApp}}},
      {"the application adds its own version", {"5.2"}, {}, infoPlist("6.1"), {{"5.2", kUser}, {"6.1", kApp}}},
      {"a binary property list", {"5.2"}, {}, binaryInfoPlist("6.1.3"), {{"5.2", kUser}, {"6.1", kApp}}},
      {"an application version that is no version", {"5.2"}, {}, infoPlist("1.0"), {{"5.2", kUser}}},
      {"an application version without digits", {"5.2"}, {}, infoPlist("Blender"), {{"5.2", kUser}}},
      // Every other shape reads as no version (engine/plist_test.cpp).
      {"a list of another shape", {"5.2"}, {}, xmlPlist("<array><string>6.0</string></array>"), {{"5.2", kUser}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.clear();
    // An Info.plist left from the previous case would add its version to this list.
    fs::remove_all(sandbox.app);
    for (const std::string& directory : c.directories) fs::create_directories(base / directory);
    for (const std::string& file : c.files) writeFileWithParents(base / file, "not a directory");
    if (c.infoPlist) writeFileWithParents(plist, *c.infoPlist);
    EXPECT_EQ(discovered(), c.expected);
  }
}

// Both links bear canonical names, so only the directory test can drop them; one leads to a real
// directory, the other to nothing.
TEST_F(Discovery, ALinkIsNotAVersionDirectory) {
  fs::create_directories(tmp / "elsewhere/6.0");
  fs::create_directories(base / "5.2");
  fs::create_directory_symlink(tmp / "elsewhere/6.0", base / "6.0");
  fs::create_symlink(tmp / "none", base / "7.0");
  EXPECT_EQ(discovered(), (Found{{"5.2", kUser}}));
}

// With the linked ancestor the base does not exist behind the link. Were the chain not tested
// before existence, the base would pass for absent and the application's 5.2 would be listed.
TEST_F(Discovery, ALinkedBaseOrAncestorStopsDiscovery) {
  fs::create_directories(tmp / "real/Blender/5.2");
  writeFileWithParents(plist, infoPlist("5.2"));
  struct Case {
    const char* what;
    fs::path link;
    fs::path target;
  };
  const Case cases[] = {
      {"the base itself", base, tmp / "real/Blender"},
      {"a folder above it", tmp / "home/Library", tmp / "real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a link without following it, so the tree under "real" survives for the next case.
    fs::remove_all(tmp / "home/Library");
    fs::create_directories(c.link.parent_path());
    fs::create_directory_symlink(c.target, c.link);
    try {
      engine.discover();
      ADD_FAILURE() << "a linked base was listed";
    } catch (const InstallError& error) {
      // The message names the link itself, which in the second case lies above the base.
      EXPECT_EQ(error.message, kShown.linkRefused(c.link.string()));
    }
  }
}

TEST_F(Discovery, AnInfoPlistThatIsNoPropertyListStopsDiscovery) {
  // A good version directory does not soften the error: the exception discards the whole list.
  fs::create_directories(base / "5.2");
  // Each form of bytes that is no property list is engine/plist_test.cpp's;
  // here, that discovery says so in its sentence.
  const std::string full = binaryInfoPlist("6.0");
  // The second text starts as a proper binary list but lacks its last four bytes, part of the
  // trailer that a reader needs first.
  const std::string cases[] = {
      "this is not a property list \x01\x02\xff",
      full.substr(0, full.size() - 4),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    writeFileWithParents(plist, bytes);
    try {
      engine.discover();
      ADD_FAILURE() << "garbage was read as a property list";
    } catch (const InstallError& error) {
      ADD_FAILURE() << "a platform error became a refusal: " << error.message;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), notAPropertyList(plist));
    }
  }
}

TEST_F(Discovery, PlatformErrorsPassThroughUnchanged) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    Text<2> cannot;
    fs::path item;
    int code;
  };
  const Case cases[] = {
      {"a base that is a file", [&] { writeFileWithParents(base, "x"); }, kShown.cannotListDirectory, base, ENOTDIR},
      {"a base that cannot be listed",
       [&] {
         fs::create_directories(base / "5.2");
         // A planted fault yields EACCES even for root, whom file modes would not stop.
         fm::setFaults({{fm::Operation::contents, base, EACCES}});
       },
       kShown.cannotListDirectory, base, EACCES},
      {"an Info.plist that is a directory",
       [&] {
         fs::create_directories(base / "5.2");
         fs::create_directories(plist);
       },
       kShown.cannotReadFile, plist, EISDIR},
      {"an Info.plist that cannot be read",
       [&] {
         writeFileWithParents(plist, infoPlist("6.0"));
         fm::setFaults({{fm::Operation::readFile, plist, EACCES}});
       },
       kShown.cannotReadFile, plist, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.clear();
    fs::remove_all(sandbox.app);
    c.prepare();
    try {
      engine.discover();
      ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.what(), c.cannot(c.item.string(), std::strerror(c.code)));
      EXPECT_EQ(error.path(), c.item);
      EXPECT_EQ(error.code(), c.code);
    }
    // Left in place, the EACCES on the base would hit the next case, which expects EISDIR from
    // Info.plist.
    fm::setFaults({});
  }
}

}  // namespace
}  // namespace vostrel
