#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "engine/engine.h"
#include "testsupport/install_fixture.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFileWithParents;
using testing::TempDir;

using namespace testing::texts;

using testing::kIdentifyingInit;

class Check : public ::testing::Test {
protected:
  testing::BlenderHome sandbox;
  const TempDir& tmp = sandbox.dir;
  const Engine& engine = sandbox.engine;
  const fs::path base = engine.base();
  const fs::path root = sandbox.root();
  const fs::path addons = sandbox.addons();
  const fs::path addOn = sandbox.addon();

  void SetUp() override { fs::create_directories(root); }

  // The check's refusal, or nothing when it accepts; the disk must not change
  // either way.
  std::optional<std::string> verdict(const Target& target) {
    const auto before = testing::snapshot(tmp.path());
    std::optional<std::string> refusal;
    try {
      engine.checkTarget(target);
    } catch (const InstallError& error) {
      refusal = error.message;
    }
    EXPECT_EQ(testing::snapshot(tmp.path()), before) << "the check changed the disk";
    return refusal;
  }
  std::optional<std::string> verdict() { return verdict({"5.2", root, kUser}); }
};

TEST_F(Check, TargetsMustBeFoundAtTheirExactUserDirectory) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    Target target;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"a fresh version directory", nullptr, {"5.2", root, ""}, std::nullopt},
      {"the same place through . and ..", nullptr, {"5.2", base / "x/../5.2/./", ""}, std::nullopt},
      {"a version only the application knows", [&] { sandbox.makeApplication("6.0"); },
       {"6.0", base / "6.0", ""}, std::nullopt},
      {"minor version 10", [&] { fs::create_directories(base / "5.10"); }, {"5.10", base / "5.10", ""}, std::nullopt},
      {"an old version that exists", [&] { fs::create_directories(base / "4.3"); }, {"4.3", base / "4.3", ""},
       kNotDetected},
      {"an old application version", [&] { sandbox.makeApplication("4.3"); },
       {"4.3", base / "4.3", ""}, kNotDetected},
      {"a folder beside the user directories", [&] { fs::create_directories(tmp / "home/evil"); },
       {"5.2", tmp / "home/evil", ""}, kNotDetected},
      {"a root that does not exist elsewhere", nullptr, {"5.2", tmp / "nowhere/5.2", ""}, kNotDetected},
      {"a version not found here", nullptr, {"6.0", base / "6.0", ""}, kNotDetected},
      {"a non-canonical spelling", [&] { fs::create_directories(base / "05.2"); }, {"05.2", base / "05.2", ""},
       kNotDetected},
      {"a version with a third piece", nullptr, {"5.2.0", base / "5.2.0", ""}, kNotDetected},
      {"no version at all", nullptr, {"Blender", base / "Blender", ""}, kNotDetected},
      {"nothing found on this machine", [&] { fs::remove_all(base); }, {"5.2", root, ""}, kNotDetected},
      {"a root that is a file",
       [&] {
         fs::remove_all(root);
         writeFileWithParents(root, "x");
         sandbox.makeApplication("5.2");
       },
       {"5.2", root, ""}, kShown.notDirectory(root.string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.clear();
    fs::remove_all(sandbox.app);
    fs::remove_all(tmp / "nowhere");
    fs::create_directories(root);
    if (c.prepare) c.prepare();
    EXPECT_EQ(verdict(c.target), c.refusal);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "nowhere")));
  }
}

TEST_F(Check, TheWayToTheAddOnMustBeRealDirectories) {
  writeFileWithParents(tmp / "sibling/__init__.py", kIdentifyingInit);
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"empty add-on folder", [&] { fs::create_directories(addons); }, std::nullopt},
      {"a file at scripts", [&] { writeFileWithParents(root / "scripts", "x"); },
       kShown.notDirectory((root / "scripts").string())},
      {"a file at addons", [&] { writeFileWithParents(addons, "x"); }, kShown.notDirectory(addons.string())},
      {"a link at scripts", [&] { fs::create_directory_symlink(tmp / "sibling", root / "scripts"); },
       kShown.linkRefused((root / "scripts").string())},
      {"a link at addons",
       [&] {
         fs::create_directories(root / "scripts");
         fs::create_directory_symlink(tmp / "sibling", addons);
       },
       kShown.linkRefused(addons.string())},
      {"a link at the add-on",
       [&] {
         fs::create_directories(addons);
         fs::create_directory_symlink(tmp / "sibling", addOn);
       },
       kShown.linkRefused(addOn.string())},
      {"a dangling link at the add-on",
       [&] {
         fs::create_directories(addons);
         fs::create_symlink(tmp / "none", addOn);
       },
       kShown.linkRefused(addOn.string())},
      {"a file named vostrel", [&] { writeFileWithParents(addOn, kIdentifyingInit); }, kShown.notPlainDirectory()},
      {"an __init__.py that is a link",
       [&] {
         fs::create_directories(addOn);
         fs::create_symlink(tmp / "sibling/__init__.py", addOn / "__init__.py");
       },
       kShown.linkRefused((addOn / "__init__.py").string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::create_directories(root);
    c.prepare();
    EXPECT_EQ(verdict(), c.refusal);
  }
}

