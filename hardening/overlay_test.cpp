// A home on an overlay whose lower layer holds the old add-on, with
// redirect_dir=off (containers, live systems, immutable desktops): a folder
// of the lower layer can be renamed neither into vostrel_backups nor out of
// its place (EXDEV within one file system). An update copies it into its
// backup entry and empties its place; what a killed update left of it is
// known by its mark and cleared by the next installation, while a folder
// without the mark is refused as before. Each case mounts the overlay in a
// child with mounts of its own (a user namespace too when not root).
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs_test_hooks.h"
#include "engine/backup_name.h"
#include "engine/leftovers.h"
#include "testsupport/install_fixture.h"
#include "testsupport/mounts.h"
#include "testsupport/process.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::Snapshot;
using support::namesIn;
using support::snapshot;
using support::texts::kShown;

// Runs `action` in a child whose home is such an overlay of the home as it
// is now; "skip: " and why when there can be none.
std::string onOverlayHome(const support::InstallSandbox& box, const std::function<std::string()>& action) {
  const path upper = box.dir / "upper";
  const path work = box.dir / "work";
  fs::create_directory(upper);
  fs::create_directory(work);
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  return support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
    if (const auto why = support::mountOverlay(box.home, upper, work, box.home, uid != 0)) return "skip: " + *why;
    // The reason for this layout: a folder of the lower layer (the sibling
    // add-on, there in every case) cannot be renamed.
    if (::rename((box.addons() / "sibling").c_str(), (box.addons() / "renamed").c_str()) == 0 || errno != EXDEV)
      return "skip: this overlay renames a folder of its lower layer";
    return action();
  });
}

