// The install transaction held still at the moment the extractor first reads
// the payload (fanotify permission events, which only Linux has): what
// install() does when the payload, the staging directory or the target
// change while the extractor runs. The rest of the transaction's tests, which
// every system runs, are in install_test.cpp.
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "archive/digest.h"
#include "base/fs_test_hooks.h"
#include "engine/engine.h"
#include "testsupport/extraction_hook.h"
#include "testsupport/install_fixture.h"
#include "testsupport/texts.h"
#include "tools/zipwriter.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::Snapshot;
using support::writeFileWithParents;
using support::readWholeFile;
using support::snapshot;
using namespace support::texts;

using support::ExtractionHook;
using Outcome = support::InstallSandbox::Outcome;

// The add-on's five files as the payload carries them, as archive entries.
std::vector<zipwriter::Entry> addonEntries() {
  const Snapshot installed = support::installedTree();
  std::vector<zipwriter::Entry> entries;
  for (const auto& [name, digest] : manifest)
    entries.push_back(zipwriter::file(name, installed.at(path(name).filename().string()).content));
  return entries;
}

std::string archiveOf(std::vector<zipwriter::Entry> entries) {
  zipwriter::Archive archive;
  archive.entries = std::move(entries);
  return zipwriter::write(archive);
}

zipwriter::Entry& entryNamed(std::vector<zipwriter::Entry>& entries, const std::string& name) {
  for (auto& entry : entries)
    if (entry.name == name) return entry;
  throw std::runtime_error("no entry " + name);
}

class InstallTest : public ::testing::Test {
protected:
  void TearDown() override {
    fm::setFaults({});
    EXPECT_TRUE(box.stagingLeft().empty()) << "a staging directory was left behind";
    EXPECT_FALSE(fs::exists(box.root() / "config" / "userpref.blend")) << "Blender's preferences were written";
  }

  // The one staging directory that exists while the extractor runs.
  path stagingNow() const {
    const std::vector<path> found = box.stagingLeft();
    if (found.size() != 1) throw std::runtime_error("expected one staging directory");
    return found.front();
  }

  support::InstallSandbox box;
  const Snapshot fresh = support::installedTree();
};

// ---------------------------------------------------------------------------
// Failures while the payload is being extracted and proved. The hook runs
// while the extractor is held at the payload's door: it can replace the
// archive behind install()'s back, change the target, or plant faults on the
// staging directory whose name only exists from then on.

