// Bad inputs at the installer's edges: payloads that are no archive at all
// or far too large, Info.plists in every form Blender.app could bring, and
// version folders with odd names. Each is answered by its message, and
// nothing is written: the home is byte for byte as before and no staging
// directory is left.
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "engine/engine.h"
#include "testsupport/install_fixture.h"
#include "testsupport/plist.h"
#include "testsupport/process.h"
#include "testsupport/result.h"
#include "testsupport/sanitizers.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::writeFileWithParents;
using support::Snapshot;
using support::snapshot;

using support::Result;
using support::binaryPlist;
using support::resultOf;
using support::xmlPlist;
using namespace support::texts;

class EdgesTest : public ::testing::Test {
protected:
  Result install(const Target& target, const path& payload) { return box.install(target, payload); }
  Result install(const path& payload) { return install(box.target(), payload); }

  // Nothing written anywhere the installer may write.
  void expectNothingWritten(const Snapshot& before) {
    EXPECT_EQ(snapshot(box.home), before) << "the home changed";
    EXPECT_TRUE(box.stagingLeft().empty()) << "a staging directory was left";
  }

  support::InstallSandbox box;
};

// ---------------------------------------------------------------------------
// Payloads

TEST_F(EdgesTest, PayloadsThatAreNoArchiveAreRefusedBeforeAnythingIsWritten) {
  box.makeOldAddon();
  const path payload = box.dir / "edge.zip";
  const struct {
    const char* name;
    std::function<void()> make;
    Result::Kind kind;
    std::string message;  // an InstallError's
    int code;             // a SystemError's, on the payload itself
  } cases[] = {
      {"a directory", [&] { fs::create_directory(payload); }, Result::Kind::systemError, "", EISDIR},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(payload.c_str(), 0600), 0); }, Result::Kind::systemError, "", EINVAL},
      {"missing", [] {}, Result::Kind::systemError, "", ENOENT},
      {"empty", [&] { writeFileWithParents(payload, ""); }, Result::Kind::installError, kShown.zipSizeInvalid(), 0},
      {"21 bytes", [&] { writeFileWithParents(payload, std::string(21, 'P')); }, Result::Kind::installError,
       kShown.zipSizeInvalid(), 0},
      {"33,554,432 bytes (32 MiB, one byte too many)",
       [&] {
         writeFileWithParents(
             payload, support::readWholeFile(box.payload) + std::string(33'554'432 - fs::file_size(box.payload), '\0'));
       },
       Result::Kind::installError, kShown.zipSizeInvalid(), 0},
      {"a link to a directory", [&] { fs::create_directory_symlink(box.dir.path(), payload); },
       Result::Kind::systemError, "", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(payload);
    c.make();
    const Snapshot before = snapshot(box.home);
    const Result answer = install(payload);
    const bool onThePayload = c.kind == Result::Kind::systemError;
    EXPECT_TRUE(support::matches(answer, {c.kind, c.message, c.code, onThePayload ? std::optional(payload) : std::nullopt}));
    if (onThePayload) {
      EXPECT_NE(answer.message.find(payload.string()), std::string::npos) << "the message does not name the payload";
    }
    expectNothingWritten(before);
  }
  fs::remove_all(payload);
}

