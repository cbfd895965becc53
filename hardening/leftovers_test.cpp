// What a killed installer can leave, each cleared by the next installation:
// a staging directory killed before its lock (with or without its mode set),
// one whose extractor ran under a umask of 0777 (folders of mode 000), and
// the hidden partial copies of moves across file systems beside the add-on
// and among the backups. As nobody when root: root would remove a mode-000
// folder whatever its mode. And what another user can put where the
// clean-ups look: a mount of a file system that never answers.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/ids.h"
#include "engine/backup_name.h"
#include "testsupport/installer.h"
#include "testsupport/install_fixture.h"
#include "testsupport/mounts.h"
#include "testsupport/process.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;

TEST(Leftovers, TheNextInstallationClearsEveryKindAKilledOneLeaves) {
  const std::string stage = "Vostrel-stage-" + uuidString();
  const std::string entry = backupEntryName(std::chrono::system_clock::now());
  const struct {
    const char* name;
    // Makes the leftover in the sandbox and returns it.
    std::function<path(const support::InstallSandbox&)> make;
  } cases[] = {
      {"staging killed right after its mkdirat, under a umask of 0777",
       [&](const support::InstallSandbox& box) {
         const path left = box.temporary() / (stage + ".new");
         fs::create_directory(left);
         fs::permissions(left, fs::perms::none);
         return left;
       }},
      {"staging killed after its mode, before its lock",
       [&](const support::InstallSandbox& box) {
         const path left = box.temporary() / (stage + ".new");
         fs::create_directory(left);
         fs::permissions(left, fs::perms(0700));
         return left;
       }},
      {"staging whose extractor ran under a umask of 0777",
       [&](const support::InstallSandbox& box) {
         const path left = box.temporary() / stage;
         support::writeFileWithParents(left / "vostrel" / "sub" / "__init__.py", "half\n");
         fs::permissions(left / "vostrel" / "sub", fs::perms::none);
         fs::permissions(left / "vostrel", fs::perms::none);
         return left;
       }},
      {"a partial copy of the new add-on beside it, a folder of mode 000 inside",
       [&](const support::InstallSandbox& box) {
         const path left = box.addons() / (".vostrel.partial-" + uuidString());
         support::writeFileWithParents(left / "presets" / "a.json", "{}\n");
         fs::permissions(left / "presets", fs::perms::none);
         return left;
       }},
      {"the old add-on's remains beside it after its copy into a backup",
       [&](const support::InstallSandbox& box) {
         const path left = box.addons() / (".vostrel.partial-" + uuidString());
         support::writeFileWithParents(left / "__init__.py", "old\n");
         return left;
       }},
      {"a partial copy of a backup entry",
       [&](const support::InstallSandbox& box) {
         const path left = box.backups() / ("." + entry + ".partial-" + uuidString());
         support::writeFileWithParents(left / "__init__.py", "half a backup\n");
         return left;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::InstallSandbox box;
    box.makeOldAddon();
    fs::create_directories(box.backups());
    const path left = c.make(box);
    const bool drop = ::geteuid() == 0;
    if (drop) {
      for (const auto& item : fs::recursive_directory_iterator(box.dir.path(), fs::directory_options::skip_permission_denied))
        ASSERT_EQ(::lchown(item.path().c_str(), 65534, 65534), 0);
      ASSERT_EQ(::lchown(left.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(box.dir.path().c_str(), 65534, 65534), 0);
      // What lies below a folder of mode 000 was not reached above.
      for (const path& folder : {left / "vostrel", left / "vostrel" / "sub", left / "presets"}) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(folder, ec))) {
          for (const auto& item : fs::recursive_directory_iterator(folder))
            ASSERT_EQ(::lchown(item.path().c_str(), 65534, 65534), 0);
          ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
        }
      }
    }
    const std::string report = support::inChild(
        [&]() -> std::string {
          std::string outcome;
          try {
            box.engine.install(box.target(), box.payload, true);
          } catch (const std::exception& error) {
            return std::string("the installation failed: ") + error.what();
          }
          std::string problems;
          if (fs::exists(fs::symlink_status(left))) problems += "still there: " + left.string() + "\n";
          if (support::snapshot(box.addon()) != support::installedTree())
            problems += "the new add-on is not in place\n";
          return problems;
        },
        drop ? support::becomeNobody : std::function<bool()>());
    EXPECT_EQ(report, "");
    // A leftover that stayed must not keep the sandbox from going.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(left, ec)))
      for (const auto& item : fs::recursive_directory_iterator(left, fs::directory_options::skip_permission_denied, ec))
        fs::permissions(item.path(), fs::perms(0700), ec);
    fs::permissions(left, fs::perms(0700), ec);
    for (const path& folder : {left / "vostrel", left / "vostrel" / "sub", left / "presets"})
      fs::permissions(folder, fs::perms(0700), ec);
  }
}