TEST_F(InstallTest, FailuresDuringExtractionAndProof) {
  if (!ExtractionHook::available()) GTEST_SKIP() << "fanotify permission events need root";
  enum class After { unchanged, oldBackInPlace, installed };
  path staging;
  const path outside = box.dir / "outside.py";
  Snapshot targetAtExtraction;  // the home and the old add-on as the
  Snapshot oldAtExtraction;     // extractor starts
  const struct {
    const char* name;
    std::function<std::optional<std::string>()> action;
    Outcome::Kind kind;
    std::function<std::string()> message;  // empty for a platform error
    std::function<std::optional<path>()> errorPath;
    After after;
  } cases[] = {
      {"payload swapped for one with a changed file",
       [] {
         auto entries = addonEntries();
         entryNamed(entries, "vostrel/__init__.py").data += "\n# changed\n";
         return archiveOf(entries);
       },
       Outcome::Kind::installError, [] { return kShown.stagedFileDamaged(); },
       [] { return std::optional<path>(); }, After::unchanged},
      {"payload swapped for one that lacks a file",
       [] {
         auto entries = addonEntries();
         entries.pop_back();
         return archiveOf(entries);
       },
       Outcome::Kind::systemError, [] { return std::string(); },
       [] { return std::optional<path>(std::prev(manifest.end())->first); }, After::unchanged},
      {"payload swapped for one with a link in place of __init__.py",
       [&] {
         auto entries = addonEntries();
         writeFileWithParents(outside, entryNamed(entries, "vostrel/__init__.py").data);
         auto& link = entryNamed(entries, "vostrel/__init__.py");
         link.data = outside.string();
         link.externalAttributes = 0120777u << 16;
         return archiveOf(entries);
       },
       Outcome::Kind::installError, [&] { return kShown.linkRefused((staging / "vostrel" / "__init__.py").string()); },
       [] { return std::optional<path>(); }, After::unchanged},
      {"payload swapped for one with an extra file",
       [] {
         auto entries = addonEntries();
         entries.push_back(zipwriter::file("vostrel/extra.py", "print('unproved')\n"));
         return archiveOf(entries);
       },
       Outcome::Kind::installError, [] { return kShown.stagedFileDamaged(); },
       [] { return std::optional<path>(); }, After::unchanged},
      {"a staged file's permissions cannot be set",
       [&] {
         fm::setFaults({{fm::Operation::setPermissions, staging / manifest.begin()->first, EPERM}});
         return std::nullopt;
       },
       Outcome::Kind::systemError, [] { return std::string(); },
       [] { return std::optional<path>(manifest.begin()->first); }, After::unchanged},
      {"the staged add-on folder's permissions cannot be set",
       [&] {
         fm::setFaults({{fm::Operation::setPermissions, staging / "vostrel", EPERM}});
         return std::nullopt;
       },
       Outcome::Kind::systemError, [] { return std::string(); },
       [] { return std::optional<path>("vostrel"); }, After::unchanged},
      {"the target changes meanwhile",
       [&] {
         writeFileWithParents(box.addon() / "__init__.py", "print('someone else')\n");
         return std::nullopt;
       },
       Outcome::Kind::installError, [] { return kShown.unidentified(); },
       [] { return std::optional<path>(); }, After::unchanged},
      {"moving the new add-on in fails after the backup",
       [&] {
         fm::setFaults({{fm::Operation::move, staging / "vostrel", ENOSPC}});
         return std::nullopt;
       },
       Outcome::Kind::systemError, [] { return std::string(); },
       [&] { return std::optional<path>(box.addon()); }, After::oldBackInPlace},
      {"removing the staging directory fails",
       [&] {
         fm::setFaults({{fm::Operation::removeOwn, staging, EBUSY}});
         return std::nullopt;
       },
       Outcome::Kind::returned, [] { return std::string(); }, [] { return std::optional<path>(); },
       After::installed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    box.makeOldAddon();
    staging.clear();

    Outcome outcome;
    {
      ExtractionHook hook(box.payload, [&] {
        staging = stagingNow();
        std::optional<std::string> content = c.action();
        targetAtExtraction = snapshot(box.home);
        oldAtExtraction = snapshot(box.addon());
        return content;
      });
      outcome = box.install();
      hook.stop();
      EXPECT_TRUE(hook.fired());
      EXPECT_EQ(hook.problem(), "");
    }
    fm::setFaults({});
    writeFileWithParents(box.payload, readWholeFile(VOSTREL_PAYLOAD_ZIP));

    EXPECT_TRUE(support::matches(outcome, {c.kind, c.message(), 0, c.errorPath()}));
    EXPECT_TRUE(box.locate(oldAtExtraction).kept())
        << "the previous add-on is neither in place nor in a backup entry";
    switch (c.after) {
      case After::unchanged:
        EXPECT_EQ(snapshot(box.home), targetAtExtraction);
        break;
      case After::oldBackInPlace:
        EXPECT_EQ(snapshot(box.addon()), oldAtExtraction);
        EXPECT_TRUE(box.backupEntries().empty());
        break;
      case After::installed:
        EXPECT_EQ(snapshot(box.addon()), fresh);
        // The removal's failure changed nothing; clear what it left.
        ASSERT_EQ(box.stagingLeft().size(), 1u);
        fs::remove_all(box.stagingLeft().front());
        break;
    }
    EXPECT_TRUE(box.stagingLeft().empty());
  }
}

// Across file systems the new add-on is copied into place; when the staged
// original cannot be removed afterwards, the copy stands where the old
// add-on was, so the old one must stay in its backup entry.
TEST_F(InstallTest, OccupiedAddonPlaceKeepsTheOldOneInItsBackup) {
  if (!ExtractionHook::available()) GTEST_SKIP() << "fanotify permission events need root";
  if (const std::optional<std::string> why = box.stageOnAnotherFileSystem()) GTEST_SKIP() << *why;
  box.makeOldAddon();
  const Snapshot old = snapshot(box.addon());

  Outcome outcome;
  {
    ExtractionHook hook(box.payload, [&] {
      fm::setFaults({{fm::Operation::remove, stagingNow() / "vostrel", EBUSY}});
      return std::nullopt;
    });
    outcome = box.install();
    hook.stop();
    EXPECT_TRUE(hook.fired());
    EXPECT_EQ(hook.problem(), "");
  }
  fm::setFaults({});

  EXPECT_EQ(outcome.kind, Outcome::Kind::systemError) << outcome.message;
  EXPECT_EQ(snapshot(box.addon()), fresh);
  const std::vector<path> entries = box.backupEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(snapshot(entries.front()), old);
}

}  // namespace
}  // namespace vostrel
