#include "base/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fs_test_hooks.h"
#include "base/move.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::expectFailure;
using testing::texts::kShown;
using testing::plantTree;
using testing::writeFileWithParents;
using testing::readWholeFile;
using testing::snapshot;
using testing::TempDir;

// fm::move (base/move.h), with the tests' own hidden names.
void moveItem(const fs::path& from, const fs::path& to) { fm::move(from, to, testing::plainMoves()); }

mode_t modeOf(const fs::path& item) {
  struct stat st {};
  EXPECT_EQ(::lstat(item.c_str(), &st), 0) << item;
  return st.st_mode & 07777;
}

// Sets the process umask for one test and puts the old one back.
class Umask {
public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

private:
  mode_t old_;
};

TEST(FileSystem, FailuresNameOperationPathAndReasonAndChangeNothing) {
  TempDir tmp;
  writeFileWithParents(tmp / "file", "x");
  writeFileWithParents(tmp / "bad.py", "name = '\xC0\xAF'");
  fs::create_directories(tmp / "empty");
  fs::create_directories(tmp / "dir");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);

  struct Case {
    const char* what;
    std::function<void()> operation;
    testing::FailedSentence cannot;
    fs::path item;
    int code;
    fs::path destination = {};
  };
  const Case cases[] = {
      {"attributes of nothing", [&] { fm::attributes(tmp / "none"); }, kShown.cannotReadAttributes, tmp / "none",
       ENOENT},
      {"listing a file", [&] { fm::contents(tmp / "file"); }, kShown.cannotListDirectory, tmp / "file", ENOTDIR},
      {"listing nothing", [&] { fm::contents(tmp / "none"); }, kShown.cannotListDirectory, tmp / "none", ENOENT},
      {"directory exists", [&] { fm::createDirectory(tmp / "dir", false, 0755); }, kShown.cannotCreateDirectory,
       tmp / "dir", EEXIST},
      {"parent missing", [&] { fm::createDirectory(tmp / "none/d", false); }, kShown.cannotCreateDirectory,
       tmp / "none/d", ENOENT},
      {"a file on the way", [&] { fm::createDirectory(tmp / "file/d/e", true, 0755); }, kShown.cannotCreateDirectory,
       tmp / "file", ENOTDIR},
      {"moving nothing", [&] { moveItem(tmp / "none", tmp / "to"); }, kShown.cannotMoveTo, tmp / "none", ENOENT,
       tmp / "to"},
      {"moving onto a file", [&] { moveItem(tmp / "dir", tmp / "file"); }, kShown.cannotMoveTo, tmp / "dir", EEXIST,
       tmp / "file"},
      {"moving a file onto a file", [&] { moveItem(tmp / "bad.py", tmp / "file"); }, kShown.cannotMoveTo,
       tmp / "bad.py", EEXIST, tmp / "file"},
      {"moving onto an empty directory", [&] { moveItem(tmp / "dir", tmp / "empty"); }, kShown.cannotMoveTo,
       tmp / "dir", EEXIST, tmp / "empty"},
      {"moving into a missing folder", [&] { moveItem(tmp / "file", tmp / "none/file"); }, kShown.cannotMoveTo,
       tmp / "file", ENOENT, tmp / "none/file"},
      {"removing nothing", [&] { fm::remove(tmp / "none"); }, kShown.cannotRemove, tmp / "none", ENOENT},
      {"permissions of nothing", [&] { fm::setPermissions(tmp / "none", 0644); }, kShown.cannotSetPermissions,
       tmp / "none", ENOENT},
      {"link over a file", [&] { fm::createSymbolicLink(tmp / "file", tmp / "dir"); }, kShown.cannotCreateLink,
       tmp / "file", EEXIST},
      {"reading nothing", [&] { fm::readFile(tmp / "none"); }, kShown.cannotReadFile, tmp / "none", ENOENT},
      {"reading a directory", [&] { fm::readFile(tmp / "dir"); }, kShown.cannotReadFile, tmp / "dir", EISDIR},
      {"reading a pipe does not wait", [&] { fm::readFile(tmp / "fifo"); }, kShown.cannotReadFile, tmp / "fifo",
       EINVAL},
      {"text that is not UTF-8", [&] { fm::readText(tmp / "bad.py"); }, kShown.cannotReadFile, tmp / "bad.py", EILSEQ},
      {"writing into nothing", [&] { fm::writeFile(tmp / "none/f", "x"); }, kShown.cannotWriteFile, tmp / "none/f",
       ENOENT},
      {"writing over a directory", [&] { fm::writeFile(tmp / "dir", "x"); }, kShown.cannotWriteFile, tmp / "dir",
       EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailure(tmp.path(), c.operation, c.cannot, c.item, c.code, c.destination);
  }
}

