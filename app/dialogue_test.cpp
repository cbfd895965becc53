#include "app/dialogue.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "engine/engine.h"
#include "testsupport/boxdriver.h"
#include "testsupport/install_fixture.h"
#include "testsupport/plist.h"
#include "testsupport/sanitizers.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::BoxDriver;
using testing::SeenBox;
using testing::snapshot;

using namespace testing::texts;

const std::vector<std::string> kChoiceButtons{kShown.nextButton(), kShown.cancelButton()};
const std::vector<std::string> kConfirmButtons{kShown.confirmButton(), kShown.cancelButton()};
const std::vector<std::string> kOk{kShown.okButton()};

// A fake user: a home folder, an environment, a process list and the payload
// the program would find beside itself. The real engine runs against it.
class Dialogue : public ::testing::Test {
protected:
  void SetUp() override { testing::ensureApplication(); }
  void TearDown() override { fm::setFaults({}); }

  DialogueInputs inputs() {
    DialogueInputs s;
    s.home = [this] { return sandbox.home; };
    s.app = sandbox.app;
    s.environment = [this](const std::string& name) -> std::optional<std::string> {
      const auto found = environment.find(name);
      if (found == environment.end()) return std::nullopt;
      return found->second;
    };
    s.runningApplications = [this] { return running; };
    s.payload = [this] {
      ++payloadLookups;
      return payload;
    };
    return s;
  }

  std::vector<SeenBox> play(std::vector<Answer> answers) {
    BoxDriver driver(std::move(answers));
    dialogue(inputs());
    return driver.seen();
  }

  std::string confirmation(const std::string& version, const std::string& plan, const std::string& notice) const {
    return kShown.confirmText(version, sandbox.addon(version).string(), plan, notice);
  }

  static void expectError(const SeenBox& box, const std::string& text) {
    EXPECT_EQ(box.title, kShown.errorTitle());
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.buttons, kOk);
  }

  testing::BlenderHome sandbox;
  std::map<std::string, std::string> environment;
  std::vector<RunningApplication> running;
  std::optional<fs::path> payload = fs::path(VOSTREL_BUILD_PAYLOAD);
  int payloadLookups = 0;
};

TEST_F(Dialogue, CustomScriptFolderStopsBeforeAnythingIsLookedAt) {
  // Were discovery to run, the linked Blender folder would give another error.
  sandbox.makeVersion("5.2");
  fs::create_directories(sandbox.dir / "elsewhere");
  fs::create_directories(sandbox.home / "Library/Application Support");
  fs::rename(sandbox.engine.base(), sandbox.dir / "elsewhere/Blender");
  fs::create_symlink(sandbox.dir / "elsewhere/Blender", sandbox.engine.base());
  const auto before = snapshot(sandbox.dir.path());

  for (const char* value : {" ", "/home/u/my-scripts", "\t"}) {
    SCOPED_TRACE(std::string("BLENDER_USER_SCRIPTS=\"") + value + "\"");
    environment["BLENDER_USER_SCRIPTS"] = value;
    const auto boxes = play({Answer::press(0)});
    ASSERT_EQ(boxes.size(), 1u);
    expectError(boxes[0], kShown.customScripts());
    EXPECT_EQ(snapshot(sandbox.dir.path()), before);
  }
}

TEST_F(Dialogue, EmptyOrAbsentCustomScriptFolderIsIgnored) {
  sandbox.makeVersion("5.2");
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "set and empty" : "absent");
    environment.clear();
    if (present) environment["BLENDER_USER_SCRIPTS"] = "";
    const auto boxes = play({Answer::press(1)});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, kChoiceTitle);
  }
}

TEST_F(Dialogue, NothingDiscovered) {
  fs::create_directories(sandbox.home);
  const auto before = snapshot(sandbox.dir.path());
  const auto boxes = play({Answer::press(0)});
  ASSERT_EQ(boxes.size(), 1u);
  expectError(boxes[0], kShown.nothingFoundMac());
  EXPECT_EQ(snapshot(sandbox.dir.path()), before) << "no Blender folder may be made up";
}