// A mount at a leftover's name, of a file system that never answers (a FUSE
// daemon that is hung, or hostile): in a shared sticky temporary folder as
// /tmp, any user may make a folder of that name and mount there. The
// clean-up must pass over it without asking it anything; the installation
// must complete and leave the mount where it is. A watchdog far longer than
// any installation kills one that waits.
TEST(Leftovers, AMountThatNeverAnswersWhereTheClearingLooksMakesNothingWait) {
#ifndef VOSTREL_NEVER_ANSWERING_FS
  GTEST_SKIP() << "built without libfuse3 (scripts/setup.sh --tests installs it)";
#else
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse here";
  // libfuse opens /dev/fuse itself before it asks fusermount3 to mount.
  if (::geteuid() != 0 && ::access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "this user may not open /dev/fuse (mode 0666 on most systems)";
  const std::string stage = "Vostrel-stage-" + uuidString();
  const std::string entry = backupEntryName(std::chrono::system_clock::now());
  const struct {
    const char* name;
    std::function<path(const support::InstallSandbox&)> at;
  } cases[] = {
      {"a staging name in a shared sticky temporary folder",
       [&](const support::InstallSandbox& box) { return box.temporary() / stage; }},
      {"a staging name killed before its lock", [&](const support::InstallSandbox& box) {
         return box.temporary() / (stage + ".new");
       }},
      {"a partial copy's name beside the add-on",
       [&](const support::InstallSandbox& box) { return box.addons() / (".vostrel.partial-" + uuidString()); }},
      {"a partial copy's name among the backups", [&](const support::InstallSandbox& box) {
         return box.backups() / ("." + entry + ".partial-" + uuidString());
       }},
  };
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::InstallSandbox box;
    box.makeOldAddon();
    fs::create_directories(box.backups());
    const path shared = box.dir / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    box.useTemporaryDirectory(shared);
    const path at = c.at(box);
    fs::create_directory(at);
    // As root the folder is the other user's, as it would be in /tmp.
    if (uid == 0) {
      ASSERT_EQ(::chown(at.c_str(), support::kNobody, support::kNobody), 0);
    }
    const std::string report = support::inChild([&]() -> std::string {
      if (uid == 0) {
        if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
      }
      std::string why;
      const std::optional<pid_t> daemon = support::serveNeverAnswering(VOSTREL_NEVER_ANSWERING_FS, at, why);
      if (!daemon) return why;
      std::string problems;
      const std::optional<pid_t> looker = support::statWaits(at);
      if (!looker) problems += "the FUSE file system answers: this proves nothing\n";
      support::Installer installer(box);
      bool ended = false;
      for (int tenths = 0; tenths < 1200 && !ended; ++tenths) {
        siginfo_t info{};
        ended = ::waitid(P_PID, static_cast<id_t>(installer.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == installer.pid();
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!ended) {
        problems += "the installation waited on the mount for two minutes and was killed\n";
        installer.kill();
      }
      const support::Installer::Ending ending = installer.wait();
      if (ended && (ending.status != 0 || ending.signal != 0))
        problems += "the installation failed: " + std::to_string(ending.status) + " " + ending.err + "\n";
      if (support::snapshot(box.addon()) != support::installedTree()) problems += "the new add-on is not in place\n";
      if (!support::isMountRoot(at)) problems += "the mount is gone\n";
      support::stopServing(*daemon, at, looker);
      return problems;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
  }
#endif
}

}  // namespace
}  // namespace vostrel
