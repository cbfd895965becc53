// The installer attacked and out of luck: a link swapped in between the
// check and the write, a backup that crosses a mount and a source that will
// not go away, a huge __init__.py under a memory limit, a umask of 0777, and
// the paths its messages name. Each case runs the real installation against
// real files; the disk is inspected afterwards: nothing written outside,
// the previous add-on never lost, no staging left.
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>  // renameat2
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/digest.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "base/move.h"
#include "engine/engine.h"
#include "engine/leftovers.h"
#include "testsupport/install_fixture.h"
#include "testsupport/process.h"
#include "testsupport/sanitizers.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::writeFileWithParents;
using support::Snapshot;
using support::snapshot;

using namespace support::texts;
using Outcome = support::InstallSandbox::Outcome;

// Every problem found, one per line; empty when there is none. Checks that
// run in a child process report through it.
class Problems {
public:
  void expect(bool condition, const std::string& problem) {
    if (!condition) text_ += problem + "\n";
  }
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

// Runs `action` in a forked child and hands back the text it produced: as
// nobody when `unprivileged` and this process is root (root passes every
// permission check these cases rest on), as the user running the test
// otherwise. The sandbox is given to nobody first, so that it can work there.
std::string inChild(const support::InstallSandbox& box, bool unprivileged, const std::function<std::string()>& action) {
  if (!unprivileged) return support::inChild(action);
  if (!box.giveToNobody()) return "cannot give the sandbox to nobody";
  return support::unprivileged(action);
}

class AttackTest : public ::testing::Test {
protected:
  void TearDown() override {
    fm::bind();
    EXPECT_TRUE(box.stagingLeft().empty()) << "a staging directory was left behind";
  }

  // A fresh home holding the previous add-on.
  Snapshot freshOldAddon() {
    box.clear();
    box.makeOldAddon();
    return snapshot(box.addon());
  }

  support::InstallSandbox box;
};

// ---------------------------------------------------------------------------
// A link swapped in between the check and the write

// A rival that can write to the version folder exchanges <root>/scripts for a
// link to a folder of its own (one atomic rename), at every moment of the
// installation in turn: before the first file-system operation, before the
// second, and so on until an installation runs out of moments. Whenever it
// strikes, no write may land in its folder, and a success must have been
// written into the real one.
class LinkSwapTest : public AttackTest, public ::testing::WithParamInterface<bool> {};

bool writes(fm::Operation operation) {
  switch (operation) {
    case fm::Operation::createDirectory:
    case fm::Operation::move:
    case fm::Operation::remove:
    case fm::Operation::removeOwn:
    case fm::Operation::setPermissions:
    case fm::Operation::createSymbolicLink:
    case fm::Operation::writeFile:
      return true;
    default:
      return false;
  }
}

TEST_P(LinkSwapTest, NoWriteEverLandsBehindALinkSwappedInAtAnyMoment) {
  fm::setComponentWalk(GetParam());
  const path outside = box.dir / "outside";
  fs::create_directories(outside / "addons");
  const path scripts = box.root() / "scripts";
  const path swapped = box.root() / "scripts.swapped";
  const Snapshot outsideBefore = snapshot(outside);
  bool hitAfterBackup = false;

  for (int moment = 1;; ++moment) {
    SCOPED_TRACE("swap before operation " + std::to_string(moment));
    const Snapshot old = freshOldAddon();
    fs::create_directory_symlink(outside, swapped);
    int count = 0;
    std::optional<fm::Operation> struck;
    path struckAt;
    fm::setBeforeEachOperation([&](fm::Operation operation, const path& item) {
      if (++count != moment) return;
      struck = operation;
      struckAt = item;
      if (::renameat2(AT_FDCWD, scripts.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE) != 0)
        throw std::runtime_error("cannot exchange scripts");
    });
    const Outcome outcome = box.install();
    fm::setBeforeEachOperation(nullptr);

    EXPECT_EQ(snapshot(outside), outsideBefore) << "written behind the link";
    // Where the real scripts folder is now.
    const path real = struck ? swapped : scripts;
    const path place = real / "addons" / "vostrel";
    if (outcome.returned()) {
      EXPECT_EQ(snapshot(place), support::installedTree()) << "success reported, add-on not in place";
    } else if (struck && writes(*struck) && struckAt.string().starts_with(box.root().string())) {
      // Met by a write: the guard's refusal, or, when the old add-on cannot
      // be put back through the link either, the message naming its backup.
      EXPECT_TRUE(saidBy(outcome.message, kShown.linkRefused) || saidBy(outcome.message, kShown.recoveryFailed))
          << outcome.message;
    } else {
      // Met by a check, which refuses in its own words.
      EXPECT_FALSE(outcome.message.empty());
    }
    EXPECT_TRUE(box.locate(old, place).kept()) << "the previous add-on is lost";
    // The narrowest moment: the old add-on has just gone into its backup
    // entry and scripts/addons is about to be made.
    if (struck == fm::Operation::createDirectory && struckAt == box.addons()) {
      hitAfterBackup = true;
      EXPECT_FALSE(outcome.returned());
    }
    if (!struck) break;  // this installation had fewer moments: all were tried
  }
  EXPECT_TRUE(hitAfterBackup) << "the moment right after the backup was never reached";
}

INSTANTIATE_TEST_SUITE_P(OpeningDirectories, LinkSwapTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "ComponentWalk" : "OneCall";
                         });

