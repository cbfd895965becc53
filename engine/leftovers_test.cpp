// What installations leave and how it is cleared: the names a clean-up
// knows leftovers by, what the moved-away mark may clear (only remains that
// the backup entry it names holds byte for byte), the order an old add-on is
// emptied in where it stands, and the clean-ups of what killed installers
// left, against real installations and processes killed for real. What a
// hostile user, mounts, an overlay home or two installers at once do to all
// this: hardening/.
#include "engine/leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/descriptor.h"
#include "base/dirlock.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/ids.h"
#include "engine/backup_name.h"
#include "engine/staging.h"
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
using support::Installer;
using support::Snapshot;
using support::namesIn;
using support::snapshot;
using support::writeFileWithParents;

TEST(HiddenNames, PartialNamesAreRecognisedExactlyAsTheyAreMade) {
  for (const std::string name : {"vostrel", "vostrel-2025-03-04T05-06-07Z-0A1B2C3D-0000-4000-8000-00000000000F"})
    EXPECT_EQ(partialOf(partialName(name)), name);

  const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000000F";
  const struct {
    std::string entry;
    std::optional<std::string> of;
  } cases[] = {
      {".vostrel.partial-" + uuid, "vostrel"},
      {".a.b.partial-" + uuid, "a.b"},
      {"vostrel.partial-" + uuid, std::nullopt},                    // not hidden
      {".partial-" + uuid, std::nullopt},                           // no name
      {".vostrel.partial-" + uuid + "x", std::nullopt},             // something after
      {".vostrel.partial-0a1b2c3d-0000-4000-8000-00000000000f", std::nullopt},  // lower case
      {".vostrel.partial-0A1B2C3D00000-4000-8000-00000000000F", std::nullopt},  // a dash missing
      {".vostrel-partial-" + uuid, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(partialOf(c.entry), c.of) << c.entry;
}

// The state an overlay update killed right after writing its mark leaves:
// the old add-on whole in its place with the mark inside, naming the entry
// that holds its whole copy. Returns that entry.
path killedRightAfterTheMark(const support::InstallSandbox& box) {
  box.makeOldAddon();
  const std::string entry = backupEntryName(std::chrono::system_clock::now());
  fs::create_directories(box.backups());
  fs::copy(box.addon(), box.backups() / entry, fs::copy_options::recursive);
  support::writeFileWithParents(box.addon() / movedAwayMark("vostrel"), entry);
  return box.backups() / entry;
}

// What an installation does with such a place.
enum class Expect { cleared, backedUp, refused };

TEST(MovedAwayMark, OnlyRemainsThatTheNamedWholeEntryHoldsGoWithoutANewBackup) {
  const std::string mark = movedAwayMark("vostrel");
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
      EXPECT_EQ(outcome.message, support::texts::kShown.unidentified());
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
  EXPECT_EQ(outcome.message, support::texts::kShown.addonTakenByAnother(box.addon().string()));
  EXPECT_EQ(box.backupEntries(), entries);
  EXPECT_EQ(snapshot(box.addons()), remains);
}

// An old add-on emptied where it stands, stopped right after its first
// steps: its folder can be written and searched but not listed (as nobody,
// since root could list it), and the listing is how the rest is found. The
// mark went in first, naming the entry that holds its whole copy, and its
// __init__.py went next, found by its name, so that Blender no longer takes
// what is left for an add-on; nothing else went, and the mark beside it
// comes only once it is empty.
TEST(Emptying, TheMarkGoesInFirstAndTheInitPyNext) {
  support::BlenderHome home;
  home.makeOldAddon();
  const Snapshot rest = support::without(snapshot(home.addon()), "__init__.py");
  const fs::perms mode = fs::status(home.addon()).permissions();
  fs::permissions(home.addon(), fs::perms(0300));
  ASSERT_TRUE(home.giveToNobody());
  const std::string entry = backupEntryName(std::chrono::system_clock::now());
  const std::string mark = movedAwayMark("vostrel");

  const std::string report = support::unprivileged([&]() -> std::string {
    try {
      const fm::Directory addons = fm::openDirectory(home.addons());
      const fm::Directory addon = fm::openDirectory(home.addon());
      addonMoves().emptyInPlace(addons, "vostrel", addon, entry);
      return "emptied a folder it cannot list";
    } catch (const SystemError& error) {
      return error.path().string();
    }
  });
  fs::permissions(home.addon(), mode);
  EXPECT_EQ(report, home.addon().string());
  EXPECT_EQ(support::readWholeFile(home.addon() / mark), entry);
  EXPECT_FALSE(fs::exists(home.addon() / "__init__.py"));
  EXPECT_EQ(support::without(snapshot(home.addon()), mark), rest);
  EXPECT_FALSE(fs::exists(home.addons() / mark)) << "the mark stands beside a folder that is not empty";
}

// The name of the folder being emptied leads elsewhere the moment before
// its first removal (another installer moved it away and put a folder of its
// own there): nothing of either folder is removed, and the emptying says
// the folder was taken.
TEST(Emptying, StopsWhenItsNameLeadsElsewhere) {
  support::BlenderHome home;
  home.makeOldAddon();
  const fm::Directory addons = fm::openDirectory(home.addons());
  const fm::Directory addon = fm::openDirectory(home.addon());
  fs::rename(home.addon(), home.addons() / "elsewhere");
  writeFileWithParents(home.addon() / "__init__.py", "someone else's\n");
  const Snapshot moved = support::without(snapshot(home.addons() / "elsewhere"), movedAwayMark("vostrel"));
  const Snapshot there = snapshot(home.addon());

  EXPECT_THROW(addonMoves().emptyInPlace(addons, "vostrel", addon, "an-entry"), fm::FolderTaken);
  EXPECT_EQ(support::without(snapshot(home.addons() / "elsewhere"), movedAwayMark("vostrel")), moved);
  EXPECT_EQ(snapshot(home.addon()), there);
}

// A folder that a move or a killed one was emptying where it stands (its
// mark in, its __init__.py gone) is never copied into a backup entry as if it
// were the add-on: the move stops (EAGAIN) before it makes anything, and the
// remains stay as they are for the clean-up.
TEST(AddonMoves, NeverCopyWhatAnEmptyingLeft) {
  support::BlenderHome home;
  home.makeOldAddon();
  const std::optional<support::TempDir> other = support::folderOnAnotherFileSystem(home.dir.path());
  if (!other) GTEST_SKIP() << "/dev/shm is not a separate writable file system here";
  writeFileWithParents(home.addon() / movedAwayMark("vostrel"), "an-entry");
  fs::remove(home.addon() / "__init__.py");
  const Snapshot remains = snapshot(home.addons());
  const path entry = other->path() / backupEntryName(std::chrono::system_clock::now());
  try {
    fm::moveAside(home.addon(), entry, addonMoves());
    ADD_FAILURE() << "the remains were moved";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.code(), EAGAIN);
  }
  EXPECT_TRUE(namesIn(other->path()).empty());
  EXPECT_EQ(snapshot(home.addons()), remains);
}

// A staging directory in `temporary` as SIGKILL leaves it: made and locked by
// a process that is killed while it holds it, with half an add-on inside.
path abandonedStaging(const path& temporary) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    ::close(ends[0]);
    const Staging staging(temporary);
    writeFileWithParents(staging.location() / "vostrel" / "__init__.py", "half an add-on");
    const std::string name = staging.location().string();
    (void)!::write(ends[1], name.data(), name.size());
    ::close(ends[1]);
    for (;;) ::pause();
  }
  ::close(ends[1]);
  std::string name;
  char buffer[512];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) name.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return name;
}