// One operation of the layer as a planted fault meets it: how to make `item`
// ready, how to run the operation on it, and what the fault makes of it: a
// SystemError told in `cannot`, or (for the operations that answer "not
// there" instead of failing) that answer. A switch without a default, so that
// an operation added to the layer does not compile here until it has its row.
struct FaultRow {
  std::optional<testing::FailedSentence> cannot;  // none: answers quietly
  std::function<void(const fs::path&)> prepare;
  std::function<bool(const fs::path&)> run;  // true when it answered "there"
  bool pathless = false;                     // names "~", whatever the item
};

FaultRow faultRow(fm::Operation operation) {
  const auto file = [](const fs::path& p) { writeFileWithParents(p, "x"); };
  const auto directory = [](const fs::path& p) { fs::create_directories(p); };
  const auto nothing = [](const fs::path&) {};
  switch (operation) {
    case fm::Operation::attributes:
      return {kShown.cannotReadAttributes, file,
              [](const fs::path& p) { return fm::attributes(p).type == fm::FileType::regular; }};
    case fm::Operation::fileExists:
      return {std::nullopt, file, [](const fs::path& p) { return fm::fileExists(p); }};
    case fm::Operation::contents:
      return {kShown.cannotListDirectory, directory, [](const fs::path& p) { return fm::contents(p).empty(); }};
    case fm::Operation::isDirectory:
      return {std::nullopt, directory, [](const fs::path& p) { return fm::isDirectory(p).has_value(); }};
    case fm::Operation::openDirectory:
      return {kShown.cannotOpenDirectory, directory,
              [](const fs::path& p) { return fm::openDirectory(p).descriptor() >= 0; }};
    case fm::Operation::createDirectory:
      return {kShown.cannotCreateDirectory, nothing, [](const fs::path& p) {
                fm::createDirectory(p, true, 0700);
                return true;
              }};
    case fm::Operation::move:
      return {kShown.cannotMoveTo, file, [](const fs::path& p) {
                moveItem(p, p.string() + ".moved");
                moveItem(p.string() + ".moved", p);
                return true;
              }};
    case fm::Operation::remove:
      return {kShown.cannotRemove, file, [](const fs::path& p) {
                fm::remove(p);
                writeFileWithParents(p, "x");
                return true;
              }};
    case fm::Operation::removeOwn:
      return {kShown.cannotRemove, directory, [](const fs::path& p) {
                fm::removeOwn(p);
                fs::create_directories(p);
                return true;
              }};
    case fm::Operation::setPermissions:
      return {kShown.cannotSetPermissions, file, [](const fs::path& p) {
                fm::setPermissions(p, 0600);
                return true;
              }};
    case fm::Operation::realPath:
      return {std::nullopt, file, [](const fs::path& p) { return fm::realPath(p).has_value(); }};
    case fm::Operation::createSymbolicLink:
      return {kShown.cannotCreateLink, nothing, [](const fs::path& p) {
                fm::createSymbolicLink(p, "/");
                fs::remove(p);
                return true;
              }};
    case fm::Operation::readFile:
      return {kShown.cannotReadFile, file,
              [](const fs::path& p) { return fm::readFile(p) == "x" && fm::readText(p) == "x"; }};
    case fm::Operation::fileSize:
      return {kShown.cannotReadFile, file, [](const fs::path& p) { return fm::fileSize(p) == 1; }};
    case fm::Operation::writeFile:
      return {kShown.cannotWriteFile, nothing, [](const fs::path& p) {
                fm::writeFile(p, "x");
                return true;
              }};
    case fm::Operation::homeDirectory:
      return {kShown.cannotFindHome, nothing, [](const fs::path&) { return !fm::homeDirectory().empty(); }, true};
  }
  throw std::logic_error("no row for an operation");
}

