// The self-test mode end to end: the real program against fixture folders made
// by the real fixture program, its streams and exit status read as a caller
// would read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/digest.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::execute;
using testing::Outcome;
using testing::TempDir;
using testing::texts::kShown;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::vector<std::string> entriesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> result;
  if (!fs::exists(folder)) return result;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) result.push_back(name);
  }
  return result;
}

// The checks of a passing run, in order; the five manifest pairs are listed in
// the map's order, which the run is free to change.
std::vector<std::string> expectedChecks() {
  std::vector<std::string> names = {"no fabricated default5.2", "detect app version without running Blender",
                                    "cancel leaves HOME unchanged", "reject arbitrary destination",
                                    "bad target does not create paths"};
  for (std::string kind : {"traversal", "absolute", "symlink", "local-mismatch", "duplicate", "unrelated", "tampered"}) {
    names.push_back("reject ZIP " + kind);
    names.push_back("rejected ZIP leaves target unchanged: " + kind);
  }
  names.push_back("first installation");
  for (const auto& entry : manifest) {
    names.push_back("identical payload: " + entry.first);
    names.push_back("readable non-executable resource: " + entry.first);
  }
  for (std::string name : {"plugin directory searchable", "backup keeps original and replacement only includes new plugin",
                           "repeat installation makes unique backups", "unrelated addon untouched",
                           "unknown vostrel directory not overwritten", "unknown content remains intact",
                           "reject destination symlink", "reject existing init symlink",
                           "detect real older user configuration", "reject Blender below5.2",
                           "reject non-directory target component", "no preferences or activation written"})
    names.push_back(name);
  return names;
}

class SelfTestRun : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(tmp / "tmp");
    Outcome made = execute({VOSTREL_FIXTURES_PROGRAM, fixtures().string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  fs::path fixtures() const { return scratch / "fixtures"; }

  Outcome selfTest(std::vector<std::string> arguments, const std::optional<std::string>& directory = std::nullopt) {
    arguments.insert(arguments.begin(), VOSTREL_PROGRAM);
    return execute(arguments, {{"TMPDIR", (tmp / "tmp").string()}}, directory);
  }

  // No run may leave its sandbox or a staging directory behind.
  void expectNothingLeft() {
    EXPECT_TRUE(entriesStartingWith(fixtures(), "sandbox-").empty());
    EXPECT_TRUE(entriesStartingWith(tmp / "tmp", "Vostrel-stage-").empty());
  }

  TempDir scratch;
  TempDir tmp;
};

// The "PASS: " lines with the manifest pairs of scenario 8 put in the expected
// order, so that the rest must match to the letter.
std::vector<std::string> normalised(std::vector<std::string> got) {
  const std::vector<std::string> expected = expectedChecks();
  const auto first = std::find(expected.begin(), expected.end(), "first installation") - expected.begin() + 1;
  if (got.size() < static_cast<size_t>(first) + 10) return got;
  // each pair must stay together, data check first
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i < 5; ++i) pairs.emplace_back(got[first + 2 * i], got[first + 2 * i + 1]);
  std::sort(pairs.begin(), pairs.end());
  for (size_t i = 0; i < 5; ++i) {
    got[first + 2 * i] = pairs[i].first;
    got[first + 2 * i + 1] = pairs[i].second;
  }
  return got;
}

