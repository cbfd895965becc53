// The install transaction on real files: real archives, the real extractor,
// real failures wherever one can be provoked, and the file-system layer's
// planted faults only where running as root would let the real one through.
// After every failure the disk is inspected: staging gone, target as it was,
// and the previous add-on never lost. The failures provoked while the
// extractor is held at its first read need fanotify, and are in
// install-linux_test.cpp.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "archive/digest.h"
#include "archive/extractor.h"
#include "archive/zip.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "engine/engine.h"
#include "testsupport/install_fixture.h"
#include "testsupport/process.h"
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

using Outcome = support::InstallSandbox::Outcome;

std::string messageOfValidation(std::string_view bytes) {
  return support::resultOf([&] { validateZIP(bytes); }).message;
}

// The offset of the first entry's data: the local header is 30 bytes, then
// the name and the extra field whose lengths it gives at offsets 26 and 28.
std::size_t firstDataOffset(const std::string& zip) {
  auto field = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                    static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  return 30 + field(26) + field(28);
}

class InstallTest : public ::testing::Test {
protected:
  void TearDown() override {
    fm::setFaults({});
    EXPECT_TRUE(box.stagingLeft().empty()) << "a staging directory was left behind";
    EXPECT_FALSE(fs::exists(box.root() / "config" / "userpref.blend")) << "Blender's preferences were written";
  }

  support::InstallSandbox box;
  const Snapshot fresh = support::installedTree();
};

// ---------------------------------------------------------------------------
// Installations that succeed