TEST_F(Dialogue, DiscoveryErrorIsShown) {
  fs::create_directories(sandbox.dir / "real/Blender/5.2");
  fs::create_directories(sandbox.home / "Library/Application Support");
  fs::create_symlink(sandbox.dir / "real/Blender", sandbox.engine.base());
  const auto boxes = play({Answer::press(0)});
  ASSERT_EQ(boxes.size(), 1u);
  expectError(boxes[0], kShown.linkRefused(sandbox.engine.base().string()));
}

// A user without a home (no HOME, no password entry) gets the error box; the
// custom script folder is still the first thing judged.
TEST_F(Dialogue, MissingHomeIsShownAfterTheEnvironmentCheck) {
  const SystemError noHome(kShown.cannotFindHome, "~", ENOENT);
  int lookups = 0;
  for (const bool customScripts : {false, true}) {
    SCOPED_TRACE(customScripts ? "BLENDER_USER_SCRIPTS set" : "BLENDER_USER_SCRIPTS absent");
    environment.clear();
    if (customScripts) environment["BLENDER_USER_SCRIPTS"] = "/home/u/my-scripts";
    DialogueInputs s = inputs();
    s.home = [&]() -> fs::path {
      ++lookups;
      throw noHome;
    };
    BoxDriver driver({Answer::press(0)});
    dialogue(s);
    ASSERT_EQ(driver.seen().size(), 1u);
    expectError(driver.seen()[0], customScripts ? kShown.customScripts() : std::string(noHome.what()));
  }
  EXPECT_EQ(lookups, 1) << "the home is asked for only once the environment has passed";
}

TEST_F(Dialogue, VersionListInDiscoveryOrderAndABelowMinimumChoiceIsRefused) {
  for (const char* version : {"4.3", "5.2", "6.0"}) sandbox.makeVersion(version);
  const auto before = snapshot(sandbox.dir.path());

  const auto boxes = play({Answer::press(0).picking(2), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 2u);
  const SeenBox& choice = boxes[0];
  EXPECT_EQ(choice.title, kChoiceTitle);
  EXPECT_EQ(choice.text, kChoiceText);
  EXPECT_EQ(choice.buttons, kChoiceButtons);
  EXPECT_EQ(choice.defaultButton, kShown.nextButton());
  EXPECT_EQ(choice.items, (std::vector<std::string>{kShown.targetLabel("5.2", kUser), kShown.targetLabel("6.0", kUser),
                                                    kShown.targetLabel("4.3", kUserBelow)}));
  EXPECT_EQ(choice.selected, 0) << "5.2 is preselected";
  EXPECT_EQ(choice.listWidth, 520);
  EXPECT_EQ(choice.listHeight, 30);

  expectError(boxes[1], kNotDetected);
  EXPECT_EQ(snapshot(sandbox.dir.path()), before);
}

TEST_F(Dialogue, ChoosingAnotherVersionTargetsIt) {
  for (const char* version : {"5.2", "6.0"}) sandbox.makeVersion(version);
  const auto boxes = play({Answer::press(0).picking(1), Answer::press(1)});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, confirmation("6.0", kShown.firstInstall(), kShown.blenderMaybeRunning()));
}

