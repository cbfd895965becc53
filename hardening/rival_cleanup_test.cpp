// Two installers at once, each clearing what it takes for a killed one's
// leftovers while the other makes a hidden partial copy (a move across file
// systems), with every window between making a folder, locking it and
// filling it widened by a preloaded library that only sleeps
// (testsupport/sleepy_locks.cpp). Both directions of copy: the old add-on
// into vostrel_backups on a file system of its own, and the new add-on from
// a TMPDIR on another file system into its place. After every round the old
// add-on is whole somewhere (in place or in a backup entry), and nothing
// incomplete is reported installed or kept as a backup.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/install_fixture.h"
#include "testsupport/installer.h"
#include "testsupport/mounts.h"
#include "testsupport/process.h"
#include "testsupport/sanitizers.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::Installer;
using support::Snapshot;
using support::namesIn;
using support::snapshot;

// Rounds per layout. On the code before the clean-ups made what they
// remove their own, about one round in three or four lost part of a copy
// with these sleeps, so this many find it every time while the test stays
// within a minute or so; VOSTREL_RIVAL_ROUNDS asks for more (50 for a
// thorough run by hand).
int rounds() {
  const char* value = std::getenv("VOSTREL_RIVAL_ROUNDS");
  return value != nullptr && *value != '\0' ? std::atoi(value) : 16;
}

// All rounds, in this process (a child of the test with mounts of its own,
// `mounted` being the folder on a file system of its own); the problems
// found, one per line.
std::string raceRounds(support::InstallSandbox& box, const path& mounted) {
  const Snapshot fresh = support::installedTree();
  std::string problems;
  std::map<std::string, int> endings;
  const int total = rounds();
  for (int round = 0; round < total && problems.empty(); ++round) {
    const auto expect = [&](bool condition, const std::string& what) {
      if (!condition) problems += "round " + std::to_string(round) + ": " + what + "\n";
    };
    // The mount is emptied, never removed.
    fs::remove_all(box.root() / "scripts");
    for (const std::string& name : namesIn(mounted)) fs::remove_all(mounted / name);
    for (const std::string& name : namesIn(box.temporary())) fs::remove_all(box.temporary() / name);
    box.makeOldAddon();
    const Snapshot old = snapshot(box.addon());

    int ends[2];
    if (::pipe(ends) != 0) return "pipe";
    std::vector<Installer::Ending> both;
    {
      const Installer::Gate gate{ends[0], ends[1]};
      Installer first(box, gate);
      Installer second(box, gate);
      ::close(ends[0]);
      ::close(ends[1]);
      both = {first.wait(), second.wait()};
    }
    int succeeded = 0;
    for (const Installer::Ending& ending : both) {
      expect(ending.signal == 0 && (ending.status == 0 || ending.status == 1),
             "an installer ended with status " + std::to_string(ending.status) + ", signal " +
                 std::to_string(ending.signal) + ": " + ending.err);
      if (ending.status == 0) ++succeeded;
      std::string said = ending.err;
      while (!said.empty() && said.back() == '\n') said.pop_back();
      ++endings[ending.status == 0 ? std::string("succeeded") : "failed: " + said];
    }
    const support::Whereabouts where = box.locate(old);
    expect(where.kept(), "the old add-on is whole nowhere");
    if (succeeded > 0) expect(snapshot(box.addon()) == fresh, "success reported, the add-on in place is not whole");
    for (const path& entry : where.otherEntries)
      expect(entry.filename().string().starts_with(".") || snapshot(entry) == fresh,
             "a backup entry is neither add-on whole: " + entry.string());
    expect(box.stagingLeft().empty(), "a staging directory was left");
  }
  for (const auto& [ending, count] : endings) std::printf("%5d  %s\n", count, ending.c_str());
  std::fflush(stdout);
  return problems;
}

class RivalCleanupTest : public ::testing::TestWithParam<bool> {};

// true: vostrel_backups on a file system of its own; false: TMPDIR on one.
TEST_P(RivalCleanupTest, NoCleanupTakesWhatALivingInstallerMakes) {
#ifdef VOSTREL_ASAN
  GTEST_SKIP() << "a preloaded library cannot come before AddressSanitizer's runtime";
#endif
  support::InstallSandbox box;
  box.makeVersion();
  const path mounted = GetParam() ? box.backups() : box.temporary();
  fs::create_directories(mounted);
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const std::string report = support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
    if (const auto why = support::mountTmpfs(mounted)) return "skip: " + *why;
    ::setenv("LD_PRELOAD", VOSTREL_SLEEPY_LOCKS, 1);
    return raceRounds(box, mounted);
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, RivalCleanupTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "BackupsOnAFileSystemOfTheirOwn" : "TemporaryOnAnotherFileSystem";
                         });

}  // namespace
}  // namespace vostrel
