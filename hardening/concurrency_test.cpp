// Two installers into the same target at the same instant, many times over.
// Nothing locks the target, so either may win any step; what must hold is
// that no add-on is ever lost: afterwards one whole add-on is in place and
// every backup entry holds a whole copy, the earlier add-on in exactly one.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/install_fixture.h"
#include "testsupport/installer.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using support::Installer;
using support::without;
using support::Snapshot;
using support::snapshot;

constexpr int kRounds = 150;

// The two installers of one round, let go together through one gate.
std::vector<Installer::Ending> installTwiceAtOnce(const support::InstallSandbox& box) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  const Installer::Gate gate{ends[0], ends[1]};
  Installer first(box, gate);
  Installer second(box, gate);
  ::close(ends[0]);
  ::close(ends[1]);
  return {first.wait(), second.wait()};
}

void installTwiceAtOnceManyTimes(support::InstallSandbox& box) {
  const Snapshot fresh = support::installedTree();
  const std::string addonKey = box.addon().lexically_relative(box.home).string();
  const std::string backupsKey = box.backups().lexically_relative(box.home).string();

  std::map<std::string, int> endings;  // what the two said, counted
  for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
    // Odd rounds replace an earlier add-on; even rounds are first
    // installations into a version Blender has only started once, where both
    // create "scripts/addons" at the same time.
    const bool replacing = round % 2 == 1;
    SCOPED_TRACE((replacing ? "replacing, round " : "first installation, round ") + std::to_string(round));
    box.clear();
    if (replacing) {
      box.makeOldAddon();
    } else {
      box.makeVersion();
    }
    const Snapshot before = snapshot(box.home);
    const Snapshot old = snapshot(box.addon());

    const std::vector<Installer::Ending> both = installTwiceAtOnce(box);
    int succeeded = 0;
    for (const Installer::Ending& ending : both) {
      EXPECT_EQ(ending.signal, 0);
      EXPECT_TRUE(ending.status == 0 || ending.status == 1) << ending.status << " " << ending.err;
      if (ending.status == 0) ++succeeded;
      std::string said = ending.err;
      while (!said.empty() && said.back() == '\n') said.pop_back();
      ++endings[ending.status == 0 ? std::string("succeeded") : "failed: " + said];
    }
    EXPECT_GE(succeeded, 1) << "both failed: " << both[0].err << " / " << both[1].err;

    EXPECT_EQ(snapshot(box.addon()), fresh) << "no whole add-on in place";
    const support::Whereabouts where = box.locate(old);
    EXPECT_LE(where.backupEntries(), static_cast<std::size_t>(succeeded) + (replacing ? 1 : 0));
    for (const fs::path& entry : where.otherEntries)
      EXPECT_EQ(snapshot(entry), fresh) << "a backup entry that is not a whole copy: " << entry;
    if (replacing) {
      EXPECT_EQ(where.inBackups, 1) << "the earlier add-on is not in exactly one backup entry";
    }

    // Nothing else changed, and neither left its staging directory.
    Snapshot after = without(without(snapshot(box.home), addonKey), backupsKey);
    if (!replacing) after = without(after, "Library/Application Support/Blender/5.2/scripts");
    EXPECT_EQ(after, without(before, addonKey));
    EXPECT_TRUE(box.stagingLeft().empty());
  }
  for (const auto& [ending, count] : endings) std::printf("%5d  %s\n", count, ending.c_str());
}

TEST(Concurrency, TwoInstallersAtOnceNeverLoseAnAddon) {
  support::InstallSandbox box;
  installTwiceAtOnceManyTimes(box);
}

// Staged on another file system (a tmpfs, as /tmp is on many systems), the
// new add-on is copied into place rather than renamed, which takes longer
// and is not one step.
TEST(Concurrency, TwoInstallersAtOnceStagingOnAnotherFileSystem) {
  support::InstallSandbox box;
  if (const std::optional<std::string> why = box.stageOnAnotherFileSystem()) GTEST_SKIP() << *why;
  installTwiceAtOnceManyTimes(box);
}

}  // namespace
}  // namespace vostrel