// The size is judged before the read: a payload of several GiB (sparse, so
// that the disk does not fill) is refused without being pulled into memory.
// The installation runs in a child that reports its peak memory.
TEST_F(EdgesTest, PayloadOfSeveralGiBIsRefusedWithoutBeingRead) {
  box.makeOldAddon();
  constexpr off_t kSeveralGiB = off_t{6} << 30;
  const path payload = box.dir / "huge.zip";
  {
    const int fd = ::open(payload.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSeveralGiB), 0) << "no sparse files here";
    ::close(fd);
  }
  const Snapshot before = snapshot(box.home);

  // What the installation answered, then its peak memory in KiB on a line
  // of its own (ru_maxrss).
  const std::string report = support::inChild([&] {
#ifndef VOSTREL_ASAN
    // Should the size check ever go, the read must fail here rather than
    // take the machine's memory. (AddressSanitizer reserves far more
    // address space than this and would not start its allocations.)
    const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    const Result answer = install(payload);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (answer.kind == Result::Kind::installError ? answer.message : "other: " + answer.message) + "\n" +
           std::to_string(usage.ru_maxrss);
  });
  const std::size_t newline = report.rfind('\n');
  ASSERT_NE(newline, std::string::npos) << report;
  const long peak = std::stol(report.substr(newline + 1));

  EXPECT_EQ(report.substr(0, newline), kShown.zipSizeInvalid());
  // Far below the file's size: it was not read.
  EXPECT_LT(peak, 512 * 1024) << "peak memory " << peak << " KiB";
  expectNothingWritten(before);
}

TEST_F(EdgesTest, PayloadBehindALinkIsMeasuredWhereItLies) {
  // The size check follows the link as the read does: a short link to the
  // genuine payload is no 5-byte archive.
  box.makeOldAddon();
  const path link = box.dir / "p.zip";
  fs::create_symlink(box.payload.filename(), link);
  const Result answer = install(link);
  EXPECT_EQ(answer.kind, Result::Kind::returned) << answer.message;
  EXPECT_EQ(snapshot(box.addon()), support::installedTree());
}

// ---------------------------------------------------------------------------
// Info.plist of the Blender application

