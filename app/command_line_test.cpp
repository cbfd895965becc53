// The command line end to end: the real program, without any display, its
// exit statuses, what it prints and what it leaves on disk; as this user and
// as nobody.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "testsupport/install_fixture.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::BlenderHome;
using testing::Outcome;
using testing::writeFileWithParents;
using namespace testing::texts;

// The version of Debian's own Blender when its package is installed, as
// dpkg tells it ("3.4"); nothing otherwise.
std::optional<std::string> debianBlender() {
  const Outcome query = testing::execute({"/usr/bin/dpkg-query", "-W", "-f", "${Status} ${Version}", "blender"});
  if (query.status != 0 || !query.out.starts_with("install ok installed ")) return std::nullopt;
  std::string version = query.out.substr(std::string("install ok installed ").size());
  if (const auto epoch = version.find(':'); epoch != std::string::npos) version.erase(0, epoch + 1);
  const auto first = version.find('.');
  const auto second = version.find_first_not_of("0123456789", first + 1);
  return version.substr(0, second);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A home and a temporary folder of its own; the program runs with no display
// and a PATH that holds no Blender but Debian's.
class CommandLine : public ::testing::Test {
public:  // the refusal table's cases prepare the home through these
  void SetUp() override {
    fs::create_directories(world.home);
    fs::create_directories(temporary);
  }

  Outcome run(std::vector<std::string> arguments, std::map<std::string, std::optional<std::string>> environment = {}) {
    return runUnder({}, std::move(arguments), std::move(environment));
  }

  // The program started by `wrapper` (a shell that sets a limit first, say),
  // which gets the program's path and then its arguments.
  Outcome runUnder(std::vector<std::string> wrapper, std::vector<std::string> arguments,
                   std::map<std::string, std::optional<std::string>> environment = {}) {
    arguments.insert(arguments.begin(), VOSTREL_PROGRAM);
    arguments.insert(arguments.begin(), wrapper.begin(), wrapper.end());
    std::map<std::string, std::optional<std::string>> base{
        {"HOME", world.home.string()},  {"TMPDIR", temporary.string()},  {"PATH", "/usr/bin:/bin"},
        {"DISPLAY", std::nullopt},      {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt},
        {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"BLENDER_USER_SCRIPTS", std::nullopt}};
    for (const auto& [name, value] : environment) base[name] = value;
    return testing::execute(arguments, base);
  }

  // One refusal of a table: what it is, the command line, what prepares the
  // home and answers the message, and the environment beside the fixture's.
  struct Refusal {
    const char* what;
    std::vector<std::string> arguments;
    std::function<std::string(CommandLine&)> make;
    std::map<std::string, std::optional<std::string>> environment = {};
  };

  // Each refusal in a fresh home: status 1, nothing on standard output, the
  // error box's `title` and message on standard error, and nothing changed.
  template <std::size_t N>
  void expectRefused(const Refusal (&cases)[N], const std::string& title) {
    for (const Refusal& c : cases) {
      SCOPED_TRACE(c.what);
      fs::remove_all(world.home);
      fs::create_directories(world.home);
      const std::string message = c.make(*this);
      const auto before = testing::snapshot(world.dir.path());
      const Outcome outcome = run(c.arguments, c.environment);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, std::string(title) + "\n" + message + "\n");
      EXPECT_EQ(testing::snapshot(world.dir.path()), before) << "a refusal changed something";
    }
  }

  fs::path own(const std::string& version) const { return world.home / ".config/blender" / version; }

  // The line --list prints for Debian's own Blender, below the minimum.
  std::string debianLine(const std::string& version) const {
    return version + "\tnot-installable\t" +
           kShown.targetLabel(version, kShown.foundBelowMinimum(kShown.foundDistributionPackage(), kMinimumVersion)) +
           "\t" + own(version).string() + "\t\t" + kNotDetected;
  }

  // What --list prints for the fake home, with Debian's Blender where this
  // system has it installed.
  std::vector<std::string> withDebian(std::vector<std::string> expected) const {
    if (const auto version = debianBlender()) expected.push_back(debianLine(*version));
    return expected;
  }

  BlenderHome world;
  const fs::path temporary = world.dir / "tmp";
};

