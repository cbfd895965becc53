// A `vostrel` folder that holds the moved-away mark, on a file system that
// renames folders (the remains of an overlay update read the same way
// anywhere): what the mark names is looked at, and only remains that a whole
// backup entry holds byte for byte go without a new backup. Also what the
// loser of a race is told, and the backup folder on a failed replacement.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/descriptor.h"
#include "base/fs_test_hooks.h"
#include "base/move.h"
#include "engine/backup_name.h"
#include "testsupport/install_fixture.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::Snapshot;
using support::namesIn;
using support::snapshot;

// The state an overlay update killed right after writing its mark leaves:
// the old add-on whole in its place with the mark inside, naming the entry
// that holds its whole copy. Returns that entry.
path killedRightAfterTheMark(const support::InstallSandbox& box) {
  box.makeOldAddon();
  const std::string entry = backupEntryName(std::chrono::system_clock::now());
  fs::create_directories(box.backups());
  fs::copy(box.addon(), box.backups() / entry, fs::copy_options::recursive);
  support::writeFileWithParents(box.addon() / fm::movedAwayMark("vostrel"), entry);
  return box.backups() / entry;
}

// What an installation does with such a place.
enum class Expect { cleared, backedUp, refused };

TEST(MovedAwayMark, OnlyRemainsThatTheNamedWholeEntryHoldsGoWithoutANewBackup) {
  const std::string mark = fm::movedAwayMark("vostrel");
  const struct {
    const char* name;
    // Changes the state after the kill; what must be kept is what the place
    // holds afterwards (the user's own edit, say).
    std::function<void(const support::InstallSandbox&, const path& entry)> then;
    Expect expected;
  } cases[] = {
      {"nothing changed since", [](const support::InstallSandbox&, const path&) {}, Expect::cleared},
      {"half emptied since (__init__.py gone)",
       [](const support::InstallSandbox& box, const path&) { fs::remove(box.addon() / "__init__.py"); }, Expect::cleared},
      {"the user edited a file afterwards",
       [](const support::InstallSandbox& box, const path&) {
         support::writeFileWithParents(box.addon() / "presets" / "studio.json", "{\"light\": 7}\n");
       },
       Expect::backedUp},
      {"the user added a file afterwards",
       [](const support::InstallSandbox& box, const path&) {
         support::writeFileWithParents(box.addon() / "mine.txt", "my notes\n");
       },
       Expect::backedUp},
      {"the user deleted vostrel_backups",
       [](const support::InstallSandbox& box, const path&) { fs::remove_all(box.backups()); }, Expect::backedUp},
      {"the named entry was edited",
       [](const support::InstallSandbox&, const path& entry) {
         support::writeFileWithParents(entry / "old.txt", "changed in the backup\n");
       },
       Expect::backedUp},
      {"the mark names another entry that holds the same bytes",
       [&](const support::InstallSandbox& box, const path& entry) {
         const std::string other = backupEntryName(std::chrono::system_clock::now());
         fs::copy(entry, box.backups() / other, fs::copy_options::recursive);
         fs::remove_all(entry);
         support::writeFileWithParents(box.addon() / mark, entry.filename().string());
       },
       Expect::backedUp},
      {"the mark names nothing (killed before its name was written)",
       [&](const support::InstallSandbox& box, const path&) { support::writeFileWithParents(box.addon() / mark, ""); },
       Expect::backedUp},
      {"the mark names a path outside the backups",
       [&](const support::InstallSandbox& box, const path&) {
         support::writeFileWithParents(box.addon() / mark, "../scripts/addons/vostrel");
       },
       Expect::backedUp},
      {"a mark planted in someone's own vostrel folder",
       [&](const support::InstallSandbox& box, const path& entry) {
         fs::remove_all(box.addon());
         support::writeFileWithParents(box.addon() / "notes.txt", "not the add-on\n");
         support::writeFileWithParents(box.addon() / mark, entry.filename().string());
       },
       Expect::refused},
      {"a mark planted beside someone's own vostrel folder",
       [&](const support::InstallSandbox& box, const path& entry) {
         fs::remove_all(box.addon());
         support::writeFileWithParents(box.addon() / "notes.txt", "not the add-on\n");
         support::writeFileWithParents(box.addons() / mark, entry.filename().string());
       },
       Expect::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::InstallSandbox box;
    const path entry = killedRightAfterTheMark(box);
    const Snapshot old = snapshot(entry);
    c.then(box, entry);
    // What the place holds now, as a user would want it back.
    const Snapshot before = support::without(snapshot(box.addon()), mark);
    const Snapshot beforeAddons = snapshot(box.addons());
    const std::size_t entries = box.backupEntries().size();

    const support::InstallSandbox::Outcome outcome = box.install();
    if (c.expected == Expect::refused) {
      EXPECT_EQ(outcome.message, support::texts::kUnidentified);
      EXPECT_EQ(snapshot(box.addons()), beforeAddons);
      EXPECT_EQ(box.backupEntries().size(), entries);
      continue;
    }
    if (!outcome.returned()) {
      ADD_FAILURE() << "failed: " << outcome.message;
      continue;
    }
    EXPECT_EQ(snapshot(box.addon()), support::installedTree());
    if (c.expected == Expect::cleared) {
      EXPECT_FALSE(outcome.backup) << "the remains were kept as a new backup";
      EXPECT_EQ(box.locate(old).inBackups, 1);
    } else {
      EXPECT_TRUE(outcome.backup) << "what the place held was removed without a backup";
      if (outcome.backup) {
        EXPECT_EQ(snapshot(*outcome.backup), before) << "the new backup is not what the place held";
      }
      EXPECT_EQ(box.backupEntries().size(), entries + 1);
    }
    for (const std::string& name : namesIn(box.addons()))
      EXPECT_TRUE(name == "vostrel" || name == "sibling") << "left beside the add-on: " << name;
  }
}

// Another user's shared lock (anyone may open the add-on's folder) on
// remains the clean-up would clear: they stay, and are never copied or
// renamed into the backups as if they were an add-on.
TEST(MovedAwayMark, RemainsThatCannotBeClearedNeverBecomeABackupEntry) {
  support::InstallSandbox box;
  killedRightAfterTheMark(box);
  fs::remove(box.addon() / "__init__.py");
  fs::remove(box.addon() / "old.txt");
  const Snapshot remains = snapshot(box.addons());
  const std::vector<path> entries = box.backupEntries();
  const Descriptor held(::open(box.addon().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(held.valid());
  ASSERT_EQ(::flock(held.get(), LOCK_SH), 0);

  const support::InstallSandbox::Outcome outcome = box.install();
  EXPECT_FALSE(outcome.returned());
  EXPECT_EQ(outcome.message, support::texts::addonTakenByAnother(box.addon()));
  EXPECT_EQ(box.backupEntries(), entries);
  EXPECT_EQ(snapshot(box.addons()), remains);
}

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
  EXPECT_EQ(outcome.message, support::texts::addonTakenByAnother(box.addon()));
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