// ---------------------------------------------------------------------------
// The old add-on's backup crosses a mount, and the old add-on resists removal

// In a child process: a mount namespace of its own (a user namespace too when
// not root, `uid` and `gid` being the caller's) in which vostrel_backups is a
// tmpfs, so that every mount goes with the child whichever way it ends. Why
// not, when that cannot be had.
std::optional<std::string> backupsOnAMountOfTheirOwn(const support::InstallSandbox& box, uid_t uid, gid_t gid) {
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no user namespace: ") + std::strerror(errno);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return std::string("no mount namespace: ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("vostrel-test", box.backups().c_str(), "tmpfs", 0, "mode=0700") != 0)
    return std::string("cannot mount: ") + std::strerror(errno);
  return std::nullopt;
}

// Runs `action` in a forked child whose vostrel_backups is a mount of its own
// (above) and hands back its text; "skip: " and why when there can be none.
std::string withBackupsOnAMount(const support::InstallSandbox& box, const std::function<std::string()>& action) {
  fs::create_directory(box.backups());
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  return inChild(box, false, [&]() -> std::string {
    if (const std::optional<std::string> why = backupsOnAMountOfTheirOwn(box, uid, gid)) return "skip: " + *why;
    return action();
  });
}

// vostrel_backups is a file system of its own (tmpfs), and a folder of the
// old add-on is a read-only bind mount, so moving the old add-on aside is a
// copy whose source cannot be removed whole: the old add-on is put back
// whole in its place, and its copy goes. Runs in a mount namespace of its
// own (a user namespace too when not root), so every mount goes with the
// child whichever way it ends.
TEST_F(AttackTest, BackupAcrossAMountWhoseSourceResistsRemovalNeverEmptiesTheAddon) {
  const Snapshot old = freshOldAddon();
  const std::string report = withBackupsOnAMount(box, [&]() -> std::string {
    const path presets = box.addon() / "presets";
    if (::mount(presets.c_str(), presets.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, presets.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return std::string("skip: cannot mount: ") + std::strerror(errno);

    const Outcome outcome = box.install();
    Problems problems;
    const std::vector<path> entries = box.backupEntries();
    if (outcome.returned()) {
      problems.expect(entries.size() == 1, "not one backup entry");
      if (entries.size() == 1)
        problems.expect(snapshot(entries.front()) == old, "the backup is not the whole old add-on");
      problems.expect(snapshot(box.addon()) == support::installedTree(),
                      "the new add-on is not in place");
    } else {
      // What could not be removed stays where it was with the rest of the
      // old add-on, made whole again; its copy goes.
      problems.expect(snapshot(box.addon()) == old, "the old add-on is not whole in its place");
      problems.expect(entries.empty(), "a backup entry was left");
      problems.expect(outcome.message.ends_with(kShown.oldAddonKept("", box.addon().string())),
                      "the message does not say the old add-on is in place: " + outcome.message);
    }
    for (const auto& entry : fs::directory_iterator(box.addons()))
      problems.expect(entry.path() == box.addon() || entry.path().filename() == "sibling",
                      "left beside the add-on: " + entry.path().string());
    problems.expect(box.stagingLeft().empty(), "staging left");
    return problems.text();
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// The rollback across the same mount: the new add-on cannot be placed, and
// moving the old one back copies it into its place whole but cannot remove
// what is left of the backup entry afterwards. The old add-on is back, so the
// installation's own failure is what the user is told, not a failed recovery
// naming a backup entry that is gone.
TEST_F(AttackTest, RollbackAcrossAMountWhoseBackupResistsRemovalTellsTheFailure) {
  const Snapshot old = freshOldAddon();
  const std::string report = withBackupsOnAMount(box, [&]() -> std::string {
    fm::setFaults({{fm::Operation::createDirectory, box.addons(), ENOSPC}});
    // The backup entry's name is made during the installation: its removal
    // is made to fail once the name is first seen.
    fm::setBeforeEachOperation([&](fm::Operation operation, const path& item) {
      if (operation == fm::Operation::move && item.parent_path() == box.backups())
        fm::setFaults({{fm::Operation::createDirectory, box.addons(), ENOSPC}, {fm::Operation::remove, item, EBUSY}});
    });
    const Outcome outcome = box.install();
    fm::setBeforeEachOperation({});
    fm::setFaults({});

    Problems problems;
    problems.expect(!outcome.returned(), "the installation reported success");
    problems.expect(snapshot(box.addon()) == old, "the old add-on is not whole in its place");
    problems.expect(!saidBy(outcome.message, kShown.recoveryFailed), "a failed recovery was told: " + outcome.message);
    problems.expect(outcome.message.find(std::strerror(ENOSPC)) != std::string::npos,
                    "the placement's own failure was not told: " + outcome.message);
    return problems.text();
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// The same at the layer, as a normal user without mounts: a tree with a
// read-only folder moves from the temporary directory to /dev/shm, another
// file system. Its source is never left half-removed in its place.
TEST_F(AttackTest, MoveAcrossFileSystemsNeverLeavesAHalfRemovedSource) {
  const std::optional<support::TempDir> shm = support::folderOnAnotherFileSystem(box.dir.path());
  if (!shm) GTEST_SKIP() << "no /dev/shm on another file system than " << box.dir.path();
  const path other = shm->path();
  const path tree = box.dir / "tree";
  writeFileWithParents(tree / "a.txt", "alpha");
  writeFileWithParents(tree / "locked/inner.txt", "inner");
  writeFileWithParents(tree / "z.txt", "zulu");
  ::chmod((tree / "locked").c_str(), 0555);
  const Snapshot whole = snapshot(tree);
  if (::geteuid() == 0 && ::chown(other.c_str(), support::kNobody, support::kNobody) != 0) GTEST_SKIP() << "cannot chown";

  const std::string report = inChild(box, true, [&]() -> std::string {
    const path to = other / "tree";
    std::string message;
    try {
      fm::move(tree, to, addonMoves());
    } catch (const SystemError& error) {
      message = error.what();
    }
    Problems problems;
    problems.expect(!fs::exists(fs::symlink_status(tree)), "the source is still (partly) in its place");
    problems.expect(snapshot(to) == whole, "the destination is not the whole tree");
    problems.expect(saidBy(message, kShown.cannotMoveTo(tree.string(), to.string(), kAnything)),
                    "the message does not name both ends: " + message);
    problems.expect(message.find(".partial-") == std::string::npos, "the message names a hidden name: " + message);
    return problems.text();
  });
  // The source's remains stay under its hidden name; TempDir clears them.
  EXPECT_EQ(report, "");
}

// ---------------------------------------------------------------------------
// A huge __init__.py

// 4 GiB, sparse, in an existing vostrel folder; the installation runs in a
// child whose address space is 2 GiB. It is refused as unidentified without
// being read.
TEST_F(AttackTest, HugeInitPyIsUnidentifiedWithoutBeingRead) {
#ifdef VOSTREL_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  freshOldAddon();
  const path init = box.addon() / "__init__.py";
  ASSERT_EQ(::truncate(init.c_str(), off_t{4} << 30), 0) << "no sparse files here";
  const std::string report = inChild(box, false, [&]() -> std::string {
    const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
    const Outcome outcome = box.install();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    Problems problems;
    problems.expect(!outcome.returned() && outcome.message == kShown.unidentified(), "answered: " + outcome.message);
    problems.expect(usage.ru_maxrss < 512 * 1024, "peak memory " + std::to_string(usage.ru_maxrss) + " KiB");
    return problems.text();
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(fs::file_size(init), std::uintmax_t{4} << 30);
  EXPECT_TRUE(box.backupEntries().empty());
}

// ---------------------------------------------------------------------------
// A umask of 0777

// The extractor makes the add-on folder with mode 000 and cannot put files
// in it; the installation fails, and its staging directory must still go. As
// nobody: root could remove the folder whatever its mode.
TEST_F(AttackTest, UmaskOf0777LeavesNoStaging) {
  freshOldAddon();
  const Snapshot home = snapshot(box.home);
  const std::string report = inChild(box, true, [&]() -> std::string {
    ::umask(0777);
    const Outcome outcome = box.install();
    ::umask(077);
    Problems problems;
    problems.expect(!outcome.returned(), "installed under a umask of 0777");
    problems.expect(box.stagingLeft().empty(), "a staging directory was left: " + outcome.message);
    return problems.text();
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(snapshot(box.home), home);
}

// ---------------------------------------------------------------------------
// The paths messages name

// Each failure is real where a normal user can make it real (a folder it may
// not write to), a planted fault where only a fault can; each message names
// what the user can find: both ends of a failed move, the add-on's place,
// never a hidden .partial- name or the staging directory, gone by then.
TEST_F(AttackTest, MessagesNameThePathsTheUserKnows) {
  const path addon = box.addon();
  const std::string reasonAccess = std::strerror(EACCES);
  struct Case {
    const char* name;
    bool unprivileged;                    // runs as nobody when root
    std::function<void()> prepare;        // after the old add-on is made
    std::function<bool(const std::string&)> right;
  };
  const Case cases[] = {
      {"the backup folder may not be written",
       true,
       [&] {
         fs::create_directory(box.backups());
         fs::permissions(box.backups(), fs::perms(0555));
       },
       [&](const std::string& message) {
         return saidBy(message, kShown.cannotMoveTo(addon.string(), (box.backups() / "vostrel-").string() + kAnything,
                                                     reasonAccess));
       }},
      {"moving the new add-on into place fails",
       false,
       [&] {
         // Only the move out of staging: the old add-on still goes into its
         // backup and comes back.
         fm::setBeforeEachOperation([&](fm::Operation operation, const path& item) {
           if (operation == fm::Operation::move && item.parent_path().filename().string().starts_with("Vostrel-stage-"))
             fm::setFaults({{operation, item, ENOSPC}});
         });
       },
       [&](const std::string& message) {
         return message == kShown.cannotPlaceAddon(addon.string(), std::strerror(ENOSPC));
       }},
      {"a staged file's permissions cannot be set",
       false,
       [&] {
         // The staging directory's name is only known once it exists.
         fm::setBeforeEachOperation([](fm::Operation operation, const path& item) {
           if (operation == fm::Operation::setPermissions && item.filename() == "__init__.py")
             fm::setFaults({{operation, item, EPERM}});
         });
       },
       [&](const std::string& message) {
         return message == kShown.cannotSetPermissions("vostrel/__init__.py", std::strerror(EPERM));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot old = freshOldAddon();
    const std::string staging = box.temporary().string();
    const std::string report = inChild(box, c.unprivileged, [&]() -> std::string {
      c.prepare();
      const Outcome outcome = box.install();
      Problems problems;
      problems.expect(!outcome.returned(), "installed");
      problems.expect(c.right(outcome.message), "wrong message: " + outcome.message);
      problems.expect(outcome.message.find(".partial-") == std::string::npos, "names a hidden name");
      problems.expect(outcome.message.find(staging) == std::string::npos, "names the staging directory");
      problems.expect(box.locate(old, addon).kept(), "the previous add-on is lost");
      return problems.text();
    });
    EXPECT_EQ(report, "");
    if (fs::exists(box.backups())) fs::permissions(box.backups(), fs::perms(0755));
  }
}

// Staging on another file system, and scripts/addons that may not be written:
// the copy of the new add-on cannot even begin beside its place. The message
// names that place, not the hidden name the copy would have had.
TEST_F(AttackTest, FailedCopyIntoPlaceNamesThePlace) {
  const std::optional<support::TempDir> other = support::folderOnAnotherFileSystem(box.dir.path());
  if (!other) GTEST_SKIP() << "no /dev/shm on another file system than " << box.dir.path();
  const path shm = other->path();
  box.makeApplication("5.2");
  box.makeVersion();
  fs::create_directories(box.addons());
  fs::permissions(box.addons(), fs::perms(0555));
  if (::geteuid() == 0 && ::chown(shm.c_str(), support::kNobody, support::kNobody) != 0) GTEST_SKIP() << "cannot chown";
  box.useTemporaryDirectory(shm);
  const std::string report = inChild(box, true, [&]() -> std::string {
    const Outcome outcome = box.install();
    Problems problems;
    problems.expect(outcome.message == kShown.cannotPlaceAddon(box.addon().string(), std::strerror(EACCES)),
                    "wrong message: " + outcome.message);
    problems.expect(box.stagingLeft().empty(), "staging left");
    return problems.text();
  });
  fs::permissions(box.addons(), fs::perms(0755));
  EXPECT_EQ(report, "");
  EXPECT_TRUE(fs::is_empty(box.addons())) << "something was left beside the add-on's place";
  box.useTemporaryDirectory(box.dir / "tmp");
}

}  // namespace
}  // namespace vostrel