TEST_F(CommandLine, HelpAndVersion) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* piece : {"--list", "--install", "--uninstall", "--layout linux", "--layout macos", "--self-test"})
    EXPECT_NE(help.out.find(piece), std::string::npos) << piece;
  // Both languages in full, the layouts this system has among them.
  EXPECT_EQ(help.out, kShown.usage(kAddonVersion, kShown.usageLayouts("linux")) + "\n" +
                          kEnglishBeside.usage(kAddonVersion, kEnglishBeside.usageLayouts("linux")));
  EXPECT_EQ(run({"-h"}).out, help.out);

  // The GNU coding standards' form: the canonical name and the version (the
  // version proper after the last space), a copyright line, the licence.
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out,
            "vostrel-installer 0.3.0\n"
            "Copyright (C) 2026 Vostrel\n"
            "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(CommandLine, UsageErrorsSayWhatIsWrongAndTouchNothing) {
  fs::create_directories(own("5.2"));
  const auto before = testing::snapshot(world.dir.path());
  struct Case {
    std::vector<std::string> arguments;
    std::string said;  // in the catalogue's line
  };
  const Case cases[] = {
      {{"--bogus"}, kShown.unknownOption("--bogus")},
      {{"--self-test=1"}, kShown.unknownOption("--self-test=1")},
      {{"-platform", "xcb"}, kShown.unknownOption("-platform")},
      {{"--install"}, kShown.missingValue("--install")},
      {{"--layout"}, kShown.missingValue("--layout")},
      {{"--layout", "windows", "--list"}, kShown.unknownLayout("windows", "linux, macos")},
      {{"--list", "--install", "5.2"}, kShown.notCombinable("--install")},
      {{"--install", "5.2", "--install", "5.2"}, kShown.notCombinable("--install")},
      {{"--uninstall"}, kShown.missingValue("--uninstall")},
      {{"--install", "5.2", "--uninstall", "5.2"}, kShown.notCombinable("--uninstall")},
      // A version is written the way --list prints it: major.minor.
      {{"--install", "5.2.0"}, kShown.versionForm("5.2.0", "5.2")},
      {{"--install=05.02"}, kShown.versionForm("05.02", "5.2")},
      {{"--uninstall", "6.0.1"}, kShown.versionForm("6.0.1", "6.0")},
      {{"--install", "5"}, kShown.versionNoForm("5", "5.2")},
      {{"--install", ""}, kShown.versionNoForm("", "5.2")},
      // What is printed back is escaped where it is not text: bytes that are
      // not UTF-8, and control characters a terminal would act on; text that
      // is UTF-8 stays as it is.
      {{"--layout", "\xff\xfe"}, kShown.unknownLayout("\\xff\\xfe", "linux, macos")},
      {{"--bogus\x1b[2J"}, kShown.unknownOption("--bogus\\x1b[2J")},
      {{"--install", "5.2\xc3"}, kShown.versionNoForm("5.2\\xc3", "5.2")},
      {{"--layout=\u00e9t\u00e9\\"}, kShown.unknownLayout("\u00e9t\u00e9\\\\", "linux, macos")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    const std::vector<std::string> said = lines(outcome.err);
    ASSERT_EQ(said.size(), 2u) << outcome.err;
    EXPECT_EQ(said[0] + "\n", kShown.usageError(c.said));
    EXPECT_TRUE(said[1].ends_with("; run vostrel-installer --help for the usage.")) << said[1];
    EXPECT_TRUE(validUTF8(outcome.err)) << outcome.err;
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(testing::snapshot(world.dir.path()), before);
}

TEST_F(CommandLine, ListsWhatTheDialogueWouldOfferInItsOrder) {
  for (const char* version : {"4.3", "5.2", "6.0"}) fs::create_directories(own(version));
  fs::create_directories(world.home / ".var/app/org.blender.Blender/config/blender/5.2");
  fs::create_directories(own("6.0/scripts/addons/vostrel"));  // someone else's folder of that name
  const auto before = testing::snapshot(world.dir.path());

  const Outcome listed = run({"--list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  const std::string flatpak = (world.home / ".var/app/org.blender.Blender/config/blender/5.2").string();
  EXPECT_EQ(lines(listed.out),
            withDebian({"5.2\tinstallable\t" + kShown.targetLabel("5.2", kUser) + "\t" + own("5.2").string() + "\t",
                        "5.2\tinstallable\t" + kShown.targetLabel("5.2", kShown.foundFlatpakConfiguration()) + "\t" +
                            flatpak + "\t",
                        "6.0\tnot-installable\t" + kShown.targetLabel("6.0", kUser) + "\t" + own("6.0").string() +
                            "\tunknown\t" + kShown.unidentified(),
                        "4.3\tnot-installable\t" + kShown.targetLabel("4.3", kUserBelow) + "\t" + own("4.3").string() +
                            "\t\t" + kNotDetected}));

  // The Mac layout on the same machine: its own folders only.
  world.makeVersion("5.2");
  const Outcome mac = run({"--layout", "macos", "--list"});
  EXPECT_EQ(mac.status, 0) << mac.err;
  EXPECT_EQ(mac.out,
            "5.2\tinstallable\t" + kShown.targetLabel("5.2", kUser) + "\t" + world.root("5.2").string() + "\t\n");
  fs::remove_all(world.home / "Library");
  EXPECT_EQ(testing::snapshot(world.dir.path()), before) << "listing wrote something";
}

TEST_F(CommandLine, NothingToOfferIsToldOnStandardError) {
  const Outcome mac = run({"--layout=macos", "--list"});
  EXPECT_EQ(mac.status, 1);
  EXPECT_EQ(mac.out, "");
  EXPECT_EQ(mac.err, kShown.nothingFoundMac() + "\n");

  // Linux: a home with only a version below the minimum; Debian's 3.4, when
  // installed, is below it too.
  fs::create_directories(own("4.3"));
  const Outcome onLinux = run({"--list"});
  EXPECT_EQ(onLinux.status, 1);
  const auto debian = debianBlender();
  EXPECT_EQ(onLinux.err, allBelowMinimum(debian ? "4.3" + kShown.versionSeparator() + *debian : "4.3") + "\n");

  const Outcome install = run({"--install", "4.3"});
  EXPECT_EQ(install.status, 1);
  EXPECT_EQ(install.out, "");
  EXPECT_EQ(install.err, kShown.errorTitle() + "\n" +
                             allBelowMinimum(debian ? "4.3" + kShown.versionSeparator() + *debian : "4.3") + "\n");
  EXPECT_FALSE(fs::exists(own("4.3/scripts")));
}

// Debian's own Blender (3.4, installed by scripts/setup.sh --tests) counts
// before its first start, from dpkg's record: Debian keeps
// /usr/share/blender without a version folder.
TEST_F(CommandLine, DebiansBlenderIsListedBelowTheMinimumAfterA52UserFolder) {
  const auto debian = debianBlender();
  if (!debian || !fs::exists("/usr/bin/blender"))
    GTEST_SKIP() << "Debian's blender package is not installed (scripts/setup.sh --tests installs it)";
  fs::create_directories(own("5.2"));
  const Outcome listed = run({"--list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::string> got = lines(listed.out);
  ASSERT_EQ(got.size(), 2u) << listed.out;
  EXPECT_EQ(got[0], "5.2\tinstallable\t" + kShown.targetLabel("5.2", kUser) + "\t" + own("5.2").string() + "\t");
  EXPECT_EQ(got[1], debianLine(*debian));
  EXPECT_EQ(*debian, "3.4") << "Debian 12's Blender";
}

TEST_F(CommandLine, InstallsWithoutADisplayAndKeepsABackupTheSecondTime) {
  fs::create_directories(own("5.2"));
  const fs::path addon = own("5.2/scripts/addons/vostrel");

  const Outcome first = run({"--install", "5.2"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, kShown.doneTitle() + "\n" + doneTextOf(addon) + "\n");
  EXPECT_EQ(testing::snapshot(addon), testing::installedTree());
  // What a fleet script reads to skip a machine that is up to date.
  EXPECT_EQ(lines(run({"--list"}).out).front(),
            "5.2\tinstallable\t" + kShown.targetLabel("5.2", kUser) + "\t" + own("5.2").string() + "\t0.3.0");

  const Outcome second = run({"--install", "5.2"});
  ASSERT_EQ(second.status, 0) << second.err;
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(own("5.2/vostrel_backups"))) backups.push_back(entry.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(second.out, kShown.doneTitle() + "\n" + doneTextOf(addon, backups[0]) + "\n");
  EXPECT_EQ(testing::snapshot(backups[0]), testing::installedTree());
}

TEST_F(CommandLine, InstallsIntoTheFlatpaksFolderAndNeverIntoASnapRevisionFolder) {
  const fs::path flatpak = world.home / ".var/app/org.blender.Blender/config/blender/6.0";
  fs::create_directories(flatpak);
  // The classic Snap of Blender reads Blender's own folder, never this one.
  fs::create_directories(world.home / "snap/blender/77/.config/blender/5.2");
  fs::create_directory_symlink("77", world.home / "snap/blender/current");

  const Outcome snap = run({"--install", "5.2"});
  EXPECT_EQ(snap.status, 1);
  EXPECT_FALSE(fs::exists(world.home / "snap/blender/77/.config/blender/5.2/scripts"));

  const Outcome other = run({"--install", "6.0"});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(testing::snapshot(flatpak / "scripts/addons/vostrel"), testing::installedTree());
  EXPECT_FALSE(fs::exists(own("6.0")));
}

// One version with two places: --install takes the first the check accepts,
// --place names one exactly as --list prints it, and --list exits 1 when no
// place can be installed into.
TEST_F(CommandLine, TheFirstInstallablePlaceOrTheOneNamed) {
  const fs::path flatpak = world.home / ".var/app/org.blender.Blender/config/blender/5.2";
  fs::create_directories(flatpak);
  writeFileWithParents(own("5.2/scripts/addons/vostrel/__init__.py"), "print('someone else')\n");
  const auto before = testing::snapshot(own("5.2"));

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string said;  // the error box's text, on refusal
  };
  const Case cases[] = {
      {"a place that is no place of that version", {"--install", "5.2", "--place", own("6.0").string()}, 1, kNotDetected},
      {"the place that holds someone else's vostrel", {"--install", "5.2", "--place=" + own("5.2").string()}, 1,
       kShown.unidentified()},
      {"a place spelt otherwise than --list prints it", {"--install", "5.2", "--place", flatpak.string() + "/"}, 1,
       kNotDetected},
      {"the first installable place of 5.2", {"--install", "5.2"}, 0, ""},
      {"the Flatpak's place named", {"--install", "5.2", "--place", flatpak.string()}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.status == 0) {
      // Installed into that place, with a backup from the second time on.
      const std::string place = (flatpak / "scripts/addons/vostrel").string();
      EXPECT_TRUE(
          saidBy(outcome.out, kShown.doneTitle() + "\n" + kShown.doneText(kAddonVersion, place, kAnything) + "\n"))
          << outcome.out;
    } else {
      EXPECT_EQ(outcome.err, kShown.errorTitle() + "\n" + c.said + "\n");
    }
  }
  EXPECT_EQ(testing::snapshot(own("5.2")), before) << "someone else's vostrel was touched";

  const Outcome alone = run({"--place", flatpak.string()});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--place"), std::string::npos) << alone.err;

  // Nothing left to install into: the only 5.2 place holds someone else's
  // vostrel.
  fs::remove_all(world.home / ".var");
  const Outcome listed = run({"--list"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(lines(listed.out).front(), "5.2\tnot-installable\t" + kShown.targetLabel("5.2", kUser) + "\t" +
                                           own("5.2").string() + "\tunknown\t" + kShown.unidentified());
  EXPECT_EQ(listed.err, kShown.unidentified() + "\n");
}

// A link planted at one user folder refuses that folder's places only: the
// others are listed and installable, the refused one listed with its reason.
TEST_F(CommandLine, ARefusedPlaceIsListedWithItsReasonBesideTheOthers) {
  fs::create_directories(own("5.2"));
  fs::create_directories(world.dir / "moved/config/blender/5.2");
  fs::create_directories(world.home / ".var/app");
  const fs::path link = world.home / ".var/app/org.blender.Blender";
  fs::create_directory_symlink(world.dir / "moved", link);

  const Outcome listed = run({"--list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::string> got = lines(listed.out);
  ASSERT_GE(got.size(), 2u) << listed.out;
  EXPECT_EQ(got[0], "5.2\tinstallable\t" + kShown.targetLabel("5.2", kUser) + "\t" + own("5.2").string() + "\t");
  EXPECT_EQ(got[1], "5.2\tnot-installable\t" + kShown.targetLabel("5.2", kShown.foundFlatpakConfiguration()) + "\t" +
                        (link / "config/blender/5.2").string() + "\t\t" + kShown.linkRefused(link.string()));
  const Outcome installed = run({"--install", "5.2"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_FALSE(fs::exists(world.dir / "moved/config/blender/5.2/scripts"));
}

// Some systems put homes below a link (/home => /var/home). The Linux layout
// works in the home's resolved form, where the guard finds no link; the Mac
// layout keeps its rule and refuses it.
TEST_F(CommandLine, AHomeBelowALinkIsUsedInItsResolvedForm) {
  fs::create_directories(own("5.2"));
  world.makeVersion("5.2");
  const fs::path link = world.dir / "linked-home";
  fs::create_directory_symlink(world.home, link);

  const Outcome installed = run({"--install", "5.2"}, {{"HOME", link.string()}});
  ASSERT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.out, kShown.doneTitle() + "\n" + doneTextOf(own("5.2/scripts/addons/vostrel")) + "\n");

  const Outcome mac = run({"--layout", "macos", "--install", "5.2"}, {{"HOME", link.string()}});
  EXPECT_EQ(mac.status, 1);
  EXPECT_EQ(mac.err, kShown.errorTitle() + "\n" + kShown.linkRefused(link.string()) + "\n");
}

TEST_F(CommandLine, RefusalsPrintTheErrorBoxAndWriteNothing) {
  const Refusal cases[] = {
      {"below the minimum", {"--install", "4.3"}, [](CommandLine& t) {
         fs::create_directories(t.own("4.3"));
         fs::create_directories(t.own("5.2"));
         return std::string(kNotDetected);
       }},
      {"a version not found", {"--install", "6.0"}, [](CommandLine& t) {
         fs::create_directories(t.own("5.2"));
         return std::string(kNotDetected);
       }},
      {"an unidentified add-on folder", {"--install", "5.2"}, [](CommandLine& t) {
         writeFileWithParents(t.own("5.2/scripts/addons/vostrel/__init__.py"), "print('someone else')\n");
         return kShown.unidentified();
       }},
      {"a link on the way, to a folder others may write", {"--install", "5.2"}, [](CommandLine& t) {
         fs::create_directories(t.world.dir / "elsewhere/blender/5.2");
         fs::permissions(t.world.dir / "elsewhere", fs::perms(0777));
         fs::create_directory_symlink(t.world.dir / "elsewhere", t.world.home / ".config");
         return kShown.linkRefused((t.world.home / ".config").string());
       }},
      {"BLENDER_USER_SCRIPTS set", {"--install", "5.2"}, [](CommandLine& t) {
         fs::create_directories(t.own("5.2"));
         return customScriptsWithZip(VOSTREL_BUILD_PAYLOAD);
       }, {{"BLENDER_USER_SCRIPTS", " "}}},
      {"BLENDER_USER_SCRIPTS set, the Mac layout", {"--layout", "macos", "--install", "5.2"}, [](CommandLine& t) {
         t.world.makeVersion("5.2");
         return kShown.customScripts();
       }, {{"BLENDER_USER_SCRIPTS", "/home/u/scripts"}}},
      {"the Mac layout refuses the Linux folder", {"--layout", "macos", "--install", "5.2"}, [](CommandLine& t) {
         fs::create_directories(t.own("5.2"));
         return kShown.nothingFoundMac();
       }},
  };
  expectRefused(cases, kShown.errorTitle());
}

// As a user no privilege lets past a permission check: the installation
// works in a home of one's own, and a home one cannot write is a failure
// that says so and leaves it as it was.
TEST_F(CommandLine, AsAnUnprivilegedUser) {
  fs::create_directories(own("5.2"));
  fs::create_directories(own("6.0"));
  ASSERT_TRUE(world.giveToNobody());
  if (::geteuid() == 0) ASSERT_EQ(::chown(own("6.0").c_str(), 0, 0), 0);  // a folder of root's
  else ::chmod(own("6.0").c_str(), 0555);
  const auto before = testing::snapshot(own("6.0"));

  const std::string said = testing::unprivileged([&] {
    const Outcome installed = run({"--install", "5.2"});
    const Outcome refused = run({"--install", "6.0"});
    std::ostringstream out;
    out << installed.status << "|" << installed.err << "|" << refused.status << "|" << refused.out << "|"
        << refused.err.substr(0, refused.err.find('\n'));
    return out.str();
  });
  EXPECT_EQ(said, std::string("0||1||") + kShown.errorTitle());
  EXPECT_EQ(testing::snapshot(own("5.2/scripts/addons/vostrel")), testing::installedTree());
  EXPECT_EQ(testing::snapshot(own("6.0")), before);
  if (::geteuid() != 0) ::chmod(own("6.0").c_str(), 0755);
}

// Without any display the program names what works without one.
TEST_F(CommandLine, WithoutADisplayTheLineNamesTheCommandLine) {
  fs::create_directories(own("5.2"));
  const auto before = testing::snapshot(world.dir.path());
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, kNoDisplayLine);
  EXPECT_EQ(testing::snapshot(world.dir.path()), before);
}

// Root with another user's HOME, as `sudo -E` runs it: refused before
// anything is written, in words that say whose folder it is and how to run
// as that user. That user itself installs and uninstalls there.
TEST_F(CommandLine, AnotherUsersFolderIsRefusedAsSudoWouldRunIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run with the HOME of another user, as sudo -E does";
  fs::create_directories(own("5.2"));
  fs::create_directories(own("6.0/scripts/addons"));
  ASSERT_TRUE(world.giveToNobody());
  const auto before = testing::snapshot(world.dir.path());

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--install", "5.2"}, std::vector<std::string>{"--install", "6.0"},
        std::vector<std::string>{"--uninstall", "5.2"}}) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    const std::string title = arguments.front() == "--install" ? kShown.errorTitle() : kShown.removeErrorTitle();
    EXPECT_EQ(outcome.err, title + "\n" + otherUsersFolder("nobody", "root", own(arguments.back())) + "\n");
  }
  // --list says the same for each place.
  const Outcome listed = run({"--list"});
  EXPECT_NE(listed.out.find("5.2\tnot-installable\t" + kShown.targetLabel("5.2", kUser) + "\t" + own("5.2").string() +
                            "\t\t" + otherUsersFolder("nobody", "root", own("5.2")) + "\n"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(testing::snapshot(world.dir.path()), before) << "a refusal wrote something";

  const std::string said = testing::unprivileged([&] {
    const Outcome installed = run({"--install", "5.2"});
    const Outcome removed = run({"--uninstall", "5.2"});
    return std::to_string(installed.status) + installed.err + "|" + std::to_string(removed.status) + removed.err;
  });
  EXPECT_EQ(said, "0|0");
  EXPECT_FALSE(fs::exists(own("5.2/scripts/addons/vostrel")));
}

// The add-on leaves its place whole, into a new backup entry; nothing is
// deleted, and --list then offers the place again.
TEST_F(CommandLine, UninstallMovesTheAddOnIntoANewBackupEntry) {
  fs::create_directories(own("5.2"));
  const fs::path addon = own("5.2/scripts/addons/vostrel");
  ASSERT_EQ(run({"--install", "5.2"}).status, 0);
  writeFileWithParents(addon / "settings.json", "the user's own\n");  // kept with the rest
  writeFileWithParents(own("5.2/scripts/addons/other/__init__.py"), "another add-on\n");
  const auto installed = testing::snapshot(addon);
  const auto other = testing::snapshot(own("5.2/scripts/addons/other"));

  const Outcome removed = run({"--uninstall", "5.2"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(own("5.2/vostrel_backups"))) entries.push_back(entry.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(removed.out, kShown.removedTitle() + "\n" + kShown.removedText(addon.string(), entries[0].string()) + "\n");
  EXPECT_EQ(testing::snapshot(entries[0]), installed);
  EXPECT_FALSE(fs::exists(fs::symlink_status(addon)));
  EXPECT_EQ(testing::snapshot(own("5.2/scripts/addons/other")), other);

  const Outcome listed = run({"--list"});
  EXPECT_EQ(lines(listed.out).front(),
            "5.2\tinstallable\t" + kShown.targetLabel("5.2", kUser) + "\t" + own("5.2").string() + "\t");

  // A second time there is nothing to move: said, and nothing changes.
  const auto before = testing::snapshot(world.dir.path());
  const Outcome again = run({"--uninstall", "5.2"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, kShown.removeErrorTitle() + "\n" + kShown.nothingToRemove(addon.string()) + "\n");
  EXPECT_EQ(testing::snapshot(world.dir.path()), before);

  // Installing again after an uninstallation is a first installation.
  const Outcome reinstalled = run({"--install", "5.2"});
  EXPECT_EQ(reinstalled.status, 0) << reinstalled.err;
  EXPECT_EQ(reinstalled.out, kShown.doneTitle() + "\n" + doneTextOf(addon) + "\n") << "no backup is told";
}

TEST_F(CommandLine, UninstallRefusesWhatItCannotMoveSafelyAndChangesNothing) {
  const Refusal cases[] = {
      {"an unidentified add-on folder", {"--uninstall", "5.2"}, [](CommandLine& t) {
         writeFileWithParents(t.own("5.2/scripts/addons/vostrel/__init__.py"), "print('someone else')\n");
         return kShown.unidentified();
       }},
      {"a file named vostrel", {"--uninstall", "5.2"}, [](CommandLine& t) {
         writeFileWithParents(t.own("5.2/scripts/addons/vostrel"), "not a folder\n");
         return kShown.notPlainDirectory();
       }},
      {"a version below the minimum", {"--uninstall", "4.3"}, [](CommandLine& t) {
         fs::create_directories(t.own("5.2"));
         testing::writeFileWithParents(t.own("4.3/scripts/addons/vostrel/__init__.py"), testing::kIdentifyingInit);
         return std::string(kNotDetected);
       }},
      {"a version not found", {"--uninstall", "6.0"}, [](CommandLine& t) {
         fs::create_directories(t.own("5.2"));
         return std::string(kNotDetected);
       }},
      {"a link on the way, to a folder others may write", {"--uninstall", "5.2"}, [](CommandLine& t) {
         writeFileWithParents(t.world.dir / "elsewhere/blender/5.2/scripts/addons/vostrel/__init__.py",
                              testing::kIdentifyingInit);
         fs::permissions(t.world.dir / "elsewhere", fs::perms(0777));
         fs::create_directory_symlink(t.world.dir / "elsewhere", t.world.home / ".config");
         return kShown.linkRefused((t.world.home / ".config").string());
       }},
      {"BLENDER_USER_SCRIPTS set", {"--uninstall", "5.2"}, [](CommandLine& t) {
         writeFileWithParents(t.own("5.2/scripts/addons/vostrel/__init__.py"), testing::kIdentifyingInit);
         return customScriptsWithZip(VOSTREL_BUILD_PAYLOAD);
       }, {{"BLENDER_USER_SCRIPTS", "/home/u/scripts"}}},
      // The move itself fails: the add-on stays whole in its place.
      {"no backup folder can be made", {"--uninstall", "5.2"}, [](CommandLine& t) {
         writeFileWithParents(t.own("5.2/scripts/addons/vostrel/__init__.py"), testing::kIdentifyingInit);
         writeFileWithParents(t.own("5.2/vostrel_backups"), "a file where the backups would go\n");
         return kShown.cannotCreateDirectory(t.own("5.2/vostrel_backups").string(), std::strerror(ENOTDIR));
       }},
  };
  expectRefused(cases, kShown.removeErrorTitle());
}

// A file-size limit (ulimit -f 0) with standard error going to a file: the
// program ends with its own status, not killed by SIGXFSZ at its first write
// to that file, while the extractor it starts still has the signal's default
// and so ends at its own first write beyond the limit.
TEST_F(CommandLine, AFileSizeLimitIsAnErrorNotASilentEnd) {
  fs::create_directories(own("5.2"));
  const fs::path errors = world.dir / "errors.txt";
  const Outcome outcome = runUnder({"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\" \"$@\" 2>\"$ERRORS\""},
                                   {"--install", "5.2"}, {{"ERRORS", errors.string()}});
  EXPECT_EQ(outcome.signal, 0) << "the program was ended by a signal";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(fs::exists(errors));
  EXPECT_EQ(fs::file_size(errors), 0u) << "nothing fits below a limit of 0";
  EXPECT_FALSE(fs::exists(own("5.2/scripts/addons/vostrel")));
  EXPECT_FALSE(fs::exists(own("5.2/vostrel_backups")));

  // With standard error on a pipe, which no file-size limit covers, the
  // same run tells why it failed: the extractor ended by SIGXFSZ, so it did
  // not find the signal ignored.
  const Outcome told = runUnder({"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\" \"$@\""}, {"--install", "5.2"});
  EXPECT_EQ(told.status, 1);
  EXPECT_EQ(told.err,
            kShown.errorTitle() + "\n" + kShown.extractionFailed(kShown.extractorEndedBySignal("SIGXFSZ")) + "\n");
  EXPECT_FALSE(fs::exists(own("5.2/scripts/addons/vostrel")));
}

}  // namespace
}  // namespace vostrel
