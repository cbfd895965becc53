// Discovery beside another user's mounts of a file system that never
// answers: a portable folder beside the user's Blender and the Flatpak's
// user folder, each a FUSE mount of nobody's. Discovery must finish without
// asking either anything, list the other places as before, and refuse the
// portable one as another user's. A time bound far longer than any
// discovery makes a hang fail the test instead of blocking the run.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine.h"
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

TEST(DiscoveryMounts, AnotherUsersMountThatNeverAnswersMakesDiscoveryWaitForNothing) {
#ifndef VOSTREL_NEVER_ANSWERING_FS
  GTEST_SKIP() << "built without libfuse3 (scripts/setup.sh --tests installs it)";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a FUSE mount of another user's (nobody's) here";
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse here";
  support::TempDir dir;
  const path home = dir / "home";
  const path own = home / ".config/blender/5.2";
  const path flatpak = home / ".var/app/org.blender.Blender";
  const path blender = dir / "opt/blender-5.2";
  const path portable = blender / "portable";
  fs::create_directories(own);
  fs::create_directories(flatpak);
  fs::create_directories(blender / "5.2");
  fs::create_directories(portable);
  fs::create_directories(dir / "bin");
  support::writeFileWithParents(blender / "blender", "#!/bin/sh\n");
  fs::permissions(blender / "blender", fs::perms(0755));
  fs::create_symlink(blender / "blender", dir / "bin/blender");
  const Engine engine{home, {}, kExtractor, Layout::system, Surroundings{std::nullopt, std::nullopt, {dir / "bin"}, dir / "root"}};

  const std::string report = support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(0, 0)) return "skip: " + *why;
    std::string why;
    const std::optional<pid_t> portableDaemon = support::serveNeverAnswering(VOSTREL_NEVER_ANSWERING_FS, portable, why);
    if (!portableDaemon) return why;
    const std::optional<pid_t> flatpakDaemon = support::serveNeverAnswering(VOSTREL_NEVER_ANSWERING_FS, flatpak, why);
    if (!flatpakDaemon) {
      support::stopServing(*portableDaemon, portable, std::nullopt);
      return why;
    }
    std::string problems;
    const std::optional<pid_t> looker = support::statWaits(portable);
    bool stopped = false;
    const auto stop = [&] {
      if (stopped) return;
      stopped = true;
      support::stopServing(*flatpakDaemon, flatpak, std::nullopt);
      support::stopServing(*portableDaemon, portable, looker);
    };
    if (!looker) problems += "the FUSE file system answers: this proves nothing\n";
    const std::optional<std::string> found = support::inChildWithin(
        [&] {
          std::string text;
          for (const Target& target : engine.discover())
            text += target.version + "|" + target.root.string() + "|" + target.refusal + "\n";
          engine.checkTarget({"5.2", own, ""});
          return text + "checked\n";
        },
        60, stop);
    if (!found) problems += "discovery waited on a mount for a minute and was killed\n";
    else if (*found != "5.2|" + own.string() + "|\n5.2|" + portable.string() + "|" +
                           kShown.placeOfAnotherUser(portable.string()) + "\nchecked\n")
      problems += "found:\n" + *found;
    if (found && (!support::isMountRoot(portable) || !support::isMountRoot(flatpak))) problems += "a mount is gone\n";
    stop();
    return problems;
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
#endif
}

}  // namespace
}  // namespace vostrel