TEST_F(EdgesTest, InfoPlistOfEachOutcome) {
  // Only the application says there is a 5.2: no user folder exists yet, so
  // an installation would have to create the whole Blender tree. One form of
  // each outcome and the huge ones; every shape of a property list is
  // engine/plist_test.cpp's.
  const path plist = box.plist();
  const std::string bigText(40 << 20, 'x');  // 40 MiB, above any payload
  enum class Then { installs, notDetected, notAPropertyList };
  const struct {
    const char* name;
    std::string content;
    Then then;
  } cases[] = {
      {"binary, version 5.2.1",
       binaryPlist([](plist_t root) {
         plist_dict_set_item(root, "CFBundleName", plist_new_string("Blender"));
         plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_string("5.2.1"));
       }),
       Then::installs},
      {"binary, cut short",
       support::binaryInfoPlist("5.2.1").substr(0, 20),
       Then::notAPropertyList},
      {"XML, an array at the root", xmlPlist("<array><string>5.2</string></array>"), Then::notDetected},
      {"XML, a version that is no version",
       xmlPlist("<dict><key>CFBundleShortVersionString</key><string>five</string></dict>"), Then::notDetected},
      {"XML, a version below the minimum",
       xmlPlist("<dict><key>CFBundleShortVersionString</key><string>5.1</string></dict>"), Then::notDetected},
      {"huge XML, the version after 40 MiB of text",
       xmlPlist("<dict><key>Padding</key><string>" + bigText +
                "</string><key>CFBundleShortVersionString</key><string>5.2</string></dict>"),
       Then::installs},
      {"huge garbage", bigText, Then::notAPropertyList},
      {"empty", "", Then::notAPropertyList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.clear();
    writeFileWithParents(plist, c.content);
    const Snapshot before = snapshot(box.home);

    const Result listed = resultOf([&] {
      const std::vector<Target> targets = box.engine.discover();
      if (c.then == Then::installs) {
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets.front().version, "5.2");
      } else if (c.then == Then::notDetected && c.content.find("5.1") == std::string::npos) {
        EXPECT_TRUE(targets.empty());
      }
    });
    const Result installed = install(box.target(), box.payload);
    switch (c.then) {
      case Then::installs:
        EXPECT_EQ(listed.kind, Result::Kind::returned) << listed.message;
        EXPECT_EQ(installed.kind, Result::Kind::returned) << installed.message;
        EXPECT_TRUE(fs::is_regular_file(box.addon() / "__init__.py"));
        break;
      case Then::notDetected:
        EXPECT_EQ(listed.kind, Result::Kind::returned) << listed.message;
        EXPECT_EQ(installed.kind, Result::Kind::installError);
        EXPECT_EQ(installed.message, kNotDetected);
        expectNothingWritten(before);
        break;
      case Then::notAPropertyList:
        for (const Result& answer : {listed, installed}) {
          EXPECT_NE(answer.kind, Result::Kind::returned);
          EXPECT_EQ(answer.message, notAPropertyList(plist));
        }
        expectNothingWritten(before);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Version folders

TEST_F(EdgesTest, OddVersionFoldersAreNeverInstalledInto) {
  // Each looks like a Blender user folder, with "scripts/addons" inside, but
  // only the canonical spelling of a supported version names one.
  const std::vector<std::string> names = {"05.2",
                                          "5.02",
                                          "5.2.0",
                                          "5.2.",
                                          ".5.2",
                                          "+5.2",
                                          "5..2",
                                          "-5.2",
                                          "5.-0",
                                          "5.-2",
                                          " 5.2",
                                          "5.2 ",
                                          "5. 2",
                                          "5.2\t",
                                          "5.2\n",
                                          "5.2rc",
                                          "5.2.1rc",
                                          "5.x",
                                          "5",
                                          "5.",
                                          ".5",
                                          "5.100",
                                          "1.9",
                                          "5,2",
                                          "5·2",
                                          "\uff15.\uff12",
                                          "٥.٢",
                                          "99999999999999999999.2",
                                          "5.99999999999999999999",
                                          "Blender 5.2",
                                          ".DS_Store",
                                          "5.1",
                                          "4.3",
                                          "2.0"};
  for (const std::string& name : names) {
    SCOPED_TRACE("folder \"" + name + "\"");
    fs::remove_all(box.home);
    fs::create_directories(box.engine.base() / name / "scripts" / "addons");
    const Snapshot before = snapshot(box.home);

    std::vector<Target> targets;
    const Result listed = resultOf([&] { targets = box.engine.discover(); });
    ASSERT_EQ(listed.kind, Result::Kind::returned) << listed.message;
    for (const Target& target : targets) {
      // Only a canonical name below the minimum is listed, for the
      // dialogue to show as such.
      EXPECT_EQ(target.version, name);
      EXPECT_EQ(target.source, kUserBelow);
    }

    for (const Target& target : {Target{name, box.engine.base() / name, kUser},
                                 Target{"5.2", box.engine.base() / name, kUser}}) {
      SCOPED_TRACE("target version \"" + target.version + "\"");
      const Result answer = install(target, box.payload);
      EXPECT_EQ(answer.kind, Result::Kind::installError) << answer.message;
      EXPECT_EQ(answer.message, kNotDetected);
      expectNothingWritten(before);
    }
  }
}

TEST_F(EdgesTest, CanonicalNamesThatAreNoFolder) {
  // "5.2" as a link to a real Blender folder or as a plain file: not a
  // version folder, so nothing is installed, neither there nor behind it.
  const path elsewhere = box.dir / "elsewhere";
  fs::create_directories(elsewhere / "scripts" / "addons");
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    fs::remove_all(box.home);
    fs::create_directories(box.engine.base());
    if (link) {
      fs::create_directory_symlink(elsewhere, box.root());
    } else {
      writeFileWithParents(box.root(), "5.2\n");
    }
    const Snapshot before = snapshot(box.home);
    const Snapshot behind = snapshot(elsewhere);

    std::vector<Target> targets;
    const Result listed = resultOf([&] { targets = box.engine.discover(); });
    EXPECT_EQ(listed.kind, Result::Kind::returned) << listed.message;
    EXPECT_TRUE(targets.empty());
    const Result answer = install(box.target(), box.payload);
    EXPECT_EQ(answer.kind, Result::Kind::installError) << answer.message;
    EXPECT_EQ(answer.message, kNotDetected);
    expectNothingWritten(before);
    EXPECT_EQ(snapshot(elsewhere), behind);
  }
}

}  // namespace
}  // namespace vostrel