// The partial copies that killed installers left are cleared before the add-on
// is placed; a folder above scripts/addons swapped for a link just before
// must neither lead that clean-up through the link nor throw out of the
// installation.
TEST(Cleanup, ClearingPartialCopiesNeverGoesThroughALink) {
  const support::TempDir dir;
  const path real = dir / "real";
  const path partial = real / "addons" / (".vostrel.partial-" + uuidString());
  writeFileWithParents(partial / "__init__.py", "half a copy");
  const path scripts = dir / "scripts";
  fs::create_directory_symlink(real, scripts);

  EXPECT_NO_THROW(removeAbandonedPartials(scripts / "addons", scripts / "vostrel_backups"));
  EXPECT_TRUE(fs::exists(partial / "__init__.py")) << "a partial copy was removed through a link";
}

// SIGKILL leaves what it leaves; the next installation removes exactly that:
// staging directories no living installer holds and partial copies beside
// the add-on that no installer is placing, nothing of another naming,
// nothing through a link.
TEST(Cleanup, TheNextInstallationClearsWhatAKilledOneLeftAndNothingThatIsInUse) {
  support::InstallSandbox box;
  const Snapshot fresh = support::installedTree();
  box.makeOldAddon();
  const fs::path left = abandonedStaging(box.temporary());
  const std::vector<fs::path> abandoned = box.stagingLeft();
  ASSERT_EQ(abandoned, std::vector<fs::path>{left}) << "the killed process left no staging directory to clear";

  // A living installer's staging, held for as long as `live` lives.
  const Staging live(box.temporary());
  support::writeFileWithParents(live.location() / "vostrel" / "__init__.py", "being extracted");

  // Look-alikes that are not the installer's, or not of that exact naming.
  support::TempDir outside;
  support::writeFileWithParents(outside / "keep.txt", "outside");
  const fs::path temporary = box.temporary();
  const std::vector<fs::path> decoys = {
      temporary / "Vostrel-stage-not-a-uuid",
      temporary / "Vostrel-stage-0a1b2c3d-0000-4000-8000-00000000000f",  // lower case
      temporary / ("Vostrel-stage-" + uuidString() + "-x"),
      box.addons() / ".vostrel.partial-not-a-uuid",
      box.addons() / (".other.partial-" + uuidString()),
      box.addons() / ("vostrel.partial-" + uuidString()),
  };
  for (const fs::path& decoy : decoys) support::writeFileWithParents(decoy / "keep.txt", "decoy");
  const fs::path stagingLink = temporary / ("Vostrel-stage-" + uuidString());
  const fs::path partialLink = box.addons() / (".vostrel.partial-" + uuidString());
  fs::create_directory_symlink(outside.path(), stagingLink);
  fs::create_directory_symlink(outside.path(), partialLink);
  // What a kill between making a staging directory and locking it leaves.
  const fs::path unlocked = temporary / ("Vostrel-stage-" + uuidString() + ".new");
  support::writeFileWithParents(unlocked / "vostrel" / "__init__.py", "half extracted");
  const fs::path stagingFile = temporary / ("Vostrel-stage-" + uuidString());
  support::writeFileWithParents(stagingFile, "a file");

  auto plantPartial = [&] {
    const fs::path partial = box.addons() / (".vostrel.partial-" + uuidString());
    support::writeFileWithParents(partial / "__init__.py", "half a copy");
    return partial;
  };
  fs::path stale;
  {
    // Another installer copying its add-on in right now holds its partial
    // copy locked, so it stays.
    stale = plantPartial();
    const fm::Directory copying = fm::openDirectory(stale);
    ASSERT_EQ(fm::tryLock(copying), fm::LockState::held);
    const Installer::Ending ending = Installer(box).wait();
    ASSERT_EQ(ending.status, 0) << ending.err;
    EXPECT_TRUE(fs::exists(stale)) << "a partial copy was removed while an installer was placing its add-on";
  }
  EXPECT_FALSE(fs::exists(abandoned.front())) << "the killed installer's staging is still there";
  EXPECT_FALSE(fs::exists(unlocked)) << "a staging directory killed before its lock is still there";
  EXPECT_EQ(support::readWholeFile(live.location() / "vostrel" / "__init__.py"), "being extracted")
      << "a living installer's staging was touched";

  const Installer::Ending ending = Installer(box).wait();
  ASSERT_EQ(ending.status, 0) << ending.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(stale))) << "an abandoned partial copy is still there";
  EXPECT_EQ(snapshot(box.addon()), fresh);

  for (const fs::path& decoy : decoys) EXPECT_EQ(support::readWholeFile(decoy / "keep.txt"), "decoy") << decoy;
  EXPECT_TRUE(fs::is_symlink(stagingLink));
  EXPECT_TRUE(fs::is_symlink(partialLink));
  EXPECT_EQ(support::readWholeFile(stagingFile), "a file");
  EXPECT_EQ(support::readWholeFile(outside / "keep.txt"), "outside");
  EXPECT_TRUE(fs::exists(live.location()));
}

}  // namespace
}  // namespace vostrel