TEST_F(Check, AnExistingAddOnMustIdentifyItself) {
  struct Case {
    const char* what;
    std::optional<std::string> init;  // nothing: no __init__.py
    bool accepted;
  };
  const Case cases[] = {
      {"an earlier copy of the add-on", kIdentifyingInit, true},
      {"single quotes", "bl_info = {'name': 'Vostrel', 'author': 'Vostrel'}", true},
      {"mixed quotes", "bl_info = {\"name': 'Vostrel\", 'author\": \"Vostrel'}", true},
      {"the Local suffix", "bl_info = {'name': 'Vostrel Local', 'author': 'Vostrel'}", true},
      {"pieces anywhere, in any order",
       "'author'  :  'Vostrel'\n# comment\nx = 1\n'name':'Vostrel'\nprint('bl_info')\n", true},
      {"line breaks around the colon", "bl_info = {'name'\n\t:\r\n 'Vostrel', 'author'\n:\n'Vostrel'}", true},
      {"Unicode white space around the colon",
       "bl_info = {'name'\u00A0:\u2003'Vostrel', 'author':\u3000'Vostrel'}  # \u63d2\u4ef6", true},
      {"no __init__.py", std::nullopt, false},
      {"unrelated code", "import bpy\n\ndef register():\n    pass\n", false},
      {"no bl_info", "info = {'name': 'Vostrel', 'author': 'Vostrel'}", false},
      {"BL_INFO in capitals", "BL_INFO = {'name': 'Vostrel', 'author': 'Vostrel'}", false},
      {"another author", "bl_info = {'name': 'Vostrel', 'author': 'Someone'}", false},
      {"an author with more", "bl_info = {'name': 'Vostrel', 'author': 'Vostrel Team'}", false},
      {"a lower-case author", "bl_info = {'name': 'Vostrel', 'author': 'vostrel'}", false},
      {"another name", "bl_info = {'name': 'Vostrel Pro', 'author': 'Vostrel'}", false},
      {"a longer suffix", "bl_info = {'name': 'Vostrel Locale', 'author': 'Vostrel'}", false},
      {"no name", "bl_info = {'author': 'Vostrel'}", false},
      {"no quotes", "bl_info = dict(name=Vostrel, author=Vostrel)", false},
      {"invalid UTF-8", "bl_info = {'name': 'Vostrel', 'author': 'Vostrel'}  # \xC0\xAF", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(addOn);
    fs::create_directories(addOn);
    writeFileWithParents(addOn / "panel.py", "# other content that must stay\n");
    if (c.init) writeFileWithParents(addOn / "__init__.py", *c.init);
    EXPECT_EQ(verdict(), c.accepted ? std::nullopt : std::optional<std::string>(kShown.unidentified()));
  }
}

TEST_F(Check, AnIdentifyingFileThatCannotBeReadIsUnidentified) {
  fs::create_directories(addOn / "__init__.py");
  EXPECT_EQ(verdict(), kShown.unidentified()) << "a directory named __init__.py";

  fs::remove(addOn / "__init__.py");
  writeFileWithParents(addOn / "__init__.py", kIdentifyingInit);
  fm::setFaults({{fm::Operation::readFile, addOn / "__init__.py", EACCES}});
  const auto refusal = verdict();
  fm::setFaults({});
  EXPECT_EQ(refusal, kShown.unidentified()) << "an unreadable __init__.py";
  EXPECT_EQ(verdict(), std::nullopt);
}

TEST_F(Check, AHugeInitFileGetsACleanVerdict) {
  constexpr std::size_t kMiB = 1 << 20;
  std::string repeated;
  for (std::string piece = "\"name\": \""; repeated.size() < 8 * kMiB;) repeated += piece;
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"white space only", std::string(8 * kMiB, ' '), false},
      {"white space, then the add-on", std::string(8 * kMiB, '\n') + kIdentifyingInit, true},
      {"a long run of name openings", "bl_info = {'author': 'Vostrel'}\n" + repeated, false},
      {"a long run of name openings, then the name", "bl_info = {'author': 'Vostrel'}\n" + repeated + "Vostrel\"",
       true},
      {"a colon after megabytes of white space",
       "bl_info = {'author': 'Vostrel', 'name'" + std::string(8 * kMiB, ' ') + ": 'Vostrel'}", true},
      {"megabytes of white space without a colon",
       "bl_info = {'author': 'Vostrel', 'name'" + std::string(8 * kMiB, '\t') + "'Vostrel'}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(addOn);
    writeFileWithParents(addOn / "__init__.py", c.text);
    EXPECT_EQ(verdict(), c.accepted ? std::nullopt : std::optional<std::string>(kShown.unidentified()));
  }
}

