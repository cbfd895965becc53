// What an installation that loses a race is told, and the backup folder on
// a failed replacement. (What a moved-away mark may clear:
// engine/leftovers_test.cpp.)
#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "base/fs_test_hooks.h"
#include "engine/backup_name.h"
#include "testsupport/install_fixture.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::texts::kShown;
using support::Snapshot;
using support::snapshot;

// The loser of two installations at once: the add-on it was about to move
// aside was moved into another's backup entry meanwhile. Told in one
// sentence naming the add-on's folder, not in the system's words ("No such
// file or directory"), and nothing of the loser's is left.
TEST(RaceLoser, IsToldThatAnotherInstallationMovedTheAddonAway) {
  support::InstallSandbox box;
  box.makeOldAddon();
  const Snapshot old = snapshot(box.addon());
  bool once = false;
  fm::setBeforeEachOperation([&](fm::Operation operation, const path& item) {
    if (operation != fm::Operation::move || item != box.addon() || once) return;
    once = true;
    fs::create_directories(box.backups());
    fs::rename(box.addon(), box.backups() / backupEntryName(std::chrono::system_clock::now()));
  });
  const support::InstallSandbox::Outcome outcome = box.install();
  fm::setBeforeEachOperation({});
  EXPECT_TRUE(once);
  EXPECT_EQ(outcome.message, kShown.addonTakenByAnother(box.addon().string()));
  EXPECT_EQ(box.locate(old).inBackups, 1);
  EXPECT_EQ(box.backupEntries().size(), 1u);
  EXPECT_TRUE(box.stagingLeft().empty());
}

// A replacement that fails leaves the version folder as it found it: a
// vostrel_backups it made for the old add-on goes again once the old add-on
// is back; one that was there before stays.
TEST(BackupFolder, ExistsOnlyWhileItHoldsAnEntryThisInstallationMade) {
  for (const bool wasThere : {false, true}) {
    SCOPED_TRACE(wasThere ? "vostrel_backups was there before" : "vostrel_backups was made by this installation");
    support::InstallSandbox box;
    box.makeOldAddon();
    if (wasThere) fs::create_directories(box.backups());
    const Snapshot root = snapshot(box.root());
    // The new add-on cannot go into its place (its move from the staging
    // folder fails); the old add-on goes back there from its backup entry.
    fm::setBeforeEachOperation([&](fm::Operation operation, const path& item) {
      if (operation != fm::Operation::move) return;
      if (item.string().starts_with(box.temporary().string()))
        fm::setFaults({{fm::Operation::move, box.addon(), EIO}});
      else
        fm::setFaults({});
    });
    const support::InstallSandbox::Outcome outcome = box.install();
    fm::setBeforeEachOperation({});
    fm::setFaults({});
    EXPECT_FALSE(outcome.returned());
    EXPECT_EQ(snapshot(box.root()), root);
  }
}

}  // namespace
}  // namespace vostrel
