// The Linux layout against fake homes and a fake system root laid out as
// Blender, Flatpak, Snap, dpkg and a tarball lay them out.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "engine/engine.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFileWithParents;
using testing::TempDir;
using namespace testing::texts;

// The part of a Target that these tests compare. The defaulted equality goes member by member, and
// vectors of offers compare element by element, so an expected list checks the order of discovery
// as well as its content. The path is compared as written, without resolving links.
struct Offer {
  std::string version;
  std::string source;
  fs::path root;
  bool operator==(const Offer&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Offer.
// Without it a failed comparison would print raw bytes instead of the version, source and place.
void PrintTo(const Offer& offer, std::ostream* out) {
  *out << offer.version << " | " << offer.source << " | " << offer.root;
}

// A fake world: a home, a system root, a folder for $PATH and a place for
// Blenders unpacked from tarballs.
struct World {
  // Declared first because members are initialised in order of declaration and the paths below are
  // built from it.
  TempDir dir;
  const fs::path home = dir / "home";
  const fs::path root = dir / "root";
  const fs::path bin = dir / "bin";
  const fs::path opt = dir / "opt";
  // Unset stands for an environment without the XDG variable. A case has to set these before
  // engine() is called, since that is where they are handed on.
  std::optional<fs::path> configHome;
  std::optional<fs::path> dataHome;
  // Order matters, as on the real $PATH: tests put a planted folder at the front and a fallback at
  // the back.
  std::vector<fs::path> searchPath{bin};

  World() {
    for (const fs::path& folder : {home, root, bin, opt}) fs::create_directories(folder);
  }

  // Builds a new engine from the world's present state on each call, so cases may change the homes
  // and the search path up to that moment. The fake root takes the place of "/", which keeps
  // Blenders installed on the test machine out of the results.
  Engine engine() const {
    return Engine{home, {}, kExtractor, Layout::system, Surroundings{configHome, dataHome, searchPath, root}};
  }

  // Only names the path and creates nothing. It stays below ~/.config even when configHome is set,
  // which lets a test fill the folder that should then be ignored.
  fs::path own(const std::string& version) const { return home / ".config/blender" / version; }
  fs::path flatpak(const std::string& version) const {
    return home / ".var/app/org.blender.Blender/config/blender" / version;
  }

  // A Snap's per-revision user data: the revision's folder and snapd's
  // "current" link.
  fs::path snapRevision(const std::string& revision) const {
    // Unlike own() and flatpak(), this creates the folders it names. It can be const because it
    // changes the disk and not the object.
    const fs::path folder = home / "snap/blender" / revision;
    fs::create_directories(folder / ".config/blender");
    // The link's text is just the revision, so it resolves relative to snap/blender. The guard
    // allows repeated calls: creating a link that exists would throw, and a first revision keeps
    // "current" when another is added.
    if (!fs::is_symlink(home / "snap/blender/current")) fs::create_directory_symlink(revision, home / "snap/blender/current");
    return folder / ".config/blender";
  }

  // An official tarball unpacked in opt/<name>, its program linked into
  // `into` (bin by default).
  fs::path tarball(const std::string& name, const std::string& version, std::optional<fs::path> into = {}) const {
    const fs::path folder = opt / name;
    // The version folder beside the program is what tells discovery the version; the name of the
    // unpacked folder need not contain it.
    fs::create_directories(folder / version / "scripts");
    writeFileWithParents(folder / "blender", "#!/bin/sh\n");
    // Executable for everyone, writable by the owner alone. The mode is set outright so that the
    // umask has no say, as a program others may write is not counted.
    fs::permissions(folder / "blender", fs::perms(0755));
    // The folder receiving the link must exist and must not hold a "blender" yet, or this throws.
    // Two tarballs in one world therefore need different `into` folders.
    fs::create_symlink(folder / "blender", into.value_or(bin) / "blender");
    return folder;
  }

  // Whether discovery lists `root` for `version` and the check accepts it;
  // the check's refusal otherwise ("not listed" when it is not there).
  std::string verdict(const std::string& version, const fs::path& place) const {
    const Engine e = engine();
    const std::vector<Target> found = e.discover();
    // Both the version and the unresolved path must match. A place offered under its resolved path
    // is thus "not listed" under the path that leads through the link, a difference the tests on
    // linked folders rely on.
    if (std::none_of(found.begin(), found.end(), [&](const Target& t) { return t.version == version && t.root == place; }))
      return "not listed";
    try {
      // The source is left empty, so acceptance here cannot depend on the label that discovery
      // gave the place.
      e.checkTarget({version, place, ""});
      return "accepted";
    } catch (const InstallError& error) {
      return error.message;
    }
  }

  // A Flatpak installation of Blender below `installation`.
  void flatpakInstalled(const fs::path& installation, const std::string& version) const {
    // With both links in place the version folder is reached as
    // current/active/files/blender/<version>. "current" leads to x86_64/stable and "active" there
    // leads to 0123abcd; both are relative, so the tree works below any installation folder.
    const fs::path app = installation / "app/org.blender.Blender";
    fs::create_directories(app / "x86_64/stable/0123abcd/files/blender" / version / "scripts");
    fs::create_directory_symlink("0123abcd", app / "x86_64/stable/active");
    fs::create_directory_symlink("x86_64/stable", app / "current");
  }

  // The Snap of Blender mounted below the root's /snap.
  void snapInstalled(const std::string& version) const {
    // The same pattern as a mounted Snap: a numbered revision and a relative "current" link to it.
    // This is the installed program, whereas snapRevision() makes the user's data below the home.
    fs::create_directories(root / "snap/blender/5123" / version / "scripts");
    fs::create_directory_symlink("5123", root / "snap/blender/current");
  }

  std::vector<Offer> offers() const {
    // The whole temporary tree is compared before and after, so every test that goes through
    // offers() also checks that discovery leaves no trace, such as a user folder created too
    // early. A difference is reported but the offers are still returned.
    const auto before = testing::snapshot(dir.path());
    std::vector<Offer> found;
    for (const Target& target : engine().discover()) found.push_back({target.version, target.source, target.root});
    EXPECT_EQ(testing::snapshot(dir.path()), before) << "discovery wrote something";
    return found;
  }
};

// Built to mislead a careless parser. A prefix match on the name would take 5.9 from blender-data,
// and reading past the blank line would reach python3's 3.11. The wanted version 1:5.3.1+dfsg-2+b1
// carries an epoch, a suffix and a revision and has to come out as 5.3; the description's
// continuation line contains a colon without being a field.
constexpr const char* kDpkgStatus =
    "Package: blender-data\nStatus: install ok installed\nVersion: 5.9.0-1\n\n"
    "Package: blender\nStatus: install ok installed\nPriority: optional\nVersion: 1:5.3.1+dfsg-2+b1\n"
    "Description: a modeller\n long text: with a colon\n\n"
    "Package: python3\nStatus: install ok installed\nVersion: 3.11.2-1\n";

// Each case fills a new world and then states the complete, ordered list of offers. Places that
// must be ignored are created too, so their absence from the list is part of the check.
TEST(LinuxLayout, FindsEachKindOfUserFolderAndInstalledBlender) {
  struct Case {
    const char* what;
    std::function<void(World&)> make;
    // A function and not a plain list, because the paths depend on the temporary folder of the
    // world that the case was run in.
    std::function<std::vector<Offer>(const World&)> expected;
  };
  // A string copy that the cases capture by reference; it has to outlive the loop that calls them.
  const std::string below = kUserBelow;
  const Case cases[] = {
      {"nothing at all", [](World&) {}, [](const World&) { return std::vector<Offer>{}; }},
      {"~/.config/blender without XDG_CONFIG_HOME, 5.2 first then newest first",
       [](World& w) {
         // Created out of order on purpose. The expected order is 5.2, then 6.0, 5.10 and 4.3; the
         // last is still listed, with the label for versions below the minimum.
         for (const char* v : {"4.3", "5.2", "5.10", "6.0"}) fs::create_directories(w.own(v));
         // From here on come names and entries that must not be offered: a leading zero, a third
         // number, a plain file called 5.3, and a link called 7.0 that leads to the genuine 6.0.
         fs::create_directories(w.own("05.2"));
         fs::create_directories(w.own("5.2.0"));
         writeFileWithParents(w.own("5.3"), "a file");
         fs::create_directory_symlink(w.own("6.0"), w.own("7.0"));
       },
       [&](const World& w) {
         return std::vector<Offer>{{"5.2", kUser, w.own("5.2")},
                                   {"6.0", kUser, w.own("6.0")},
                                   {"5.10", kUser, w.own("5.10")},
                                   {"4.3", below, w.own("4.3")}};
       }},
      {"XDG_CONFIG_HOME set: its blender folder, not ~/.config's",
       [](World& w) {
         w.configHome = w.dir / "xdg";
         fs::create_directories(w.dir / "xdg/blender/5.2");
         // Must not appear in the result: once XDG_CONFIG_HOME is set it replaces ~/.config and
         // does not add to it.
         fs::create_directories(w.own("6.0"));
       },
       [](const World& w) {
         return std::vector<Offer>{{"5.2", kUser, w.dir / "xdg/blender/5.2"}};
       }},
      {"the Flatpak's user folder beside Blender's own",
       [](World& w) {
         fs::create_directories(w.own("5.2"));
         fs::create_directories(w.flatpak("5.2"));
         fs::create_directories(w.flatpak("6.0"));
       },
       [](const World& w) {
         // Offers are grouped by version first: both places for 5.2 come before the Flatpak's 6.0.
         // Within 5.2 Blender's own folder precedes the Flatpak's.
         return std::vector<Offer>{{"5.2", kUser, w.own("5.2")},
                                   {"5.2", kShown.foundFlatpakConfiguration(), w.flatpak("5.2")},
                                   {"6.0", kShown.foundFlatpakConfiguration(), w.flatpak("6.0")}};
       }},
      {"the Snap's per-revision folder is no place: the classic Snap reads Blender's own",
       [](World& w) {
         fs::create_directories(w.snapRevision("123") / "5.2");
         // Nothing else in this world has a 6.0, so any offer for it would show that the Snap's
         // per-revision folder had been read.
         fs::create_directories(w.snapRevision("123") / "6.0");
         w.snapInstalled("5.2");
       },
       [](const World& w) {
         // The place does not exist yet. The version is known from the installed Snap alone, which
         // is why the source is wrapped in the first-time label.
         return std::vector<Offer>{{"5.2", kShown.foundFirstTime(kShown.foundSnap()), w.own("5.2")}};
       }},
      {"a version's existing folders come before the one an installation would create",
       [](World& w) {
         w.tarball("blender-5.2", "5.2");
         fs::create_directories(w.flatpak("5.2"));
       },
       [](const World& w) {
         // This reverses the usual order of the two places: Blender's own folder would come first
         // if it existed, but here it is only where an installation would create it.
         return std::vector<Offer>{{"5.2", kShown.foundFlatpakConfiguration(), w.flatpak("5.2")},
                                   {"5.2", kShown.foundFirstTime(kShown.foundTarball()), w.own("5.2")}};
       }},
      {"the distribution's /usr/share/blender/<version>, with and without a user folder",
       [](World& w) {
         fs::create_directories(w.root / "usr/share/blender/4.3/scripts");
         fs::create_directories(w.root / "usr/share/blender/5.2/scripts");
         fs::create_directories(w.own("4.3"));
       },
       [](const World& w) {
         // For 4.3 the user folder and the package lead to the same place, so their labels are
         // joined and the below-minimum label is put around both. 5.2 has no user folder and gets
         // the first-time label.
         return std::vector<Offer>{
             {"5.2", kShown.foundFirstTime(kShown.foundDistributionPackage()), w.own("5.2")},
             {"4.3",
              kShown.foundBelowMinimum(kUser + kShown.foundSeparator() + kShown.foundDistributionPackage(),
                                       kMinimumVersion),
              w.own("4.3")}};
       }},
      {"dpkg's installed package \"blender\" (Debian keeps no version folder)",
       [](World& w) {
         // The scripts lie directly below blender, so this path gives no version and the dpkg
         // status file has to supply it.
         fs::create_directories(w.root / "usr/share/blender/scripts");
         writeFileWithParents(w.root / "var/lib/dpkg/status", kDpkgStatus);
       },
       [](const World& w) {
         return std::vector<Offer>{{"5.3", kShown.foundFirstTime(kShown.foundDistributionPackage()), w.own("5.3")}};
       }},
      {"a package that is only remembered, not installed, counts for nothing",
       [](World& w) {
         writeFileWithParents(w.root / "var/lib/dpkg/status", "Package: blender\nStatus: deinstall ok config-files\nVersion: 5.3.0-1\n");
       },
       [](const World&) { return std::vector<Offer>{}; }},
      {"an official tarball: the version folder beside the first blender on PATH",
       [](World& w) { w.tarball("blender-6.0-linux-x64", "6.0"); },
       [](const World& w) {
         // The version comes from following bin/blender to the unpacked folder and finding 6.0
         // beside the program, as bin itself holds nothing but the link.
         return std::vector<Offer>{{"6.0", kShown.foundFirstTime(kShown.foundTarball()), w.own("6.0")}};
       }},
      {"a portable Blender keeps its one user folder beside the program",
       [](World& w) { fs::create_directories(w.tarball("blender-5.2-linux-x64", "5.2") / "portable"); },
       [](const World& w) {
         // The place is the portable folder itself, without a version folder below it, and no
         // second offer for ~/.config appears although the program is found on PATH.
         return std::vector<Offer>{{"5.2", kShown.foundPortable(), w.opt / "blender-5.2-linux-x64/portable"}};
       }},
      {"the Snap of Blender: classic, so its add-ons go to Blender's own folder",
       [](World& w) { w.snapInstalled("5.2"); },
       [](const World& w) {
         return std::vector<Offer>{{"5.2", kShown.foundFirstTime(kShown.foundSnap()), w.own("5.2")}};
       }},
      {"the Flatpak installed system-wide and per user: its add-ons go to its own folder",
       [](World& w) {
         w.flatpakInstalled(w.root / "var/lib/flatpak", "5.2");
         w.flatpakInstalled(w.home / ".local/share/flatpak", "6.0");
         // Only 6.0 gets a user folder, so the two installations show both labels: 5.2 as a
         // first-time place, 6.0 as an existing configuration joined with its installation.
         fs::create_directories(w.flatpak("6.0"));
       },
       [](const World& w) {
         return std::vector<Offer>{
             {"5.2", kShown.foundFirstTime(kShown.foundFlatpak()), w.flatpak("5.2")},
             {"6.0", kShown.foundFlatpakConfiguration() + kShown.foundSeparator() + kShown.foundFlatpak(),
              w.flatpak("6.0")}};
       }},
      {"a per-user Flatpak below XDG_DATA_HOME",
       [](World& w) {
         w.dataHome = w.dir / "data";
         w.flatpakInstalled(w.dir / "data/flatpak", "5.2");
         // A decoy: with XDG_DATA_HOME set, the installation in ~/.local/share is not looked at
         // and 6.0 must be missing.
         w.flatpakInstalled(w.home / ".local/share/flatpak", "6.0");
       },
       [](const World& w) {
         return std::vector<Offer>{{"5.2", kShown.foundFirstTime(kShown.foundFlatpak()), w.flatpak("5.2")}};
       }},
      {"one version from a user folder, the distribution and a tarball: one offer",
       [](World& w) {
         fs::create_directories(w.own("5.2"));
         fs::create_directories(w.root / "usr/share/blender/5.2");
         w.tarball("blender-5.2", "5.2");
       },
       [](const World& w) {
         // Sources that lead to the same version and the same place are merged into one offer,
         // with the labels in the order user folder, distribution, tarball.
         return std::vector<Offer>{
             {"5.2", kUser + kShown.foundSeparator() + kShown.foundDistributionPackage() + kShown.foundSeparator() +
                         kShown.foundTarball(), w.own("5.2")}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case, since folders, links and search paths left by an earlier one
    // would change the offers.
    World world;
    c.make(world);
    EXPECT_EQ(world.offers(), c.expected(world));
  }
}

// A user folder reached through a link is refused, as on the Mac, but for
// its own places only: they are listed with the refusal, and every other
// place stands. An installed Blender's own links (the Snap's and the
// Flatpak's "current") are only read through.
TEST(LinuxLayout, ARefusedPlaceHidesNoOtherPlace) {
  struct Case {
    const char* what;
    // Plants the link; answers the refused place, the link the refusal
    // names, and the place that must stand beside it.
    std::function<std::tuple<fs::path, fs::path, fs::path>(World&)> plant;
  };
  const Case cases[] = {
      {"~/snap, where no place is looked for", [](World& w) {
         fs::create_directories(w.own("5.2"));
         fs::create_directories(w.dir / "elsewhere/blender/123/.config/blender/5.2");
         fs::create_directory_symlink(w.dir / "elsewhere", w.home / "snap");
         // Empty paths mean that nothing is to be refused; the loop then checks only that
         // Blender's own folder stands.
         return std::tuple{fs::path(), fs::path(), w.own("5.2")};
       }},
      {"~/.var", [](World& w) {
         fs::create_directories(w.own("5.2"));
         fs::create_directories(w.dir / "moved/app/org.blender.Blender/config/blender/5.2");
         fs::create_directory_symlink(w.dir / "moved", w.home / ".var");
         // The refusal names the link itself, ~/.var, and not the version folder far below it, so
         // the user learns which entry is in the way.
         return std::tuple{w.flatpak("5.2"), w.home / ".var", w.own("5.2")};
       }},
      {"the Flatpak's folder", [](World& w) {
         fs::create_directories(w.own("5.2"));
         fs::create_directories(w.dir / "moved/config/blender/5.2");
         fs::create_directories(w.home / ".var/app");
         fs::create_directory_symlink(w.dir / "moved", w.home / ".var/app/org.blender.Blender");
         return std::tuple{w.flatpak("5.2"), w.home / ".var/app/org.blender.Blender", w.own("5.2")};
       }},
      {"a planted portable folder", [](World& w) {
         // The place that must stand has another version than the refused one, which is why the
         // loop takes its version from the path.
         fs::create_directories(w.own("6.0"));
         const fs::path folder = w.tarball("blender-5.2", "5.2");
         fs::create_directories(w.dir / "real");
         fs::create_directory_symlink(w.dir / "real", folder / "portable");
         return std::tuple{folder / "portable", folder / "portable", w.own("6.0")};
       }},
      {"~/.config leading to a folder others may write", [](World& w) {
         fs::create_directories(w.dir / "dotfiles/blender/5.2");
         // Group-writable, so the link is not followed. With a folder that only its owner may
         // write, the same link would be resolved, as the next test shows.
         fs::permissions(w.dir / "dotfiles", fs::perms(0775));
         fs::create_directory_symlink(w.dir / "dotfiles", w.home / ".config");
         fs::create_directories(w.flatpak("5.2"));
         return std::tuple{w.own("5.2"), w.home / ".config", w.flatpak("5.2")};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    const auto [refused, link, other] = c.plant(world);
    // The last component of the path serves as the version, so each case must return an `other`
    // that ends in a version folder.
    EXPECT_EQ(world.verdict(other.filename().string(), other), "accepted");
    if (!refused.empty()) {
      // verdict() asks discovery first, so this also proves that the refused place is still
      // listed: one that was silently dropped would answer "not listed".
      EXPECT_EQ(world.verdict("5.2", refused), kShown.linkRefused(link.string()));
    }
  }
}

// A dotfiles manager's link at ~/.config or ~/.config/blender is followed
// once, as the home is, when the link and the folder it leads to are the
// user's (or root's) and nobody else may write that folder; any other link
// refuses Blender's own places as before.
TEST(LinuxLayout, ALinkedConfigurationFolderIsResolvedWhenOnlyItsUserCouldHaveMadeIt) {
  // Giving a link or folder to another user takes root, so those cases run only then and are
  // reported as skipped otherwise.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;  // makes a link or a folder of another user's
    // Plants the link; answers the link and the folder the place should be
    // in (empty when refused).
    std::function<std::pair<fs::path, fs::path>(World&)> plant;
  };
  const Case cases[] = {
      {"~/.config", false, [](World& w) {
         fs::create_directories(w.dir / "dotfiles/blender/5.2");
         fs::create_directory_symlink(w.dir / "dotfiles", w.home / ".config");
         return std::pair{w.home / ".config", w.dir / "dotfiles/blender/5.2"};
       }},
      {"~/.config/blender, relative, through a second link", false, [](World& w) {
         fs::create_directories(w.dir / "dotfiles/blender-config/5.2");
         fs::create_directory_symlink("dotfiles", w.dir / "dots");
         fs::create_directories(w.home / ".config");
         // Read from home/.config, ../../dots is the temporary folder's "dots", itself a link to
         // "dotfiles". The place must come out as dotfiles/blender-config/5.2, with both links
         // resolved.
         fs::create_directory_symlink("../../dots/blender-config", w.home / ".config/blender");
         return std::pair{w.home / ".config/blender", w.dir / "dotfiles/blender-config/5.2"};
       }},
      {"XDG_CONFIG_HOME's blender folder", false, [](World& w) {
         // Here the configured folder is an ordinary one and the link is its blender entry, so the
         // rule for ~/.config/blender is shown to hold for XDG_CONFIG_HOME too.
         w.configHome = w.dir / "xdg";
         fs::create_directories(w.dir / "real/5.2");
         fs::create_directories(w.dir / "xdg");
         fs::create_directory_symlink(w.dir / "real", w.dir / "xdg/blender");
         return std::pair{w.dir / "xdg/blender", w.dir / "real/5.2"};
       }},
      {"a link to a folder group members may write", false, [](World& w) {
         fs::create_directories(w.dir / "shared/blender/5.2");
         fs::permissions(w.dir / "shared", fs::perms(0770));
         fs::create_directory_symlink(w.dir / "shared", w.home / ".config");
         return std::pair{w.home / ".config", fs::path()};
       }},
      {"a dangling link", false, [](World& w) {
         fs::create_directory_symlink(w.dir / "gone", w.home / ".config");
         // No version can be read through a dangling link. The tarball supplies 5.2, so that
         // Blender's own place is listed at all and can carry the refusal.
         w.tarball("blender-5.2", "5.2");
         return std::pair{w.home / ".config", fs::path()};
       }},
      {"a link of another user's", true, [](World& w) {
         fs::create_directories(w.dir / "dotfiles/blender/5.2");
         fs::create_directory_symlink(w.dir / "dotfiles", w.home / ".config");
         // lchown changes the owner of the link itself; chown would follow it and change dotfiles,
         // which is the next case.
         EXPECT_EQ(::lchown((w.home / ".config").c_str(), testing::kNobody, testing::kNobody), 0);
         return std::pair{w.home / ".config", fs::path()};
       }},
      {"a link to a folder of another user's", true, [](World& w) {
         fs::create_directories(w.dir / "dotfiles/blender/5.2");
         EXPECT_EQ(::chown((w.dir / "dotfiles").c_str(), testing::kNobody, testing::kNobody), 0);
         fs::create_directory_symlink(w.dir / "dotfiles", w.home / ".config");
         return std::pair{w.home / ".config", fs::path()};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) {
      std::cout << "skipped (only root can make another user's link or folder): " << c.what << "\n";
      continue;
    }
    World world;
    // Present in every case as a control: its path does not pass through the planted link, so it
    // must be accepted whatever becomes of Blender's own folder.
    fs::create_directories(world.flatpak("5.2"));
    const auto [link, resolved] = c.plant(world);
    // The place as the user would write it, with the link still in it. A followed link must make
    // it disappear from the list in favour of the resolved path; a refused link must leave it
    // listed with the refusal.
    const fs::path configured =
        (world.configHome ? *world.configHome : world.home / ".config") / "blender" / "5.2";
    if (!resolved.empty()) {
      EXPECT_EQ(world.verdict("5.2", resolved), "accepted");
      EXPECT_EQ(world.verdict("5.2", configured), "not listed");
    } else {
      EXPECT_EQ(world.verdict("5.2", configured), kShown.linkRefused(link.string()));
    }
    EXPECT_EQ(world.verdict("5.2", world.flatpak("5.2")), "accepted") << "a place without a link on its way";
  }
}

// A folder on PATH that another user can write, ahead of the user's own
// Blender, with a planted blender, version folder and portable folder: the
// planted Blender counts for nothing. A portable folder is offered only
// when it is the user's own.
TEST(LinuxLayout, ABlenderOnPathCountsOnlyWhenOnlyItsUserAndRootCouldHavePutItThere) {
  // Without root the cases that need another user's files, or a folder owned by root, cannot be
  // set up and are skipped.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;
    // Whether the planted 6.0 should win; if not, the search has to pass over it and reach the
    // user's 5.3.
    bool counts;
    std::function<void(World&)> plant;  // a Blender 6.0 reached through PATH
  };
  // Makes a complete Blender 6.0 with a portable folder and puts it at the front of the search
  // path. As planted it would win, so each case then spoils one thing, the mode or the owner of a
  // single entry, and the result can be traced to that.
  auto planted = [](World& w, const fs::path& folder) {
    fs::create_directories(folder / "6.0");
    fs::create_directories(folder / "portable");
    writeFileWithParents(folder / "blender", "#!/bin/sh\n");
    fs::permissions(folder / "blender", fs::perms(0755));
    w.searchPath.insert(w.searchPath.begin(), folder);
  };
  const Case cases[] = {
      {"the user's own tarball", false, true, [](World& w) { w.tarball("blender-6.0", "6.0"); }},
      {"a folder on PATH anyone may write", false, false, [&](World& w) {
         planted(w, w.dir / "writable");
         fs::permissions(w.dir / "writable", fs::perms(0777));
       }},
      {"a folder above it that group members may write", false, false, [&](World& w) {
         planted(w, w.dir / "group/bin");
         // The folder on PATH keeps its mode and only its parent is opened. Whoever may write the
         // parent can rename "bin" and put another in its place, so the folders above count as
         // well.
         fs::permissions(w.dir / "group", fs::perms(0775));
       }},
      {"a program that others may write", false, false, [&](World& w) {
         planted(w, w.dir / "mine");
         // Writable by others but not by the group, and the folder stays closed: the mode of the
         // program alone is enough to rule it out.
         fs::permissions(w.dir / "mine/blender", fs::perms(0757));
       }},
      {"a link to a tarball in a folder anyone may write", false, false, [](World& w) {
         fs::create_directories(w.dir / "open/blender-6.0/6.0");
         writeFileWithParents(w.dir / "open/blender-6.0/blender", "#!/bin/sh\n");
         fs::permissions(w.dir / "open/blender-6.0/blender", fs::perms(0755));
         fs::permissions(w.dir / "open", fs::perms(0777));
         // The link and the folder holding it are the user's own, so the refusal can only come
         // from the folder above the link's target.
         fs::create_symlink(w.dir / "open/blender-6.0/blender", w.bin / "blender");
       }},
      {"root's sticky folder, as /tmp", true, true, [&](World& w) {
         planted(w, w.dir / "sticky");
         // The leading 1 is the sticky bit: anyone may add entries, but only an entry's owner, the
         // folder's owner or root may rename or remove it. The case needs root because the folder
         // has to belong to root.
         fs::permissions(w.dir / "sticky", fs::perms(01777));
       }},
      {"another user's program", true, false, [&](World& w) {
         planted(w, w.dir / "theirs");
         EXPECT_EQ(::chown((w.dir / "theirs/blender").c_str(), testing::kNobody, testing::kNobody), 0);
       }},
      {"another user's folder", true, false, [&](World& w) {
         planted(w, w.dir / "theirs");
         EXPECT_EQ(::chown((w.dir / "theirs").c_str(), testing::kNobody, testing::kNobody), 0);
       }},
      {"another user's link to a tarball", true, false, [](World& w) {
         w.tarball("blender-6.0", "6.0");
         // The tarball stays the user's and only the link in bin changes hands, so the owner of
         // the link matters as well as that of the program.
         EXPECT_EQ(::lchown((w.bin / "blender").c_str(), testing::kNobody, testing::kNobody), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) {
      std::cout << "skipped (only root can make another user's or root's files): " << c.what << "\n";
      continue;
    }
    World world;
    // The user's own Blender 5.3, behind the planted one on PATH.
    const fs::path mine = world.dir / "mine-too";
    fs::create_directories(mine);
    world.tarball("blender-5.3", "5.3", mine);
    // Appended before the case plants anything, so the order is the planted folder if there is
    // one, then bin, then this one.
    world.searchPath.push_back(mine);
    c.plant(world);
    std::vector<std::string> versions;
    for (const Offer& offer : world.offers()) versions.push_back(offer.version + " " + offer.source);
    const std::string planted60 = c.counts ? "6.0" : "5.3";
    // Exactly one offer is expected: the first Blender on PATH that counts ends the search, so 5.3
    // does not appear beside an accepted 6.0.
    EXPECT_EQ(versions.size(), 1u);
    // The size check above does not stop the test, so an empty list has to be kept away from
    // front().
    if (!versions.empty()) {
      EXPECT_TRUE(versions.front().starts_with(planted60)) << versions.front();
    }
  }

  if (!root) {
    std::cout << "skipped (only root can make another user's portable folder)\n";
    return;
  }
  World world;
  const fs::path folder = world.tarball("blender-5.2", "5.2");
  fs::create_directories(folder / "portable");
  // Fatal, unlike the checks after it: if the owner did not change, the refusal expected below
  // would have no cause.
  ASSERT_EQ(::chown((folder / "portable").c_str(), testing::kNobody, testing::kNobody), 0);
  fs::create_directories(world.own("5.2"));
  EXPECT_EQ(world.verdict("5.2", folder / "portable"), kShown.placeOfAnotherUser((folder / "portable").string()));
  EXPECT_EQ(world.verdict("5.2", world.own("5.2")), "accepted");
}

// The check is held to the same list that discovery gives: a version and a place must belong
// together, and it is not enough that each exists somewhere.
TEST(LinuxLayout, TheCheckTakesOnlyAPlaceDiscoveryFinds) {
  World world;
  fs::create_directories(world.flatpak("5.2"));
  fs::create_directories(world.snapRevision("123") / "6.0");
  fs::create_directories(world.own("6.0"));
  world.flatpakInstalled(world.root / "var/lib/flatpak", "5.3");
  const Engine engine = world.engine();
  // Taken after the world is complete and compared at the end, so that neither an accepted nor a
  // refused target may create a folder.
  const auto before = testing::snapshot(world.dir.path());

  // Accepted: a user folder, and a version known only from an installed
  // Blender, whose user folder does not exist yet.
  EXPECT_NO_THROW(engine.checkTarget({"5.2", world.flatpak("5.2"), ""}));
  EXPECT_NO_THROW(engine.checkTarget({"6.0", world.own("6.0"), ""}));
  // Only the system-wide Flatpak knows 5.3. The check accepts its future user folder without
  // creating it, which the last snapshot comparison confirms.
  EXPECT_NO_THROW(engine.checkTarget({"5.3", world.flatpak("5.3"), ""}));

  struct Refusal {
    const char* what;
    Target target;
  };
  const Refusal refusals[] = {
      {"a version found elsewhere, in a folder that does not hold it", {"5.2", world.own("5.2"), ""}},
      {"a Snap's per-revision folder", {"6.0", world.home / "snap/blender/123/.config/blender/6.0", ""}},
      {"a version nothing has", {"7.0", world.own("7.0"), ""}},
      {"below the minimum", {"4.3", world.own("4.3"), ""}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    try {
      engine.checkTarget(r.target);
      ADD_FAILURE() << "accepted";
    } catch (const InstallError& error) {
      // Every refusal here gives the same message, whether the version is unknown or the place is
      // wrong for it.
      EXPECT_EQ(error.message, kNotDetected);
    }
  }
  EXPECT_EQ(testing::snapshot(world.dir.path()), before) << "the check wrote something";
}

// Covers the sentence shown when no offer is usable. An empty optional means that there is
// something to offer and no sentence is needed.
TEST(LinuxLayout, NothingToOfferNamesLinuxPlacesOrSaysBelowTheMinimum) {
  World world;
  const Engine engine = world.engine();
  EXPECT_EQ(engine.nothingToOffer({}), std::optional<std::string>(kNothingFoundLinux));
  // 4.3 appears in two places but must be named once, so the expected sentence lists 4.3 and 3.4.
  const std::vector<Target> old{{"4.3", world.own("4.3"), ""}, {"3.4", world.own("3.4"), ""}, {"4.3", world.flatpak("4.3"), ""}};
  EXPECT_EQ(engine.nothingToOffer(old),
            std::optional<std::string>(allBelowMinimum("4.3" + kShown.versionSeparator() + "3.4")));
  // One version that meets the minimum is enough to suppress the sentence, even beside an older
  // one.
  EXPECT_EQ(engine.nothingToOffer({{"5.2", world.own("5.2"), ""}, {"3.4", world.own("3.4"), ""}}), std::nullopt);

  // The Mac layout keeps its sentence, and only for an empty list.
  const Engine mac{world.home, world.dir / "Blender.app"};
  EXPECT_EQ(mac.nothingToOffer({}), std::optional<std::string>(kShown.nothingFoundMac()));
  // The same old versions that produce a sentence on Linux give none here.
  EXPECT_EQ(mac.nothingToOffer(old), std::nullopt);
}

}  // namespace
}  // namespace vostrel