TEST_F(Check, ErrorsOfDiscoveryAndAttributeReadsPassThrough) {
  fs::create_directories(addOn);
  writeFileWithParents(addOn / "__init__.py", kIdentifyingInit);
  for (const fs::path& item : {addons, addOn}) {
    SCOPED_TRACE(item.string());
    fm::setFaults({{fm::Operation::attributes, item, EIO}});
    try {
      engine.checkTarget({"5.2", root, ""});
      ADD_FAILURE() << "accepted";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.path(), item);
      EXPECT_EQ(error.code(), EIO);
    }
    fm::setFaults({});
  }

  fs::rename(base, tmp / "real-base");
  fs::create_directory_symlink(tmp / "real-base", base);
  EXPECT_EQ(verdict(), kShown.linkRefused(base.string())) << "discovery's refusal of a linked base";
}

// A Blender user folder that belongs to another user than the one the
// installer runs as (root with another user's HOME, as `sudo -E` leaves it)
// would get files that user cannot manage: refused, naming the owner. Where
// the folder is still to be made, the folder it would be made in counts.
TEST_F(Check, AnotherUsersUserFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  constexpr uid_t kUnnamed = 3999999;  // a user without a password entry
  if (::getpwuid(kUnnamed) != nullptr) GTEST_SKIP() << "user " << kUnnamed << " has a name here";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    Target target;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"root's own folder", nullptr, {"5.2", root, ""}, std::nullopt},
      {"the version folder is nobody's", [&] { ASSERT_EQ(::chown(root.c_str(), testing::kNobody, testing::kNobody), 0); },
       {"5.2", root, ""}, otherUsersFolder("nobody", "root", root)},
      {"the folder a first installation would be made in is nobody's",
       [&] {
         sandbox.makeApplication("6.0");
         ASSERT_EQ(::chown(base.c_str(), testing::kNobody, testing::kNobody), 0);
       },
       {"6.0", base / "6.0", ""}, otherUsersFolder("nobody", "root", base)},
      {"the version folder is a user's without a name",
       [&] { ASSERT_EQ(::chown(root.c_str(), kUnnamed, kUnnamed), 0); }, {"5.2", root, ""},
       otherUsersFolder("#" + std::to_string(kUnnamed), "root", root)},
      {"only what lies inside is nobody's",
       [&] {
         fs::create_directories(addOn);
         writeFileWithParents(addOn / "__init__.py", kIdentifyingInit);
         ASSERT_EQ(::chown(addOn.c_str(), testing::kNobody, testing::kNobody), 0);
       },
       {"5.2", root, ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.clear();
    fs::create_directories(root);
    if (c.prepare) c.prepare();
    EXPECT_EQ(verdict(c.target), c.refusal);
  }

  // And the other way round: nobody, into a folder of root's.
  sandbox.clear();
  fs::create_directories(root);
  ASSERT_TRUE(sandbox.giveToNobody());
  ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);
  const std::string said = testing::inChild(
      [&]() -> std::string {
        try {
          engine.checkTarget({"5.2", root, ""});
          return "accepted";
        } catch (const InstallError& error) {
          return error.message;
        }
      },
      testing::becomeNobody);
  EXPECT_EQ(said, otherUsersFolder("root", "nobody", root));
}

// As a user: a first installation whose folders would all be made below one
// of root's (here "/", for a home that does not exist) is refused too.
TEST_F(Check, AsAUserAFirstInstallationBelowRootsFolderIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root owns \"/\"; the test above covers root";
  sandbox.makeApplication("6.0");
  const Engine homeless{"/nonexistent/vostrel-test-home", sandbox.app};
  const passwd* self = ::getpwuid(::geteuid());
  ASSERT_NE(self, nullptr);
  std::string refusal;
  try {
    homeless.checkTarget({"6.0", homeless.base() / "6.0", ""});
  } catch (const InstallError& error) {
    refusal = error.message;
  }
  EXPECT_EQ(refusal, otherUsersFolder("root", self->pw_name, "/"));
}

}  // namespace
}  // namespace vostrel