TEST(FileSystem, EveryOperationCanBeFaultedOnTheNamedPathOnly) {
  TempDir tmp;
  for (int value = 0; value <= static_cast<int>(fm::Operation::last); ++value) {
    const auto operation = static_cast<fm::Operation>(value);
    const FaultRow row = faultRow(operation);
    SCOPED_TRACE("operation " + std::to_string(value) + (row.cannot ? "" : " (quiet)"));
    const fs::path faulty = row.pathless ? fs::path("~") : tmp / ("faulty" + std::to_string(value));
    const fs::path fine = tmp / ("fine" + std::to_string(value));
    row.prepare(faulty);
    row.prepare(fine);
    // The same operation on another path, and another operation on this one,
    // are not stopped.
    const auto other = static_cast<fm::Operation>((value + 1) % (static_cast<int>(fm::Operation::last) + 1));
    fm::setFaults({{operation, faulty, EIO}, {other, fine, EPERM}});
    if (row.cannot) {
      expectFailure(tmp.path(), [&] { row.run(faulty); }, *row.cannot, faulty, EIO,
                    operation == fm::Operation::move ? fs::path(faulty.string() + ".moved") : fs::path());
    } else {
      EXPECT_FALSE(row.run(faulty)) << "the fault was not seen";
    }
    if (!row.pathless) {
      EXPECT_TRUE(row.run(fine));
    }
    fm::setFaults({});
    EXPECT_TRUE(row.run(faulty));
  }
}

TEST(FileSystem, MoveFaultMatchesEitherEnd) {
  TempDir tmp;
  writeFileWithParents(tmp / "from", "x");
  fm::setFaults({{fm::Operation::move, tmp / "to", EACCES}});
  expectFailure(
      tmp.path(), [&] { moveItem(tmp / "from", tmp / "to"); }, kShown.cannotMoveTo, tmp / "from", EACCES, tmp / "to");
  fm::bind();  // starts the program with no planted fault
  EXPECT_NO_THROW(moveItem(tmp / "from", tmp / "to"));
  EXPECT_EQ(readWholeFile(tmp / "to"), "x");
}

TEST(FileSystem, CreatedDirectoriesGetExactlyTheGivenPermissionsWhateverTheUmask) {
  TempDir tmp;
  Umask mask(077);
  fs::create_directories(tmp / "old");
  ::chmod((tmp / "old").c_str(), 0700);

  fm::createDirectory(tmp / "single", false, 0755);
  EXPECT_EQ(modeOf(tmp / "single"), 0755u);

  fm::createDirectory(tmp / "old/a/b/c", true, 0751);
  EXPECT_EQ(modeOf(tmp / "old"), 0700u) << "an existing directory keeps its mode";
  for (const char* made : {"old/a", "old/a/b", "old/a/b/c"}) {
    SCOPED_TRACE(made);
    EXPECT_EQ(modeOf(tmp / made), 0751u);
  }

  fm::createDirectory(tmp / "default", false);
  EXPECT_EQ(modeOf(tmp / "default"), 0700u) << "no permissions given: 0777 less the umask";

  EXPECT_NO_THROW(fm::createDirectory(tmp / "old/a/b/c", true, 0700)) << "existing is fine with intermediates";
  EXPECT_EQ(modeOf(tmp / "old/a/b/c"), 0751u);
}

// Every write refuses a link anywhere on its path, with the path guard's own
// message naming the link, and changes nothing behind it or anywhere else:
// through openat2 and through the component walk alike.
TEST(FileSystem, EveryWriteRefusesALinkOnItsWay) {
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "component walk" : "one call");
    TempDir tmp;
    writeFileWithParents(tmp / "real/sub/file", "x");
    writeFileWithParents(tmp / "plain", "y");
    fs::create_directory_symlink(tmp / "real", tmp / "linked");
    fs::create_symlink(tmp / "real/sub/file", tmp / "file-link");
    fm::setComponentWalk(walk);
    struct Case {
      const char* what;
      std::function<void()> write;
      fs::path named;
    };
    const fs::path linked = tmp / "linked";
    const Case cases[] = {
        {"a folder", [&] { fm::createDirectory(linked / "sub/new", false, 0755); }, linked},
        {"folders on the way", [&] { fm::createDirectory(linked / "sub/a/b", true, 0755); }, linked},
        {"moving out", [&] { moveItem(linked / "sub/file", tmp / "moved"); }, linked},
        {"moving in", [&] { moveItem(tmp / "plain", linked / "sub/plain"); }, linked},
        {"removing", [&] { fm::remove(linked / "sub/file"); }, linked},
        {"removing our own", [&] { fm::removeOwn(linked / "sub"); }, linked},
        {"permissions below", [&] { fm::setPermissions(linked / "sub/file", 0600); }, linked},
        {"permissions of a link itself", [&] { fm::setPermissions(tmp / "file-link", 0600); }, tmp / "file-link"},
        {"a link below", [&] { fm::createSymbolicLink(linked / "sub/l", "/"); }, linked},
        {"a file below", [&] { fm::writeFile(linked / "sub/new.txt", "z"); }, linked},
        {"a file through a final link", [&] { fm::writeFile(tmp / "file-link", "z"); }, tmp / "file-link"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto before = snapshot(tmp.path());
      try {
        c.write();
        ADD_FAILURE() << "written through a link";
      } catch (const InstallError& error) {
        EXPECT_EQ(error.message, kShown.linkRefused(c.named.string()));
      }
      EXPECT_EQ(snapshot(tmp.path()), before);
    }
    fm::setComponentWalk(false);
  }
}