TEST(OverlayHome, AnUpdateKeepsTheOldAddonWholeInItsBackupAndLeavesNothingBehind) {
  support::InstallSandbox box;
  box.makeOldAddon();
  const Snapshot old = snapshot(box.addon());
  const std::string report = onOverlayHome(box, [&]() -> std::string {
    std::string problems;
    for (int update = 1; update <= 2; ++update) {
      const std::string which = update == 1 ? "the first update: " : "the second update: ";
      const support::InstallSandbox::Outcome outcome = box.install();
      if (!outcome.returned()) return problems + which + "failed: " + outcome.message + "\n";
      if (snapshot(box.addon()) != support::installedTree()) problems += which + "the add-on in place is not whole\n";
      if (!outcome.backup || snapshot(*outcome.backup) != (update == 1 ? old : support::installedTree()))
        problems += which + "the backup is not the whole add-on it replaced\n";
      for (const std::string& name : namesIn(box.addons()))
        if (name != "vostrel" && name != "sibling") problems += which + "left beside the add-on: " + name + "\n";
      for (const std::string& name : namesIn(box.backups()))
        if (name.starts_with(".")) problems += which + "left among the backups: " + name + "\n";
      if (namesIn(box.backups()).size() != static_cast<std::size_t>(update))
        problems += which + "not one backup entry per update\n";
    }
    return problems;
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// What an update killed while emptying the old add-on's place leaves there,
// in the lower layer as it would be after the overlay's next mount; the old
// add-on is whole in its backup entry meanwhile, the one its mark names.
TEST(OverlayHome, WhatAKilledUpdateLeftInThePlaceIsClearedAndNothingElse) {
  const std::string mark = movedAwayMark("vostrel");
  const struct {
    const char* name;
    std::function<void(const support::InstallSandbox&, const std::string& entry)> leave;
    bool cleared;  // otherwise refused as unidentified, as before
  } cases[] = {
      {"the mark inside, the rest whole", [&](const support::InstallSandbox& box, const std::string& entry) { support::writeFileWithParents(box.addon() / mark, entry); },
       true},
      {"the mark inside, __init__.py gone",
       [&](const support::InstallSandbox& box, const std::string& entry) {
         support::writeFileWithParents(box.addon() / mark, entry);
         fs::remove(box.addon() / "__init__.py");
       },
       true},
      {"an empty folder, the mark beside it",
       [&](const support::InstallSandbox& box, const std::string& entry) {
         fs::remove_all(box.addon());
         fs::create_directory(box.addon());
         support::writeFileWithParents(box.addons() / mark, entry);
       },
       true},
      {"the mark beside it alone, the folder gone",
       [&](const support::InstallSandbox& box, const std::string& entry) {
         fs::remove_all(box.addon());
         support::writeFileWithParents(box.addons() / mark, entry);
       },
       true},
      {"__init__.py gone, no mark", [&](const support::InstallSandbox& box, const std::string&) { fs::remove(box.addon() / "__init__.py"); },
       false},
      {"a folder with files, the mark only beside it",
       [&](const support::InstallSandbox& box, const std::string& entry) {
         fs::remove(box.addon() / "__init__.py");
         support::writeFileWithParents(box.addons() / mark, entry);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::InstallSandbox box;
    box.makeOldAddon();
    const Snapshot old = snapshot(box.addon());
    fs::create_directories(box.backups());
    const std::string entry = backupEntryName(std::chrono::system_clock::now());
    fs::copy(box.addon(), box.backups() / entry, fs::copy_options::recursive);
    c.leave(box, entry);
    const Snapshot left = snapshot(box.addons());
    const std::string report = onOverlayHome(box, [&]() -> std::string {
      const support::InstallSandbox::Outcome outcome = box.install();
      std::string problems;
      if (c.cleared) {
        if (!outcome.returned()) return "failed: " + outcome.message + "\n";
        if (outcome.backup) problems += "the remains were kept as a backup\n";
        if (snapshot(box.addon()) != support::installedTree()) problems += "the add-on in place is not whole\n";
        for (const std::string& name : namesIn(box.addons()))
          if (name != "vostrel" && name != "sibling") problems += "left beside the add-on: " + name + "\n";
      } else {
        if (outcome.returned() || outcome.message != kShown.unidentified())
          problems += "not refused as unidentified: " + outcome.message + "\n";
        if (snapshot(box.addons()) != left) problems += "the refused place was changed\n";
      }
      if (box.locate(old).inBackups != 1) problems += "the old add-on is not whole in its one backup entry\n";
      return problems;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
  }
}

// As a normal user, the old add-on holds a folder of its own that its user
// cannot write (read-only presets): it cannot be emptied where it stands.
// The installation fails, the old add-on is whole and loadable in its place,
// no backup entry (nor the backup folder) is left, and the message names what
// could not be removed. Run three times: nothing piles up.
TEST(OverlayHome, AnOldAddonThatCannotBeEmptiedStaysWholeInItsPlace) {
  support::InstallSandbox box;
  box.makeOldAddon();
  support::writeFileWithParents(box.addon() / "presets" / "more" / "night.json", "{\"light\": 0}\n");
  fs::permissions(box.addon() / "presets", fs::perms(0555));
  const Snapshot old = snapshot(box.addon());
  const Snapshot root = snapshot(box.root());
  if (!box.giveToNobody()) GTEST_SKIP() << "cannot give the sandbox to nobody";
  const path upper = box.dir / "upper";
  const path work = box.dir / "work";
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const std::string report = support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
    fs::create_directory(upper);
    fs::create_directory(work);
    // The home's top is the upper layer's folder: the user's, as the home is.
    if (uid == 0 && ::chown(upper.c_str(), support::kNobody, support::kNobody) != 0)
      return "skip: cannot give the upper layer to nobody";
    if (const auto why = support::mountOverlay(box.home, upper, work, box.home, uid != 0)) return "skip: " + *why;
    if (::rename((box.addons() / "sibling").c_str(), (box.addons() / "renamed").c_str()) == 0 || errno != EXDEV)
      return "skip: this overlay renames a folder of its lower layer";
    if (!support::withoutPrivilege(uid)) return "skip: cannot drop privileges after mounting";
    std::string problems;
    for (int run = 1; run <= 3; ++run) {
      const std::string which = "run " + std::to_string(run) + ": ";
      const support::InstallSandbox::Outcome outcome = box.install();
      if (outcome.returned()) return problems + which + "the installation succeeded\n";
      // What could not be removed is in the old add-on's presets, for a
      // reason of the overlay's own.
      const std::string anything = support::texts::kAnything;
      if (!support::texts::saidBy(outcome.message,
                                  kShown.oldAddonKept(kShown.cannotRemove(box.addon().string() + "/presets/" + anything,
                                                                          anything),
                                                      box.addon().string())))
        problems += which + "the message does not say what stayed and where the old add-on is: " + outcome.message + "\n";
      if (snapshot(box.addon()) != old) problems += which + "the old add-on is not whole in its place\n";
      if (snapshot(box.root()) != root) problems += which + "the version folder changed (a backup left?)\n";
    }
    return problems;
  });
  fs::permissions(box.addon() / "presets", fs::perms(0755));
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// Another installation begins emptying the old add-on where it stands (its
// mark in, its __init__.py gone, its whole copy in its own entry) just as
// this one sets out to copy it: this one never keeps a copy of what is
// left, tells the user in its own words, and the rival's entry stays the
// one whole copy.
TEST(OverlayHome, ARivalEmptyingTheOldAddonNeverLeavesAPartialEntry) {
  support::InstallSandbox box;
  box.makeOldAddon();
  const Snapshot old = snapshot(box.addon());
  const std::string report = onOverlayHome(box, [&]() -> std::string {
    const std::string rivalEntry = backupEntryName(std::chrono::system_clock::now());
    bool once = false;
    fm::setBeforeEachOperation([&](fm::Operation operation, const path& item) {
      if (operation != fm::Operation::move || item != box.addon() || once) return;
      once = true;
      fs::create_directories(box.backups());
      fs::copy(box.addon(), box.backups() / rivalEntry, fs::copy_options::recursive);
      support::writeFileWithParents(box.addon() / movedAwayMark("vostrel"), rivalEntry);
      fs::remove(box.addon() / "__init__.py");
    });
    const support::InstallSandbox::Outcome outcome = box.install();
    fm::setBeforeEachOperation({});
    std::string problems;
    if (!once) problems += "the rival never ran\n";
    if (outcome.returned()) problems += "the installation succeeded on half an add-on\n";
    if (outcome.message != kShown.addonTakenByAnother(box.addon().string()))
      problems += "not told in the installer's words: " + outcome.message + "\n";
    for (const std::string& name : namesIn(box.backups()))
      if (name != rivalEntry) problems += "a backup entry besides the rival's: " + name + "\n";
    if (box.locate(old).inBackups != 1) problems += "the old add-on is not whole in the rival's entry\n";
    return problems;
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// vostrel_backups on a file system of its own: the old add-on is copied
// there and then leaves its place. A successful run leaves nothing beside the
// add-on; one whose old add-on cannot be removed (a read-only folder of the
// user's, as a normal user) leaves it whole in its place and no entry.
TEST(BackupsOnTheirOwnFileSystem, NothingIsLeftBesideTheAddon) {
  for (const bool readOnlyFolder : {false, true}) {
    SCOPED_TRACE(readOnlyFolder ? "a read-only folder in the old add-on" : "a plain old add-on");
    support::InstallSandbox box;
    box.makeOldAddon();
    fs::create_directories(box.backups());
    if (readOnlyFolder) fs::permissions(box.addon() / "presets", fs::perms(0555));
    const Snapshot old = snapshot(box.addon());
    if (!box.giveToNobody()) GTEST_SKIP() << "cannot give the sandbox to nobody";
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const std::string report = support::inChild([&]() -> std::string {
      if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
      if (const auto why = support::mountTmpfs(box.backups())) return "skip: " + *why;
      if (uid == 0 && ::chown(box.backups().c_str(), support::kNobody, support::kNobody) != 0)
        return "skip: cannot give the tmpfs to nobody";
      if (!support::withoutPrivilege(uid)) return "skip: cannot drop privileges after mounting";
      const support::InstallSandbox::Outcome outcome = box.install();
      std::string problems;
      for (const std::string& name : namesIn(box.addons()))
        if (name != "vostrel" && name != "sibling") problems += "left beside the add-on: " + name + "\n";
      if (outcome.returned()) {
        if (readOnlyFolder) problems += "succeeded, yet the old add-on could not be removed\n";
        if (!outcome.backup || snapshot(*outcome.backup) != old) problems += "the backup is not the old add-on\n";
        if (snapshot(box.addon()) != support::installedTree()) problems += "the new add-on is not in place\n";
      } else {
        if (!readOnlyFolder) problems += "failed: " + outcome.message + "\n";
        if (snapshot(box.addon()) != old) problems += "the old add-on is not whole in its place\n";
        if (!namesIn(box.backups()).empty()) problems += "a backup entry was left\n";
        if (!outcome.message.ends_with(kShown.oldAddonKept("", box.addon().string())))
          problems += "the message does not say the old add-on stayed: " + outcome.message + "\n";
      }
      return problems;
    });
    std::error_code ec;
    for (const auto& item : fs::recursive_directory_iterator(box.dir.path(), ec)) fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
  }
}

}  // namespace
}  // namespace vostrel