TEST_F(SelfTestRun, PassesEveryCheckInOrder) {
  Outcome run = selfTest({"--self-test", "--fixtures", fixtures().string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> got = lines(run.out);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "ALL TESTS PASSED");
  got.pop_back();
  std::vector<std::string> expected;
  for (const std::string& name : expectedChecks()) expected.push_back("PASS: " + name);
  EXPECT_EQ(got.size(), 42u);
  EXPECT_EQ(normalised(got), expected);
  expectNothingLeft();
}

TEST_F(SelfTestRun, FindsTheFlagAnywhereAndTheFolderAfterItsFirstOccurrence) {
  // "--self-test" after other arguments, "--fixtures" twice: the first wins.
  Outcome run = selfTest({"--fixtures", fixtures().string(), "--fixtures", "/nonexistent", "--self-test"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines(run.out).back(), "ALL TESTS PASSED");
  expectNothingLeft();

  // Two runs in a row against the same folder, the second by a relative path.
  Outcome again = selfTest({"--self-test", "--fixtures", "fixtures"}, scratch.path().string());
  EXPECT_EQ(again.status, 0) << again.err;
  expectNothingLeft();
}

TEST_F(SelfTestRun, RefusesMissingOrLinkedFolders) {
  fs::create_directory_symlink(fixtures(), scratch / "linked");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string missing = "TEST FAILED: InstallError(message: \"Missing isolated fixture folder\")\n";
  const Case cases[] = {
      {{"--self-test"}, missing},
      {{"--self-test", "--fixtures"}, missing},
      {{"--self-test", "--fixtures", (scratch / "linked").string()},
       std::string("TEST FAILED: InstallError(message: \"") + kShown.linkRefused((scratch / "linked").string()) +
           "\")\n"},
      {{"--self-test", "--fixtures", (scratch / "linked" / "").string()},
       std::string("TEST FAILED: InstallError(message: \"") + kShown.linkRefused((scratch / "linked").string()) +
           "\")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto before = testing::snapshot(scratch.path());
    Outcome run = selfTest(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(testing::snapshot(scratch.path()), before);
  }
}

TEST_F(SelfTestRun, ReportsAFolderThatDoesNotExistAndMakesNothing) {
  // The value after "--fixtures" is taken whatever it looks like, here the
  // mode's own flag, relative to the working directory.
  struct Case {
    std::vector<std::string> arguments;
    fs::path folder;
  };
  const Case cases[] = {
      {{"--self-test", "--fixtures", (scratch / "absent").string()}, scratch / "absent"},
      {{"--fixtures", "--self-test"}, scratch / "--self-test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto before = testing::snapshot(scratch.path());
    Outcome run = selfTest(c.arguments, scratch.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("TEST FAILED: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("InstallError"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find((c.folder / "sandbox-").string()), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(testing::snapshot(scratch.path()), before);
  }
}

TEST_F(SelfTestRun, AWrongPayloadEndsTheRunAtTheFirstInstallation) {
  fs::copy_file(fixtures() / "tampered.zip", fixtures() / "payload.zip", fs::copy_options::overwrite_existing);
  Outcome run = selfTest({"--self-test", "--fixtures", fixtures().string()});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> got = lines(run.out);
  std::vector<std::string> expected;
  for (const std::string& name : expectedChecks()) expected.push_back("PASS: " + name);
  expected.resize(19);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(run.err,
            std::string("TEST FAILED: InstallError(message: \"") + kShown.payloadDamaged() + "\")\n");
  expectNothingLeft();
}

TEST_F(SelfTestRun, AMissingMalformedArchiveStillCountsAsRefused) {
  fs::remove(fixtures() / "traversal.zip");
  Outcome run = selfTest({"--self-test", "--fixtures", fixtures().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string out = run.out;
  EXPECT_NE(out.find("PASS: reject ZIP traversal\nPASS: rejected ZIP leaves target unchanged: traversal\n"),
            std::string::npos);
  expectNothingLeft();
}

TEST(SelfTestMode, OnlyTheExactFlagSelectsIt) {
  // Anything but the whole, exact argument is no self-test: an option the
  // command line does not know, told on standard error, with no self-test
  // output at all.
  for (std::string flag : {"--self-test=1", "--Self-Test", "-self-test", "--self-tests"}) {
    SCOPED_TRACE(flag);
    Outcome run = execute({VOSTREL_PROGRAM, flag, "--fixtures", "/nonexistent"},
                          {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("TEST FAILED"), std::string::npos) << run.err;
    EXPECT_FALSE(run.err.empty());  // the command line says what is wrong
  }
}

}  // namespace
}  // namespace vostrel