// Root with another user's HOME (sudo -E): the chosen version's folder is
// that user's, so the error box follows the choice and nothing is written.
TEST_F(Dialogue, AnotherUsersFolderIsRefusedAfterTheChoice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the Blender folders to another user";
  sandbox.makeVersion("5.2");
  ASSERT_TRUE(sandbox.giveToNobody());
  const auto before = snapshot(sandbox.dir.path());
  const auto boxes = play({Answer::press(0), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, kChoiceTitle);
  expectError(boxes[1], otherUsersFolder("nobody", "root", sandbox.root("5.2")));
  EXPECT_EQ(snapshot(sandbox.dir.path()), before);
}

#ifdef __linux__
// Linux: a link planted at the Flatpak's folder refuses that place alone.
// The choice offers the others and says why that one is missing.
TEST_F(Dialogue, ARefusedPlaceIsLeftOutAndTheChoiceSaysWhy) {
  const fs::path home = sandbox.home;
  fs::create_directories(home / ".config/blender/5.2");
  fs::create_directories(sandbox.dir / "moved/config/blender/5.2");
  fs::create_directories(home / ".var/app");
  const fs::path link = home / ".var/app/org.blender.Blender";
  fs::create_directory_symlink(sandbox.dir / "moved", link);
  fs::create_directories(sandbox.dir / "root");
  const auto before = snapshot(sandbox.dir.path());

  DialogueInputs s = inputs();
  s.layout = Layout::system;
  s.surroundings = [this] { return Surroundings{std::nullopt, std::nullopt, {}, sandbox.dir / "root"}; };
  BoxDriver driver({Answer::press(1)});
  dialogue(s);
  ASSERT_EQ(driver.seen().size(), 1u);
  const SeenBox& choice = driver.seen()[0];
  EXPECT_EQ(choice.title, kChoiceTitle);
  EXPECT_EQ(choice.items, (std::vector<std::string>{kShown.targetLabel("5.2", kUser)}));
  EXPECT_EQ(choice.text,
            std::string(kChoiceText) + "\n" +
                kShown.placeLeftOut((link / "config/blender/5.2").string(), kShown.linkRefused(link.string())));
  EXPECT_EQ(snapshot(sandbox.dir.path()), before);
}
#endif

TEST_F(Dialogue, UnidentifiedAddonIsRefusedAfterTheChoice) {
  sandbox.makeVersion("5.2");
  testing::writeFileWithParents(sandbox.addon("5.2") / "__init__.py", "print('someone else')\n");
  const auto before = snapshot(sandbox.dir.path());
  const auto boxes = play({Answer::press(0), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, kChoiceTitle);
  expectError(boxes[1], kShown.unidentified());
  EXPECT_EQ(snapshot(sandbox.dir.path()), before);
}

TEST_F(Dialogue, CancelWritesNothingAndEndsWithoutAnotherBox) {
  sandbox.makeOldAddon("5.2");
  // Without a payload, a box after the confirmation would be an error box.
  payload.reset();
  const auto before = snapshot(sandbox.dir.path());

  struct Row {
    const char* how;
    std::vector<Answer> answers;
    size_t boxes;
  };
  const Row rows[] = {
      {"Cancel in the version choice", {Answer::press(1)}, 1},
      {"Escape in the version choice", {Answer::escape()}, 1},
      {"version choice closed", {Answer::close()}, 1},
      {"Cancel in the confirmation", {Answer::press(0), Answer::press(1)}, 2},
      {"Escape in the confirmation", {Answer::press(0), Answer::escape()}, 2},
      {"confirmation closed", {Answer::press(0), Answer::close()}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    const auto boxes = play(row.answers);
    ASSERT_EQ(boxes.size(), row.boxes);
    EXPECT_EQ(boxes.back().title, row.boxes == 1 ? kChoiceTitle : kConfirmTitle);
    EXPECT_EQ(snapshot(sandbox.dir.path()), before);
  }
  EXPECT_EQ(payloadLookups, 0) << "the payload is looked for only after the confirmation";
}

TEST_F(Dialogue, RunningBlenderNotice) {
  sandbox.makeVersion("5.2");
  struct Row {
    const char* what;
    std::vector<RunningApplication> running;
    bool blender;
  };
  const Row rows[] = {
      {"nothing running", {}, false},
      {"identifier holds blender", {{"/usr/bin/bash", "bash"}, {"/opt/BLENDER-5.2/run", "run"}}, true},
      {"identifier lacks it, name is Blender", {{"/usr/bin/python3", "Blender"}}, true},
      {"no identifier, name in capitals", {{std::nullopt, "BLENDER"}}, true},
      {"name only begins with Blender", {{"/usr/bin/python3", "Blender Launcher"}}, false},
      {"neither", {{"/usr/bin/gimp", "gimp"}, {std::nullopt, std::nullopt}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    running = row.running;
    const auto boxes = play({Answer::press(0), Answer::press(1)});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, kConfirmTitle);
    EXPECT_EQ(boxes[1].text, confirmation("5.2", kShown.firstInstall(),
                                          row.blender ? kShown.blenderRunning() : kShown.blenderMaybeRunning()));
    EXPECT_EQ(boxes[1].buttons, kConfirmButtons);
    EXPECT_EQ(boxes[1].defaultButton, kShown.confirmButton());
  }
}

TEST_F(Dialogue, FirstInstallation) {
  // Known only from the Blender application: nothing of the user folder exists.
  testing::writeFileWithParents(sandbox.plist(), testing::infoPlist("5.2.1"));
  fs::create_directories(sandbox.home);

  // Enter takes the default in both boxes, as a keyboard user would.
  const auto boxes = play({Answer::enter(), Answer::enter(), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].items, std::vector<std::string>{kShown.targetLabel("5.2", kApp)});
  EXPECT_EQ(boxes[1].text, confirmation("5.2", kShown.firstInstall(), kShown.blenderMaybeRunning()));

  EXPECT_EQ(boxes[2].title, kShown.doneTitle());
  EXPECT_EQ(boxes[2].text, doneTextOf(sandbox.addon("5.2")));
  EXPECT_EQ(boxes[2].buttons, kOk);

  EXPECT_TRUE(fs::is_regular_file(sandbox.addon("5.2") / "__init__.py"));
  EXPECT_FALSE(fs::exists(sandbox.backups("5.2")));
  EXPECT_EQ(payloadLookups, 1);
}

TEST_F(Dialogue, ReplacementKeepsABackupAndSaysWhere) {
  sandbox.makeOldAddon("5.2");
  const auto old = snapshot(sandbox.addon("5.2"));
  running = {{"/opt/blender/blender", "blender"}};

  const auto boxes = play({Answer::press(0), Answer::press(0), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, confirmation("5.2", kShown.backupPlan(), kShown.blenderRunning()));

  const std::vector<fs::path> backups = sandbox.backupEntries("5.2");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(snapshot(backups[0]), old);
  EXPECT_FALSE(fs::exists(sandbox.addon("5.2") / "old.txt"));

  EXPECT_EQ(boxes[2].title, kShown.doneTitle());
  EXPECT_EQ(boxes[2].text, doneTextOf(sandbox.addon("5.2"), backups[0]));
}

TEST_F(Dialogue, MissingPayloadIsToldOnlyAfterTheConfirmation) {
  sandbox.makeVersion("5.2");
  payload.reset();
  const auto before = snapshot(sandbox.dir.path());
  const auto boxes = play({Answer::press(0), Answer::press(0), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].title, kChoiceTitle);
  EXPECT_EQ(boxes[1].title, kConfirmTitle);
  expectError(boxes[2], kShown.noPayload());
  EXPECT_EQ(snapshot(sandbox.dir.path()), before);
}

TEST_F(Dialogue, RefusedPayloadIsShownAndNothingIsWritten) {
  sandbox.makeVersion("5.2");
  const auto before = snapshot(sandbox.home);
  struct Row {
    const char* what;
    std::string bytes;
  };
  const Row rows[] = {
      {"not a ZIP", "this is not an archive"},
      {"the real archive with one byte changed", [] {
         std::string bytes = testing::readWholeFile(VOSTREL_BUILD_PAYLOAD);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
         return bytes;
       }()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    payload = sandbox.dir / "bad.zip";
    testing::writeFileWithParents(*payload, row.bytes);

    // The box shows the engine's own refusal, unchanged.
    std::string expected;
    try {
      sandbox.engine.install(sandbox.engine.discover().at(0), *payload, true);
      FAIL() << "the engine took a broken payload";
    } catch (const std::exception& error) {
      expected = error.what();
    }
    const auto boxes = play({Answer::press(0), Answer::press(0), Answer::press(0)});
    ASSERT_EQ(boxes.size(), 3u);
    expectError(boxes[2], expected);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(snapshot(sandbox.home), before);
  }
}

TEST_F(Dialogue, PlatformErrorDuringInstallationIsShown) {
  sandbox.makeVersion("5.2");
  const fs::path addons = sandbox.addons("5.2");
  fm::setFaults({{fm::Operation::createDirectory, addons, EACCES}});
  const auto boxes = play({Answer::press(0), Answer::press(0), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].title, kShown.errorTitle());
  EXPECT_NE(boxes[2].text.find(addons.string()), std::string::npos) << boxes[2].text;
  EXPECT_NE(boxes[2].text.find(std::strerror(EACCES)), std::string::npos) << boxes[2].text;
  EXPECT_FALSE(fs::exists(sandbox.addon("5.2")));
}

TEST_F(Dialogue, FailedPlacementPutsTheOldAddonBack) {
  sandbox.makeOldAddon("5.2");
  const auto old = snapshot(sandbox.addon("5.2"));
  // The old copy is moved aside, then making the add-ons folder fails.
  const fs::path addons = sandbox.addons("5.2");
  fm::setFaults({{fm::Operation::createDirectory, addons, EIO}});

  const auto boxes = play({Answer::press(0), Answer::press(0), Answer::press(0)});
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].title, kShown.errorTitle());
  EXPECT_NE(boxes[2].text.find(addons.string()), std::string::npos) << boxes[2].text;
  EXPECT_EQ(snapshot(sandbox.addon("5.2")), old) << "the old add-on is back in place";
}

// A Blender.app whose Info.plist claims 4 GiB (sparse, so the disk does not
// fill) while the address space has far less room: reading it fails inside
// the C++ library with std::bad_alloc, whose text is no sentence for a user.
TEST_F(Dialogue, AnUnexpectedErrorGetsASentenceOfOurs) {
#ifdef VOSTREL_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  sandbox.makeVersion("5.2");
  const fs::path plist = sandbox.plist();
  testing::writeFileWithParents(plist, "");
  ASSERT_EQ(::truncate(plist.c_str(), off_t{4} << 30), 0) << "no sparse files here";
  const auto before = snapshot(sandbox.home);

  // Room for the boxes, none for the file: the limit is what this process
  // already maps plus 256 MiB, and is lifted again before any check.
  std::ifstream statm("/proc/self/statm");
  if (!statm) GTEST_SKIP() << "no /proc here: what this process maps is not known";
  std::size_t pages = 0;
  ASSERT_TRUE(statm >> pages);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  const auto boxes = play({Answer::press(0)});
  ::setrlimit(RLIMIT_AS, &saved);

  ASSERT_EQ(boxes.size(), 1u);
  expectError(boxes[0], kShown.unexpectedError());
  EXPECT_EQ(snapshot(sandbox.home), before);
}

TEST(SystemSetting, TakesTheProcessHomeEnvironmentAndFixedApplication) {
  const DialogueInputs inputs = processInputs();
  EXPECT_EQ(inputs.home(), fm::homeDirectory());
  EXPECT_EQ(inputs.app, fs::path("/Applications/Blender.app"));

  const testing::ScopedEnvironment variable("VOSTREL_DIALOGUE_TEST", "");
  EXPECT_EQ(inputs.environment("VOSTREL_DIALOGUE_TEST"), std::optional<std::string>(""));
  variable.set(" ");
  EXPECT_EQ(inputs.environment("VOSTREL_DIALOGUE_TEST"), std::optional<std::string>(" "));
  variable.set(nullptr);
  EXPECT_EQ(inputs.environment("VOSTREL_DIALOGUE_TEST"), std::nullopt);
}

}  // namespace
}  // namespace vostrel