TEST(FileSystem, RemoveTakesTheTreeAndNeverFollowsLinks) {
  TempDir tmp;
  writeFileWithParents(tmp / "outside/keep.txt", "keep");
  plantTree(tmp / "tree");
  fs::create_directory_symlink(tmp / "outside", tmp / "tree/sub/to-outside");
  fs::create_directory_symlink(tmp / "outside", tmp / "link-to-outside");
  writeFileWithParents(tmp / "plain", "x");
  const auto outside = snapshot(tmp / "outside");

  for (const char* name : {"tree", "link-to-outside", "plain"}) {
    SCOPED_TRACE(name);
    fm::remove(tmp / name);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / name)));
    EXPECT_EQ(snapshot(tmp / "outside"), outside);
  }
}

TEST(FileSystem, ExaminesTheItemItself) {
  TempDir tmp;
  writeFileWithParents(tmp / "file", "x");
  ::chmod((tmp / "file").c_str(), 0640);
  fs::create_directories(tmp / "dir");
  ::chmod((tmp / "dir").c_str(), 0710);
  fs::create_directory_symlink(tmp / "dir", tmp / "link");
  fs::create_symlink(tmp / "none", tmp / "dangling");

  struct Case {
    const char* name;
    fm::FileType type;
    std::optional<mode_t> permissions;  // a link's own bits are the system's
    bool exists;
    bool directory;
  };
  const Case cases[] = {
      {"file", fm::FileType::regular, 0640, true, false},
      {"dir", fm::FileType::directory, 0710, true, true},
      {"link", fm::FileType::symbolicLink, std::nullopt, true, false},
      {"dangling", fm::FileType::symbolicLink, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fm::Attributes attributes = fm::attributes(tmp / c.name);
    EXPECT_EQ(attributes.type, c.type);
    if (c.permissions) {
      EXPECT_EQ(attributes.permissions, *c.permissions);
    }
    EXPECT_EQ(fm::fileExists(tmp / c.name), c.exists);
    EXPECT_EQ(fm::isDirectory(tmp / c.name), std::optional<bool>(c.directory));
  }
  EXPECT_FALSE(fm::fileExists(tmp / "none"));
  EXPECT_EQ(fm::isDirectory(tmp / "none"), std::nullopt);
}

// A folder its owner may search and write but not read (mode 0311) still
// anchors what is made and read in it, also below a second such folder (the
// walk to it); only its listing fails. Linux opens it with O_PATH, macOS 13
// and later with O_SEARCH (macOS 12 cannot: base/fs-macos.cpp). Root reads
// every folder, so there the listing works too.
TEST(FileSystem, AFolderThatMayBeSearchedButNotReadStillAnchorsWorkInIt) {
  TempDir tmp;
  fm::createDirectory(tmp / "outer/locked", true, 0755);
  writeFileWithParents(tmp / "outer/locked/kept.txt", "kept");
  struct Restore {
    fs::path outer;
    ~Restore() {
      ::chmod((outer / "locked").c_str(), 0755);
      ::chmod(outer.c_str(), 0755);
    }
  } restore{tmp / "outer"};
  ASSERT_EQ(::chmod((tmp / "outer/locked").c_str(), 0311), 0);
  ASSERT_EQ(::chmod((tmp / "outer").c_str(), 0311), 0);

  const fm::Directory locked = fm::openDirectory(tmp / "outer/locked");
  EXPECT_EQ(fm::readFile(locked, "kept.txt"), "kept");
  const fm::Directory made = fm::createDirectoryAt(locked, "made", 0700);
  EXPECT_EQ(fm::contents(made, ""), std::vector<std::string>{});
  EXPECT_EQ(modeOf(tmp / "outer/locked/made"), 0700u);
  if (::geteuid() != 0) {
    EXPECT_THROW(fm::contents(locked, ""), SystemError);
  }
}

TEST(FileSystem, ContentsListsEveryEntryHiddenOnesTooWithoutDescending) {
  TempDir tmp;
  writeFileWithParents(tmp / "d/.hidden", "");
  writeFileWithParents(tmp / "d/visible", "");
  writeFileWithParents(tmp / "d/sub/inner", "");
  fs::create_symlink("nowhere", tmp / "d/link");
  auto listed = fm::contents(tmp / "d");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<fs::path>{tmp / "d/.hidden", tmp / "d/link", tmp / "d/sub", tmp / "d/visible"}));
}

