// Replacing installations killed with SIGKILL at many moments, from before
// the staging directory exists to after the new add-on is in place. No code of
// the installer runs at a kill, so nothing is cleaned up: what must hold is
// what the order of its steps alone guarantees. After every kill the previous
// add-on is whole, byte for byte, either at the add-on directory or in exactly
// one backup entry; nothing else below the Blender folder has changed; and the
// next installation succeeds, whatever staging directories the killed one
// left in the temporary directory.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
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
using Clock = std::chrono::steady_clock;

// Where a kill left the previous add-on.
enum class Left { oldInPlace, betweenTheMoves, newInPlace, broken };

const char* nameOf(Left left) {
  switch (left) {
    case Left::oldInPlace: return "old add-on still in place";
    case Left::betweenTheMoves: return "old add-on in its backup, none in place";
    case Left::newInPlace: return "new add-on in place, old in its backup";
    case Left::broken: return "broken";
  }
  return "?";
}

void sleepUntil(Clock::time_point moment) {
  const auto since = moment.time_since_epoch();
  timespec at{};
  at.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  at.tv_nsec = static_cast<long>((since - std::chrono::seconds(at.tv_sec)).count());
  // steady_clock is CLOCK_MONOTONIC with libstdc++.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

class CrashTest : public ::testing::Test {
protected:
  // A home as the user has it: version 5.2 with an earlier add-on that has
  // files the new one lacks, and a sibling add-on.
  void reset() {
    box.clear();
    box.makeOldAddon();
    before = snapshot(box.home);
    old = snapshot(box.addon());
  }

  std::string relative(const fs::path& item) const { return item.lexically_relative(box.home).string(); }

  // Judges the home after a kill against `before`.
  Left judge() {
    const Snapshot after = snapshot(box.home);
    const std::string addonKey = relative(box.addon());
    const std::string backupsKey = relative(box.backups());
    EXPECT_EQ(without(without(after, addonKey), backupsKey), without(before, addonKey))
        << "something besides the add-on and its backup changed";
    if (after.contains(backupsKey)) {
      EXPECT_EQ(after.at(backupsKey).type, 'd');
    }

    const support::Whereabouts where = box.locate(old);
    if (where.inPlace) {
      EXPECT_EQ(where.backupEntries(), 0u) << "a backup entry besides the add-on still in place";
      return where.backupEntries() == 0 ? Left::oldInPlace : Left::broken;
    }
    if (where.backupEntries() != 1 || where.inBackups != 1) {
      ADD_FAILURE() << "the previous add-on is neither in place nor in exactly one backup entry ("
                    << where.backupEntries() << " entries)";
      return Left::broken;
    }
    const Snapshot addon = snapshot(box.addon());
    if (addon.empty()) return Left::betweenTheMoves;
    EXPECT_EQ(addon, fresh) << "something other than the whole new add-on is in place";
    return addon == fresh ? Left::newInPlace : Left::broken;
  }

  // Installs once more without a kill and checks that it succeeded and that
  // every add-on that existed is kept: the old one in exactly one backup
  // entry, every other entry a whole copy of the new one.
  void installAgain(Left left) {
    const Installer::Ending ending = Installer(box).wait();
    ASSERT_EQ(ending.status, 0) << "the next installation failed: " << ending.err;
    EXPECT_EQ(snapshot(box.addon()), fresh);
    const support::Whereabouts where = box.locate(old);
    EXPECT_EQ(where.backupEntries(), left == Left::newInPlace ? 2u : 1u);
    EXPECT_EQ(where.inBackups, 1);
    for (const fs::path& entry : where.otherEntries) EXPECT_EQ(snapshot(entry), fresh) << entry;
    EXPECT_EQ(without(without(snapshot(box.home), relative(box.addon())), relative(box.backups())),
              without(before, relative(box.addon())));
  }

  // Kills an installation `delay` after it was started, judges what it
  // left, then installs again.
  Left killAfter(Clock::duration delay) {
    reset();
    Left left = Left::broken;
    {
      const auto start = Clock::now();
      Installer installer(box);
      sleepUntil(start + delay);
      installer.kill();
      const Installer::Ending ending = installer.wait();
      // Finished before the kill: then it must have succeeded.
      if (ending.signal == 0) {
        EXPECT_EQ(ending.status, 0) << ending.err;
      }
      left = judge();
    }
    installAgain(left);
    // What the killed installer left in the temporary directory did not
    // disturb the next one; clear it so that it does not pile up.
    for (const fs::path& staging : box.stagingLeft()) fs::remove_all(staging);
    return left;
  }

  support::InstallSandbox box;
  const Snapshot fresh = support::installedTree();
  Snapshot before;
  Snapshot old;
};

TEST_F(CrashTest, KilledAtAnyMomentKeepsThePreviousAddonAndTheNextInstallationSucceeds) {
  // How long one replacing installation takes here, start of the process
  // included: the kills are spread over that time and a half again.
  std::vector<Clock::duration> runs;
  for (int i = 0; i < 5; ++i) {
    reset();
    const auto start = Clock::now();
    const Installer::Ending ending = Installer(box).wait();
    runs.push_back(Clock::now() - start);
    ASSERT_EQ(ending.status, 0) << ending.err;
    ASSERT_EQ(snapshot(box.addon()), fresh);
  }
  std::sort(runs.begin(), runs.end());
  const Clock::duration whole = runs[runs.size() / 2];

  std::map<Left, int> seen;
  std::map<Left, Clock::duration> firstAt;
  std::map<Left, Clock::duration> lastAt;
  auto kill = [&](Clock::duration delay) {
    SCOPED_TRACE("killed after " + std::to_string(std::chrono::duration<double, std::micro>(delay).count()) + " µs");
    const Left left = killAfter(delay);
    if (!seen.contains(left)) firstAt[left] = delay;
    lastAt[left] = delay;
    ++seen[left];
  };

  constexpr int kSteps = 150;
  const Clock::duration span = whole * 3 / 2;
  for (int i = 0; i <= kSteps && !HasFailure(); ++i) kill(span * i / kSteps);

  // Once more, finer, around the moment the add-on changes hands: between
  // the first kill that found the new one in place and the last that found
  // the old one (either may come first, the timing of a process is noisy).
  if (seen.contains(Left::oldInPlace) && seen.contains(Left::newInPlace)) {
    const Clock::duration step = span / kSteps;
    const Clock::duration from = std::min(firstAt[Left::newInPlace], lastAt[Left::oldInPlace]) - step;
    const Clock::duration to = std::max(firstAt[Left::newInPlace], lastAt[Left::oldInPlace]) + step;
    for (int i = 0; i <= kSteps && !HasFailure(); ++i) kill(from + (to - from) * i / kSteps);
  }

  for (const auto& [left, count] : seen)
    std::printf("%4d kills: %s\n", count, nameOf(left));
  std::printf("one installation took %.1f ms\n", std::chrono::duration<double, std::milli>(whole).count());
  EXPECT_FALSE(seen.contains(Left::broken));
  // The kills spanned the installation: some came before the old add-on was
  // moved, some after the new one was in place.
  EXPECT_TRUE(seen.contains(Left::oldInPlace));
  EXPECT_TRUE(seen.contains(Left::newInPlace));
}

}  // namespace
}  // namespace vostrel
