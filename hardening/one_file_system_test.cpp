// The clean-ups of what killed installers left (abandoned staging folders,
// hidden partial copies of moves across file systems) meet a mount under
// such a name, or inside one: a tmpfs (another device) or a bind mount of a
// folder from the same file system (the same device, a mount of its own).
// The next installation must leave every file of such a mount where it was,
// as `rm --one-file-system` would. Each case runs in a child with mounts of
// its own (a user namespace too when not root).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/ids.h"
#include "base/signals.h"
#include "engine/backup_name.h"
#include "testsupport/install_fixture.h"
#include "testsupport/installer.h"
#include "testsupport/mounts.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::texts::kShown;

TEST(OneFileSystem, CleaningUpNeverDeletesInsideAMount) {
  enum class Mount { tmpfs, bind };
  struct Case {
    const char* name;
    Mount mount;
    // Where the mount goes, given the sandbox; made as a folder first.
    std::function<path(const support::InstallSandbox&)> at;
  };
  const std::string abandoned = "Vostrel-stage-" + uuidString();
  const std::string entry = backupEntryName(std::chrono::system_clock::now());
  const std::string partial = ".vostrel.partial-" + uuidString();
  const std::string entryPartial = "." + entry + ".partial-" + uuidString();
  const Case cases[] = {
      {"an abandoned staging folder that is a tmpfs", Mount::tmpfs,
       [&](const support::InstallSandbox& box) { return box.temporary() / abandoned; }},
      {"an abandoned staging folder that is a bind mount", Mount::bind,
       [&](const support::InstallSandbox& box) { return box.temporary() / abandoned; }},
      {"a tmpfs inside an abandoned staging folder", Mount::tmpfs,
       [&](const support::InstallSandbox& box) { return box.temporary() / abandoned / "vostrel"; }},
      {"a bind mount inside an abandoned staging folder", Mount::bind,
       [&](const support::InstallSandbox& box) { return box.temporary() / abandoned / "vostrel"; }},
      {"an abandoned staging folder killed before its lock, holding a bind mount", Mount::bind,
       [&](const support::InstallSandbox& box) { return box.temporary() / (abandoned + ".new") / "vostrel"; }},
      {"a partial copy beside the add-on that is a bind mount", Mount::bind,
       [&](const support::InstallSandbox& box) { return box.addons() / partial; }},
      {"a tmpfs inside a partial copy beside the add-on", Mount::tmpfs,
       [&](const support::InstallSandbox& box) { return box.addons() / partial / "presets"; }},
      {"a bind mount inside a partial copy of a backup entry", Mount::bind,
       [&](const support::InstallSandbox& box) { return box.backups() / entryPartial / "presets"; }},
  };
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::InstallSandbox box;
    box.makeOldAddon();
    const path at = c.at(box);
    fs::create_directories(at);
    // A Blender tree of another version, bound where the clean-up looks.
    const path tree = box.root("4.3") / "scripts" / "addons" / "mine";
    support::writeFileWithParents(tree / "__init__.py", "the user's own add-on\n");
    const std::string report = support::inChild([&]() -> std::string {
      if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
      const auto why = c.mount == Mount::tmpfs ? support::mountTmpfs(at) : support::bindMount(tree.parent_path(), at);
      if (why) return "skip: " + *why;
      const path kept = c.mount == Mount::tmpfs ? at / "keep.txt" : tree / "__init__.py";
      if (c.mount == Mount::tmpfs) support::writeFileWithParents(kept, "on the tmpfs\n");
      const std::string before = support::readWholeFile(kept);
      std::string outcome;
      try {
        box.engine.install(box.target(), box.payload, true);
      } catch (const std::exception& error) {
        outcome = error.what();
      }
      std::string problems;
      if (!outcome.empty()) problems += "the installation failed: " + outcome + "\n";
      if (!fs::exists(kept) || support::readWholeFile(kept) != before) problems += "a file inside the mount was deleted\n";
      if (support::snapshot(box.addon()) != support::installedTree())
        problems += "the new add-on is not in place\n";
      return problems;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    // The mount went with the child; what is left under the name is the
    // empty folder it stood on, and nothing of the sandbox may go with it.
    EXPECT_TRUE(fs::exists(tree / "__init__.py")) << "the bound Blender tree lost a file";
  }
}

// A file-size limit (ulimit -f) is a write that fails, told in the usual
// sentence and rolled back, never the end of the installer by SIGXFSZ with
// no word at all; the extractor, which starts with the signal at its
// default, is ended by it and the message names it. Each case in a child
// under the limit; backups on a tmpfs of their own, so that the old add-on
// is copied, not renamed, into its backup.
TEST(OneFileSystem, AFileSizeLimitIsAFailureInTheInstallersWords) {
  const sigset_t atStart = ignoredAtStart();
  const bool extractorDies = sigismember(&atStart, SIGXFSZ) != 1;
  const struct {
    const char* name;
    rlim_t limit;
    // The message, given the sandbox; empty: it is said as `like` says,
    // with anything in place of its kAnything.
    std::function<std::string(const support::InstallSandbox&)> message;
    std::function<std::string(const support::InstallSandbox&)> like;
  } cases[] = {
      {"an old add-on file larger than the limit, copied into the backups", 64 << 10,
       [](const support::InstallSandbox&) { return std::string(); },
       // The usual sentence of a failed move, naming the file in the add-on
       // and its place in the backup entry.
       [](const support::InstallSandbox& box) {
         return kShown.cannotMoveTo((box.addon() / "presets/large.bin").string(),
                                    box.backups().string() + "/" + support::texts::kAnything, std::strerror(EFBIG));
       }},
      {"an add-on file larger than the limit, written by the extractor", 256,
       [](const support::InstallSandbox&) {
         return kShown.extractionFailed(kShown.extractorEndedBySignal("SIGXFSZ"));
       },
       [](const support::InstallSandbox&) { return std::string(); }},
  };
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.limit < 1024 && !extractorDies) continue;  // SIGXFSZ was ignored when the tests started
    support::InstallSandbox box;
    box.makeOldAddon();
    support::writeFileWithParents(box.addon() / "presets" / "large.bin", std::string(1 << 20, 'x'));
    const support::Snapshot old = support::snapshot(box.addon());
    fs::create_directories(box.backups());
    const std::string report = support::inChild([&]() -> std::string {
      if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
      if (const auto why = support::mountTmpfs(box.backups())) return "skip: " + *why;
      const rlimit limit{c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip: no file-size limit: ") + std::strerror(errno);
      std::string message = "installed";
      try {
        box.engine.install(box.target(), box.payload, true);
      } catch (const std::exception& error) {
        message = error.what();
      }
      std::string problems;
      const std::string expected = c.message(box);
      const std::string like = c.like(box);
      if (!expected.empty() && message != expected) problems += "the message: " + message + "\n";
      if (!like.empty() && !support::texts::saidBy(message, like))
        problems += "the message: " + message + "\n";
      if (support::snapshot(box.addon()) != old) problems += "the old add-on is not whole in its place\n";
      if (!box.backupEntries().empty() || !fs::is_empty(box.backups())) problems += "something is left in the backups\n";
      if (!box.stagingLeft().empty()) problems += "a staging directory is left\n";
      return problems;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "") << "(a report that the child ended by signal 25 is SIGXFSZ)";
  }
}

// The same rule at the layer: removing a tree never deletes inside a mount
// met below it, and a mount point itself is refused.
TEST(OneFileSystem, RemoveLeavesMountsAndTheFoldersThatHoldThem) {
  support::TempDir dir;
  const path tree = dir / "tree";
  const path outside = dir / "outside";
  support::writeFileWithParents(tree / "a.txt", "a");
  support::writeFileWithParents(tree / "deep" / "b.txt", "b");
  fs::create_directories(tree / "deep" / "mounted");
  support::writeFileWithParents(outside / "keep.txt", "keep");
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const std::string report = support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
    if (const auto why = support::bindMount(outside, tree / "deep" / "mounted")) return "skip: " + *why;
    std::string problems;
    try {
      fm::remove(tree / "deep" / "mounted");
      problems += "a mount point was removed\n";
    } catch (const SystemError& error) {
      if (error.code() != EXDEV) problems += std::string("a mount point: ") + error.what() + "\n";
    }
    try {
      fm::remove(tree);
      problems += "a tree holding a mount was reported removed\n";
    } catch (const SystemError&) {
    }
    if (!fs::exists(tree / "deep" / "mounted" / "keep.txt")) problems += "a file inside the mount was deleted\n";
    if (fs::exists(tree / "a.txt")) problems += "what lay beside the mount was not removed\n";
    return problems;
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(support::readWholeFile(outside / "keep.txt"), "keep");
}

}  // namespace
}  // namespace vostrel