TEST_F(InstallTest, UnconfirmedDoesNothingAtAll) {
  box.makeOldAddon();
  const struct {
    const char* name;
    Target target;
    path payload;
  } cases[] = {
      {"acceptable target", box.target(), box.payload},
      {"version below 5.2", box.target("4.3"), box.payload},
      {"root outside the Blender folder", {"5.2", box.dir / "evil", "x"}, box.payload},
      {"payload missing", box.target(), box.dir / "absent.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot before = snapshot(box.dir.path());
    const Outcome outcome = box.install(c.target, c.payload, false);
    EXPECT_EQ(outcome.kind, Outcome::Kind::returned) << outcome.message;
    EXPECT_FALSE(outcome.backup);
    EXPECT_EQ(snapshot(box.dir.path()), before);
  }
}

// A version known only from the application: every folder down to
// scripts/addons is made, each with exactly 0755 whatever the umask.
class FirstInstallTest : public InstallTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(FirstInstallTest, CreatesEveryMissingFolderWithExactPermissions) {
  ::umask(GetParam());
  box.makeApplication("5.2.0");
  ASSERT_FALSE(fs::exists(box.home / "Library"));

  const Outcome outcome = box.install();

  ASSERT_EQ(outcome.kind, Outcome::Kind::returned) << outcome.message;
  EXPECT_FALSE(outcome.backup);
  EXPECT_EQ(snapshot(box.addon()), fresh);
  for (const auto& [name, item] : snapshot(box.home / "Library")) {
    if (path(name).parent_path().filename() == "vostrel") continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(item.type, 'd');
    EXPECT_EQ(item.mode, 0755u);
  }
  EXPECT_FALSE(fs::exists(box.backups()));
}

INSTANTIATE_TEST_SUITE_P(Umasks, FirstInstallTest, ::testing::Values(mode_t{077}, mode_t{022}, mode_t{0}));

TEST_F(InstallTest, ReplacementKeepsTheOldAddonInAUniqueBackupEntry) {
  box.makeOldAddon();
  const Snapshot old = snapshot(box.addon());
  const Snapshot sibling = snapshot(box.addons() / "sibling");

  const Outcome first = box.install();
  ASSERT_EQ(first.kind, Outcome::Kind::returned) << first.message;
  ASSERT_TRUE(first.backup);
  EXPECT_EQ(snapshot(box.addon()), fresh);
  EXPECT_FALSE(fs::exists(box.addon() / "old.txt"));
  EXPECT_EQ(first.backup->parent_path(), box.backups());
  EXPECT_TRUE(std::regex_match(first.backup->filename().string(),
                               std::regex("vostrel-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ-"
                                          "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << *first.backup;
  EXPECT_EQ(snapshot(*first.backup), old) << "the backup differs from the add-on it replaced";
  EXPECT_EQ(fm::attributes(box.backups()).permissions, 0700u);
  const Snapshot firstNew = snapshot(box.addon());

  const Outcome second = box.install();
  ASSERT_EQ(second.kind, Outcome::Kind::returned) << second.message;
  ASSERT_TRUE(second.backup);
  EXPECT_NE(*second.backup, *first.backup);
  EXPECT_EQ(snapshot(*first.backup), old);
  EXPECT_EQ(snapshot(*second.backup), firstNew);
  EXPECT_EQ(box.backupEntries().size(), 2u);
  EXPECT_EQ(snapshot(box.addon()), fresh);

  EXPECT_EQ(snapshot(box.addons() / "sibling"), sibling);
}

// A root spelled with "." and ".." names the same folder; what is written and
// returned uses its clean form.
TEST_F(InstallTest, RootWithDotComponentsInstallsAtTheCleanLocation) {
  box.makeOldAddon();
  const Target target{"5.2", box.root() / "." / "scripts" / "..", kUser};
  const Outcome outcome = box.install(target, box.payload);
  ASSERT_EQ(outcome.kind, Outcome::Kind::returned) << outcome.message;
  ASSERT_TRUE(outcome.backup);
  EXPECT_EQ(outcome.backup->parent_path(), box.backups());
  EXPECT_EQ(snapshot(box.addon()), fresh);
}

// The extractor is handed an absolute path even when the caller's is
// relative, so it opens the file whose bytes were judged: a bare "-" would
// otherwise mean its standard input.
TEST_F(InstallTest, RelativePayloadPathIsReadAndExtractedFromTheSameFile) {
  box.makeVersion();
  struct WorkingDirectory {
    path saved = fs::current_path();
    ~WorkingDirectory() { fs::current_path(saved); }
  } restore;
  fs::current_path(box.dir.path());
  for (const char* name : {"Vostrel-0.3.0.zip", "-"}) {
    SCOPED_TRACE(name);
    fs::remove_all(box.root() / "scripts");
    if (!fs::exists(name)) fs::copy_file(box.payload, name);
    const Outcome outcome = box.install(box.target(), name);
    ASSERT_EQ(outcome.kind, Outcome::Kind::returned) << outcome.message;
    EXPECT_EQ(snapshot(box.addon()), fresh);
  }
}

// The temporary directory is used in its resolved form, so a TMPDIR behind a
// link still stages where the guard accepts it.
TEST_F(InstallTest, TemporaryDirectoryBehindALinkIsResolved) {
  box.makeVersion();
  const path link = box.dir / "tmp-link";
  fs::create_directory_symlink(box.temporary(), link);
  const support::ScopedEnvironment temporary("TMPDIR", link.c_str());
  const Outcome outcome = box.install();
  ASSERT_EQ(outcome.kind, Outcome::Kind::returned) << outcome.message;
  EXPECT_EQ(snapshot(box.addon()), fresh);
}

// /tmp is often another file system than the home: the staged add-on then
// has to be copied into place, permissions and all.
TEST_F(InstallTest, StagingOnAnotherFileSystem) {
  if (const std::optional<std::string> why = box.stageOnAnotherFileSystem()) GTEST_SKIP() << *why;
  box.makeOldAddon();
  const Snapshot old = snapshot(box.addon());

  const Outcome outcome = box.install();

  ASSERT_EQ(outcome.kind, Outcome::Kind::returned) << outcome.message;
  EXPECT_EQ(snapshot(box.addon()), fresh);
  ASSERT_TRUE(outcome.backup);
  EXPECT_EQ(snapshot(*outcome.backup), old);
  EXPECT_TRUE(box.stagingLeft().empty());
}

// ---------------------------------------------------------------------------
// Refusals before anything is written: the disk stays exactly as it was, and
// no Blender folder appears that was not there.

TEST_F(InstallTest, RefusedTargetsChangeNothing) {
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::function<Target()> target;
    std::function<std::string()> message;
  } cases[] = {
      {"version below 5.2",
       [&] { box.makeVersion("4.3"); },
       [&] { return box.target("4.3"); },
       [] { return std::string(kNotDetected); }},
      {"root beside the user folders",
       [&] { box.makeVersion(); },
       [&] { return Target{"5.2", box.engine.base().parent_path() / "evil", "x"}; },
       [] { return std::string(kNotDetected); }},
      {"version nowhere to be found",
       [] {},
       [&] { return box.target(); },
       [] { return std::string(kNotDetected); }},
      {"link in place of the add-on",
       [&] {
         box.makeOldAddon();
         fs::remove_all(box.addon());
         fs::create_directory_symlink(box.addons() / "sibling", box.addon());
       },
       [&] { return box.target(); },
       [&] { return kShown.linkRefused(box.addon().string()); }},
      {"link in place of __init__.py",
       [&] {
         box.makeOldAddon();
         writeFileWithParents(box.dir / "elsewhere.py", readWholeFile(box.addon() / "__init__.py"));
         fs::remove(box.addon() / "__init__.py");
         fs::create_symlink(box.dir / "elsewhere.py", box.addon() / "__init__.py");
       },
       [&] { return box.target(); },
       [&] { return kShown.linkRefused((box.addon() / "__init__.py").string()); }},
      {"unrelated add-on named vostrel",
       [&] {
         box.makeOldAddon();
         writeFileWithParents(box.addon() / "__init__.py", "print('someone else')\n");
       },
       [&] { return box.target(); },
       [] { return kShown.unidentified(); }},
      {"file where scripts/addons should be",
       [&] {
         box.makeVersion();
         writeFileWithParents(box.addons(), "not a folder");
       },
       [&] { return box.target(); },
       [&] { return kShown.notDirectory(box.addons().string()); }},
      {"file named vostrel",
       [&] {
         box.makeVersion();
         writeFileWithParents(box.addon(), "not a folder");
       },
       [&] { return box.target(); },
       [] { return kShown.notPlainDirectory(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    c.prepare();
    const Snapshot before = snapshot(box.dir.path());

    const Outcome outcome = box.install(c.target(), box.payload);

    EXPECT_TRUE(support::matches(outcome, {Outcome::Kind::installError, c.message()}));
    EXPECT_EQ(snapshot(box.dir.path()), before);
  }
}

TEST_F(InstallTest, RefusedPayloadsCreateNoBlenderFolder) {
  box.makeApplication("5.2");  // a first installation would create everything
  const std::string real = readWholeFile(box.payload);
  std::string flipped = real;
  flipped[firstDataOffset(real)] = static_cast<char>(flipped[firstDataOffset(real)] ^ 0x01);
  ASSERT_EQ(messageOfValidation(flipped), "") << "the flipped byte must pass the structural rules";

  const struct {
    const char* name;
    std::function<void()> prepare;
    Outcome::Kind kind;
    std::string message;  // empty for a platform error
  } cases[] = {
      {"payload missing", [&] { fs::remove(box.payload); }, Outcome::Kind::systemError, ""},
      {"payload is a folder",
       [&] {
         fs::remove(box.payload);
         fs::create_directory(box.payload);
       },
       Outcome::Kind::systemError, ""},
      {"empty payload", [&] { writeFileWithParents(box.payload, ""); }, Outcome::Kind::installError,
       messageOfValidation("")},
      {"truncated payload", [&] { writeFileWithParents(box.payload, real.substr(0, real.size() - 7)); },
       Outcome::Kind::installError, messageOfValidation(real.substr(0, real.size() - 7))},
      {"one data byte flipped", [&] { writeFileWithParents(box.payload, flipped); }, Outcome::Kind::installError,
       kShown.payloadDamaged()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(box.payload);
    writeFileWithParents(box.payload, real);
    c.prepare();
    const Snapshot before = snapshot(box.dir.path());

    const Outcome outcome = box.install();

    EXPECT_TRUE(support::matches(outcome, {c.kind, c.message}));
    EXPECT_EQ(snapshot(box.dir.path()), before);
    EXPECT_FALSE(fs::exists(box.home / "Library"));
  }
}

TEST_F(InstallTest, UnusableTemporaryDirectoryChangesNothing) {
  box.makeOldAddon();
  writeFileWithParents(box.dir / "plain-file", "x");
  const struct {
    const char* name;
    path folder;
    Outcome::Kind kind;
    std::string message;
  } cases[] = {
      {"temporary directory missing", box.dir / "no-such-folder", Outcome::Kind::installError,
       kShown.noTemporaryDirectory()},
      {"temporary directory is a file", box.dir / "plain-file", Outcome::Kind::systemError, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::ScopedEnvironment temporary("TMPDIR", c.folder.c_str());
    const Snapshot before = snapshot(box.dir.path());
    const Outcome outcome = box.install();
    EXPECT_TRUE(support::matches(outcome, {c.kind, c.message}));
    EXPECT_EQ(snapshot(box.dir.path()), before);
  }
}

// ---------------------------------------------------------------------------
// Failures after the staging directory exists

// The extractor really fails: no file it writes may grow past a few bytes.
TEST_F(InstallTest, FailedExtractionLeavesTargetAndNoStaging) {
  box.makeOldAddon();
  const Snapshot before = snapshot(box.home);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tiny = saved;
  tiny.rlim_cur = 16;
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const Outcome outcome = box.install();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_EQ(outcome.kind, Outcome::Kind::installError);
  EXPECT_TRUE(saidBy(outcome.message, kShown.extractionFailed)) << outcome.message;
  EXPECT_EQ(snapshot(box.home), before);
}

// The proof after extraction, by any user: the extractor is a stand-in
// script that runs the real one with the arguments install() gave and then
// changes what was unpacked, as a payload replaced on disk after its digest
// was taken could, or changes the target, as another program could while
// the extractor runs.
class StandInExtractorTest : public InstallTest {
protected:
  // An engine whose extractor runs the platform's and then `action`, a shell
  // command run in the staging directory. The stand-in notes that directory
  // in stagingSeen().
  Engine engineThatThen(const std::string& action) const {
    writeFileWithParents(script, "#!/bin/sh\n"
                "# The real extractor first, with every argument as given.\n" +
                    quoted(kExtractor) + " \"$@\" || exit\n" +
                    "for staging; do :; done  # the staging directory comes last\n"
                    "cd \"$staging\" && printf '%s' \"$(pwd -P)\" > " +
                    quoted(seen) + " || exit\n" + action + "\n");
    fs::permissions(script, fs::perms(0755));
    return Engine{box.home, box.app, script};
  }

  path stagingSeen() const { return fs::exists(seen) ? path(readWholeFile(seen)) : path(); }

  // A path written as one shell word.
  static std::string quoted(const path& item) {
    std::string word = "'";
    for (const char c : item.string()) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }

  const path script = box.dir / "extractor.sh";
  const path seen = box.dir / "staging-seen";
};

// The stand-in itself is faithful: when it changes nothing, the installation
// succeeds, so every refusal below comes from the change it made.
TEST_F(StandInExtractorTest, ChangingNothingInstalls) {
  box.makeOldAddon();
  const Outcome outcome = support::InstallSandbox::install(engineThatThen("true"), box.target(), box.payload);
  ASSERT_EQ(outcome.kind, Outcome::Kind::returned) << outcome.message;
  EXPECT_TRUE(stagingSeen().string().starts_with(box.temporary().string())) << stagingSeen();
  EXPECT_EQ(snapshot(box.addon()), fresh);
}

// What was unpacked is changed: every file's digest, the link guard on each
// file and the rule that nothing but the manifest's files may be staged
// refuse it, and the old add-on stays where it was.
TEST_F(StandInExtractorTest, ChangedExtractionIsRefusedBeforeAnyWrite) {
  const std::string last = std::prev(manifest.end())->first;  // proved last
  const path outside = box.dir / "outside";
  const struct {
    const char* name;
    std::string action;
    Outcome::Kind kind;
    std::function<std::string(const path& staging)> message;        // empty for a platform error
    std::function<std::optional<path>(const path& staging)> errorPath;  // nothing when not a platform error
  } cases[] = {
      {"adds a file to the add-on", "echo \"print('unproved')\" > vostrel/extra.py", Outcome::Kind::installError,
       [](const path&) { return kShown.stagedFileDamaged(); }, [](const path&) { return std::nullopt; }},
      {"adds a file beside the add-on", "echo x > extra.txt", Outcome::Kind::installError,
       [](const path&) { return kShown.stagedFileDamaged(); }, [](const path&) { return std::nullopt; }},
      {"adds an empty folder to the add-on", "mkdir vostrel/presets", Outcome::Kind::installError,
       [](const path&) { return kShown.stagedFileDamaged(); }, [](const path&) { return std::nullopt; }},
      {"changes a file", "echo '# changed' >> " + quoted(last), Outcome::Kind::installError,
       [](const path&) { return kShown.stagedFileDamaged(); }, [](const path&) { return std::nullopt; }},
      // The same bytes behind a link: only the link guard can tell.
      {"replaces a file by a link to the same bytes",
       "mv vostrel/__init__.py " + quoted(outside) + " && ln -s " + quoted(outside) + " vostrel/__init__.py",
       Outcome::Kind::installError,
       [](const path& staging) { return kShown.linkRefused((staging / "vostrel" / "__init__.py").string()); },
       [](const path&) { return std::nullopt; }},
      {"replaces the add-on folder by a link to the same files",
       "mv vostrel " + quoted(outside) + " && ln -s " + quoted(outside) + " vostrel", Outcome::Kind::installError,
       [](const path& staging) { return kShown.linkRefused((staging / "vostrel").string()); },
       [](const path&) { return std::nullopt; }},
      // Named as it stands in the add-on: the staging path is gone by the
      // time anyone reads the message.
      {"removes a file", "rm " + quoted(last), Outcome::Kind::systemError, [](const path&) { return std::string(); },
       [&](const path&) { return std::optional<path>(last); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    fs::remove_all(outside);
    fs::remove_all(seen);
    box.makeOldAddon();
    const Snapshot before = snapshot(box.home);

    const Outcome outcome = support::InstallSandbox::install(engineThatThen(c.action), box.target(), box.payload);

    const path staging = stagingSeen();
    ASSERT_FALSE(staging.empty()) << "the stand-in did not run";
    EXPECT_TRUE(support::matches(outcome, {c.kind, c.message(staging), 0, c.errorPath(staging)}));
    EXPECT_EQ(snapshot(box.home), before) << "the Blender folders changed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging))) << "the staging directory is left";
    EXPECT_TRUE(box.stagingLeft().empty());
  }
}

// The target turns unacceptable while the extractor runs: the check right
// before the first write refuses it, and nothing is moved, made or removed in
// the Blender folders beyond what the other program did.
TEST_F(StandInExtractorTest, TargetSpoiledDuringExtractionIsRefusedBeforeAnyWrite) {
  const path planted = box.dir / "planted";
  const struct {
    const char* name;
    bool oldAddon;                         // else a first installation
    std::function<void()> prepare;         // makes `planted`, or leaves it absent
    std::function<path()> at;              // where the stand-in moves it
    std::function<std::string()> message;
  } cases[] = {
      {"a link planted where the add-on goes", false,
       [&] {
         fs::create_directories(box.dir / "elsewhere");
         fs::create_directory_symlink(box.dir / "elsewhere", planted);
       },
       [&] { return box.addon(); }, [&] { return kShown.linkRefused(box.addon().string()); }},
      {"a foreign vostrel folder planted where the add-on goes", false,
       [&] { writeFileWithParents(planted / "__init__.py", "print('someone else')\n"); }, [&] { return box.addon(); },
       [] { return kShown.unidentified(); }},
      {"the old add-on replaced by a foreign vostrel folder", true,
       [&] { writeFileWithParents(planted / "__init__.py", "print('someone else')\n"); }, [&] { return box.addon(); },
       [] { return kShown.unidentified(); }},
      {"a file planted in place of scripts/addons", true, [&] { writeFileWithParents(planted, "not a folder"); },
       [&] { return box.addons(); }, [&] { return kShown.notDirectory(box.addons().string()); }},
      {"the version folder removed", true, [] {}, [&] { return box.root(); },
       [] { return std::string(kNotDetected); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    fs::remove_all(planted);
    fs::remove_all(box.dir / "elsewhere");
    fs::remove_all(seen);
    if (c.oldAddon) {
      box.makeOldAddon();
    } else {
      box.makeVersion();
      fs::create_directories(box.addons());
    }
    c.prepare();
    // The home as the other program leaves it: `planted` in place of
    // whatever was at its spot.
    const std::string spot = c.at().lexically_relative(box.home).string();
    Snapshot expected = support::without(snapshot(box.home), spot);
    for (const auto& [name, item] : snapshot(planted)) expected[name.empty() ? spot : spot + "/" + name] = item;

    std::string action = "rm -rf " + quoted(c.at());
    if (fs::exists(fs::symlink_status(planted))) action += " && mv " + quoted(planted) + " " + quoted(c.at());

    const Outcome outcome = support::InstallSandbox::install(engineThatThen(action), box.target(), box.payload);

    const path staging = stagingSeen();
    ASSERT_FALSE(staging.empty()) << "the stand-in did not run";
    EXPECT_TRUE(support::matches(outcome, {Outcome::Kind::installError, c.message()}));
    EXPECT_EQ(snapshot(box.home), expected) << "the installer wrote to the Blender folders";
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging))) << "the staging directory is left";
    EXPECT_TRUE(box.stagingLeft().empty());
  }
}

// Place is made and the old add-on is moved aside, then a later step fails.
// Faults stand in where root would succeed; every case keeps the old add-on.
TEST_F(InstallTest, FailuresWhilePlacing) {
  enum class After { unchanged, oldInPlace, oldBackInPlace };
  const struct {
    const char* name;
    std::function<void()> prepare;       // after the old add-on is made
    std::function<std::vector<fm::Fault>()> faults;
    Outcome::Kind kind;
    std::function<std::string()> message;  // empty for a platform error
    After after;
  } cases[] = {
      {"backup folder is a link",
       [&] {
         fs::create_directory(box.home / "elsewhere");
         fs::create_directory_symlink(box.home / "elsewhere", box.backups());
       },
       [] { return std::vector<fm::Fault>{}; }, Outcome::Kind::installError,
       [&] { return kShown.linkRefused(box.backups().string()); }, After::unchanged},
      {"backup folder is a file", [&] { writeFileWithParents(box.backups(), "x"); }, [] { return std::vector<fm::Fault>{}; },
       Outcome::Kind::systemError, [] { return std::string(); }, After::unchanged},
      {"moving the old add-on aside fails", [] {},
       [&] { return std::vector<fm::Fault>{{fm::Operation::move, box.addon(), EXDEV}}; }, Outcome::Kind::systemError,
       [] { return std::string(); }, After::oldInPlace},
      {"making scripts/addons fails after the backup", [] {},
       [&] { return std::vector<fm::Fault>{{fm::Operation::createDirectory, box.addons(), ENOSPC}}; },
       Outcome::Kind::systemError, [] { return std::string(); }, After::oldBackInPlace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    box.makeOldAddon();
    const Snapshot old = snapshot(box.addon());
    c.prepare();
    const Snapshot before = snapshot(box.home);
    fm::setFaults(c.faults());

    const Outcome outcome = box.install();
    fm::setFaults({});

    EXPECT_TRUE(support::matches(outcome, {c.kind, c.message()}));
    EXPECT_TRUE(box.locate(old).kept()) << "the previous add-on is neither in place nor in a backup entry";
    switch (c.after) {
      case After::unchanged:
        EXPECT_EQ(snapshot(box.home), before);
        break;
      case After::oldInPlace:
      case After::oldBackInPlace:
        // Everything as before: the backup folder made for the old add-on
        // goes again with it.
        EXPECT_EQ(snapshot(box.addon()), old);
        EXPECT_EQ(snapshot(box.home), before);
        break;
    }
    EXPECT_TRUE(box.stagingLeft().empty());
  }
}

// Another installation of the same version, started at the same time, puts
// its add-on into the place this one found empty (or emptied, by moving the
// old add-on aside) just before this one moves its own in: the loser says
// so in its own words, never the system's "File exists", and the winner's
// add-on and the old one's backup stay as they are.
TEST_F(InstallTest, ARivalInstallationThatWonThePlaceIsToldInWords) {
  const struct {
    const char* name;
    bool oldAddon;
  } cases[] = {{"a first installation", false}, {"a replacement", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    box.makeVersion();
    if (c.oldAddon) box.makeOldAddon();
    const Snapshot old = snapshot(box.addon());
    const path addon = box.addon();
    // The rival's moment: the staged add-on is about to move in.
    fm::setBeforeEachOperation([addon](fm::Operation operation, const path& item) {
      if (operation != fm::Operation::move || item.filename() != "vostrel" ||
          !item.parent_path().filename().string().starts_with("Vostrel-stage-"))
        return;
      writeFileWithParents(addon / "__init__.py", "# the rival's add-on\n");
    });
    const Outcome outcome = box.install();
    fm::setBeforeEachOperation({});

    EXPECT_TRUE(support::matches(outcome, {Outcome::Kind::systemError, placeTakenByAnother(addon)}));
    EXPECT_EQ(support::readWholeFile(addon / "__init__.py"), "# the rival's add-on\n");
    if (c.oldAddon) {
      EXPECT_EQ(box.locate(old).inBackups, 1) << "the old add-on is not whole in its backup";
    } else {
      EXPECT_FALSE(fs::exists(box.backups()));
    }
    EXPECT_TRUE(box.stagingLeft().empty());
  }
}

// A first installation whose last steps fail: nothing to restore, the error
// reaches the caller as it was.
TEST_F(InstallTest, FirstInstallFailingToPlace) {
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::vector<fm::Fault> faults;
    path errorPath;
  } cases[] = {
      // Real: the home's Library folder is a file, so nothing can be made below it.
      {"Library is a file", [&] { writeFileWithParents(box.home / "Library", "x"); }, {}, box.home / "Library"},
      {"moving the new add-on in fails", [&] { box.makeVersion(); }, {{fm::Operation::move, box.addon(), ENOSPC}}, box.addon()},
  };
  box.makeApplication("5.2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    c.prepare();
    fm::setFaults(c.faults);
    const Outcome outcome = box.install();
    fm::setFaults({});

    EXPECT_TRUE(support::matches(outcome, {Outcome::Kind::systemError, "", 0, c.errorPath}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.addon())));
    EXPECT_FALSE(fs::exists(box.backups()));
    EXPECT_TRUE(box.stagingLeft().empty());
  }
}

// Moving the old add-on back fails too: the user learns where it is. Made
// real with a sticky backup folder owned by root, from which `nobody` may put
// an entry in but not take root's entry out again.
TEST_F(InstallTest, FailedRecoveryNamesTheBackup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the old add-on an owner the installer is not";
  box.makeOldAddon();
  // Everything belongs to nobody but the old add-on, which root owns and
  // nobody may read and move.
  ASSERT_TRUE(box.giveToNobody());
  ASSERT_EQ(::lchown(box.addon().c_str(), 0, 0), 0);
  for (const auto& item : fs::recursive_directory_iterator(box.addon())) {
    ASSERT_EQ(::lchown(item.path().c_str(), 0, 0), 0) << item.path();
    fs::permissions(item.path(), fs::perms(item.is_directory() ? 0755 : 0644));
  }
  // Moving a folder to another parent needs write access to the folder itself.
  fs::permissions(box.addon(), fs::perms(0777));
  fs::create_directory(box.backups());
  fs::permissions(box.backups(), fs::perms(01777));
  ::chown(box.backups().c_str(), 0, 0);
  const Snapshot oldAsPrepared = snapshot(box.addon());

  const std::string message = support::unprivileged([&] {
    fm::setFaults({{fm::Operation::createDirectory, box.addons(), ENOSPC}});
    const Outcome outcome = box.install();
    return outcome.kind == Outcome::Kind::installError ? outcome.message : "not an InstallError: " + outcome.message;
  });

  const std::vector<path> entries = box.backupEntries();
  ASSERT_EQ(entries.size(), 1u) << message;
  EXPECT_EQ(message, kShown.recoveryFailed(entries.front().string()));
  EXPECT_EQ(snapshot(entries.front()), oldAsPrepared);
  EXPECT_FALSE(fs::exists(box.addon()));
}

}  // namespace
}  // namespace vostrel