TEST(FileSystem, WholeFilesAreReadAndWrittenAsGiven) {
  TempDir tmp;
  const std::string bytes("\0\xff\n\r\x80 binary", 12);
  fm::writeFile(tmp / "f", "a much longer first content");
  fm::writeFile(tmp / "f", bytes);
  EXPECT_EQ(fm::readFile(tmp / "f"), bytes) << "a write replaces earlier content";
  fm::writeFile(tmp / "t.py", "bl_info = {\"name\": \"Vostrel\"}  # \u63d2\u4ef6\n");
  EXPECT_EQ(fm::readText(tmp / "t.py"), "bl_info = {\"name\": \"Vostrel\"}  # \u63d2\u4ef6\n");
  fm::writeFile(tmp / "empty", "");
  EXPECT_EQ(fm::readText(tmp / "empty"), "");
}

TEST(FileSystem, WrittenFileGetsTheDefaultMode) {
  TempDir tmp;
  Umask mask(027);
  fm::writeFile(tmp / "f", "x");
  EXPECT_EQ(modeOf(tmp / "f"), 0640u);
  fm::setPermissions(tmp / "f", 0604);
  EXPECT_EQ(modeOf(tmp / "f"), 0604u);
}

TEST(FileSystem, LinksAndRealPaths) {
  TempDir tmp;
  fs::create_directories(tmp / "real/inner");
  fm::createSymbolicLink(tmp / "link", tmp / "real");
  fm::createSymbolicLink(tmp / "relative", "real/inner");
  EXPECT_EQ(fs::read_symlink(tmp / "link"), tmp / "real");
  EXPECT_EQ(fs::read_symlink(tmp / "relative"), "real/inner");
  EXPECT_EQ(fm::realPath(tmp / "link/inner/../inner"), tmp / "real/inner");
  EXPECT_EQ(fm::realPath(tmp / "relative"), tmp / "real/inner");
  EXPECT_EQ(fm::realPath(tmp / "missing"), std::nullopt);
}

TEST(FileSystem, PathTextIsFoldedLexically) {
  struct Case {
    const char* in;
    const char* parent;
    const char* standard;
  };
  const Case cases[] = {
      {"/a/b", "/a", "/a/b"},
      {"/a", "/", "/a"},
      {"/", "/", "/"},
      {"a/b", "a", "a/b"},
      {"a", "", "a"},
      {"", "", ""},
      {"/a/b/", "/a", "/a/b"},
      {"/a//b", "/a", "/a/b"},
      {"/a/./b//c/../d", "/a/./b//c/..", "/a/b/d"},
      {"/a/../../b", "/a/../..", "/b"},
      {"/..", "/", "/"},
      {"a/../../b", "a/../..", "../b"},
      {"/Users/u/Library/Application Support/Blender/./5.2", "/Users/u/Library/Application Support/Blender/.",
       "/Users/u/Library/Application Support/Blender/5.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(fm::deletingLastComponent(c.in).string(), c.parent);
    EXPECT_EQ(fm::standardized(c.in).string(), c.standard);
  }
}

TEST(FileSystem, TemporaryDirectoryComesFromTheEnvironment) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // Without TMPDIR the system's own folder is used (fs-linux_test.cpp,
  // fs-macos_test.cpp).
  const Case cases[] = {
      {"/var/tmp/x", "/var/tmp/x"},
      {"/private/var/folders/T/", "/private/var/folders/T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    const testing::ScopedEnvironment tmpdir("TMPDIR", c.value);
    EXPECT_EQ(fm::temporaryDirectory().string(), c.expected);
  }
}

TEST(FileSystem, HomeDirectoryIsAnAbsoluteHomeElseThePasswordEntry) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const std::string fromDatabase = entry->pw_dir;
  struct Case {
    const char* value;
    std::string expected;
  };
  const Case cases[] = {
      {"/home/someone", "/home/someone"},
      {"/home/someone/", "/home/someone"},
      {nullptr, fromDatabase},
      {"", fromDatabase},
      {"relative/home", fromDatabase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    const testing::ScopedEnvironment home("HOME", c.value);
    EXPECT_EQ(fm::homeDirectory().string(), c.expected);
  }
}

}  // namespace
}  // namespace vostrel
