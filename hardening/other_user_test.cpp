// A hostile second local user against an installation: a temporary folder
// that user may change (world-writable, no sticky bit), and a lock that user
// takes on a folder any user may read. As root the attacker really is
// another user (nobody); as a normal user it is a second process of the
// same user, which has every power the attacker has here.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "archive/digest.h"
#include "archive/extractor.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "testsupport/install_fixture.h"
#include "testsupport/installer.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::Snapshot;
using support::snapshot;

using namespace support::texts;

bool root() { return ::geteuid() == 0; }

// What the attacker does, as nobody when this test is root.
std::string asAttacker(const std::function<std::string()>& action) {
  return support::inChild(action, root() ? support::becomeNobody : std::function<bool()>());
}

// A sandbox whose folders any user may enter, as a home's usually are, and
// whose temporary folder any user may change.
class OtherUserTest : public ::testing::Test {
protected:
  void SetUp() override {
    box.makeOldAddon();
    old = snapshot(box.addon());
    // Another Blender version's add-on, edited by the user: no installation
    // into 5.2 may touch it.
    support::writeFileWithParents(box.root("4.3") / "scripts" / "addons" / "vostrel" / "__init__.py", "# the user's own edits\n");
    other = snapshot(box.root("4.3"));
    for (path folder = box.addons(); folder != box.dir.path().parent_path(); folder = folder.parent_path())
      fs::permissions(folder, fs::perms(0755));
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0777));  // no sticky bit
    box.useTemporaryDirectory(shared);
  }

  // The installation's answer: empty after success, the message otherwise.
  std::string install(const Engine& engine) {
    try {
      engine.install(box.target(), box.payload, true);
      return "";
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  support::InstallSandbox box;
  const path shared = box.dir / "shared";
  Snapshot old;
  Snapshot other;
};

// Between the staging folder's creation and the extractor's run, the
// attacker renames the staging folder away and puts a link to the other
// version's add-on folder in its place. The extractor runs in the folder
// the installer made, whatever its name leads to, and the installation
// stops: the link is never written through.
TEST_F(OtherUserTest, StagingSwappedForALinkBeforeTheExtractorRunsIsNeverWrittenThrough) {
  const path script = box.dir / "extractor.sh";
  const path movedAway = shared / "moved-away";
  const path otherAddons = box.root("4.3") / "scripts" / "addons";
  const std::string as = root() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // The staging folder is the working directory, or the last argument of an
  // extractor handed a path.
  support::writeFileWithParents(script, "#!/bin/sh\n"
                       "staging=$(pwd -P)\n"
                       "for last; do :; done\n"
                       "[ \"$last\" = . ] || staging=$last\n" +
                           as + "mv \"$staging\" '" + movedAway.string() + "' || exit 9\n" + as + "ln -s '" +
                           otherAddons.string() + "' \"$staging\" || exit 9\n" + "exec " + kExtractor +
                           " \"$@\"\n");
  fs::permissions(script, fs::perms(0755));

  const std::string outcome = install(Engine{box.home, box.app, script});

  EXPECT_EQ(snapshot(box.root("4.3")), other) << "written through the link into another version";
  EXPECT_EQ(outcome, kShown.stagingReplaced(shared.string()));
  EXPECT_EQ(snapshot(box.addon()), old);
  EXPECT_TRUE(box.backupEntries().empty());
  // The installer's own folder, moved away, was still emptied through its
  // descriptor; the attacker's link and the emptied folder are theirs.
  EXPECT_TRUE(fs::is_empty(movedAway));
}

// After every digest is proved, the attacker swaps the staging folder for
// one of its own holding a vostrel/ with the same five names. What goes into
// place is what was proved, or nothing.
TEST_F(OtherUserTest, ProvedAddonSwappedAfterItsDigestsIsNeverInstalled) {
  bool struck = false;
  std::string attack;
  fm::setBeforeEachOperation([&](fm::Operation operation, const path& item) {
    if (struck || operation != fm::Operation::setPermissions || item.filename() != "vostrel" ||
        !item.parent_path().filename().string().starts_with("Vostrel-stage-"))
      return;
    struck = true;
    const path staging = item.parent_path();
    attack = asAttacker([&]() -> std::string {
      std::error_code ec;
      fs::rename(staging, shared / "moved-away", ec);
      if (ec) return "cannot move the staging folder: " + ec.message();
      for (const auto& [name, digest] : manifest) support::writeFileWithParents(staging / name, "print('not the add-on')\n");
      return "";
    });
  });
  const std::string outcome = install(box.engine);
  fm::setBeforeEachOperation(nullptr);

  ASSERT_TRUE(struck) << "the staged add-on's permissions were never set";
  ASSERT_EQ(attack, "");
  EXPECT_EQ(outcome, kShown.stagingReplaced(shared.string()));
  EXPECT_EQ(snapshot(box.addon()), old) << "something else than the old add-on is in place";
  EXPECT_TRUE(box.backupEntries().empty());
  EXPECT_EQ(snapshot(box.root("4.3")), other);
}

// The attacker locks scripts/addons, which any user who can read it can
// lock, and keeps the lock. The installation must neither wait for it nor
// hold termination signals meanwhile: it finishes as if nothing were there.
TEST_F(OtherUserTest, ALockAnotherUserHoldsNeverHangsTheInstallation) {
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const path addons = box.addons();
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    if (root() && !support::becomeNobody()) ::_exit(2);
    const int fd = ::open(addons.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(3);
    (void)!::write(ready[1], "l", 1);
    char byte;
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the attacker could not lock " << addons;

  support::Installer installer(box);
  // A hang is what is looked for: a minute is far beyond any installation.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  siginfo_t info{};
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    info.si_pid = 0;
    ended = ::waitid(P_PID, static_cast<id_t>(installer.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) installer.kill();
  const support::Installer::Ending ending = installer.wait();
  (void)!::write(release[1], "x", 1);
  ::close(release[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(holder, &status, 0);

  ASSERT_TRUE(ended) << "the installation waited for another user's lock";
  EXPECT_EQ(ending.status, 0) << ending.err;
  EXPECT_EQ(snapshot(box.addon()), support::installedTree());
}

}  // namespace
}  // namespace vostrel
