// The sentences of the failures around staging: each true, each naming a
// path the user knows (the temporary directory TMPDIR names, the version's
// folder), never the hidden name a staging directory has while it is made.
#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "testsupport/install_fixture.h"
#include "testsupport/mounts.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;

using namespace support::texts;

TEST(StagingMessages, EachFailureSaysWhatHappenedAndNamesAPathTheUserKnows) {
  struct Case {
    const char* name;
    bool unprivileged;  // as nobody when root: root may write anywhere
    // Prepares the sandbox (its old add-on made) and returns the sentence.
    std::function<std::string(support::InstallSandbox&)> prepare;
  };
  const Case cases[] = {
      {"TMPDIR names a file", false,
       [](support::InstallSandbox& box) {
         const path file = box.dir / "tmpfile";
         support::writeFileWithParents(file, "not a folder");
         box.useTemporaryDirectory(file);
         return useTemporary(file, ENOTDIR);
       }},
      {"TMPDIR may not be written", true,
       [](support::InstallSandbox& box) {
         fs::permissions(box.temporary(), fs::perms(0555));
         return useTemporary(box.temporary(), EACCES);
       }},
      {"every staging name is taken", false,
       [](support::InstallSandbox& box) {
         const path temporary = box.temporary();
         fm::setBeforeEachOperation([temporary](fm::Operation operation, const path& item) {
           if (operation == fm::Operation::createDirectory && item.parent_path() == temporary)
             fm::setFaults({{operation, item, EEXIST}});
         });
         return useTemporary(temporary, EEXIST);
       }},
      {"TMPDIR inside the add-on that is to be replaced", false,
       [](support::InstallSandbox& box) {
         const path inside = box.addon() / "presets";
         box.useTemporaryDirectory(inside);
         return kShown.temporaryInsideAddon(inside.string());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::InstallSandbox box;
    box.makeOldAddon();
    const support::Snapshot before = support::snapshot(box.home);
    const std::string expected = c.prepare(box);
    const bool drop = c.unprivileged && ::geteuid() == 0;
    if (drop) {
      // The sandbox becomes nobody's, so that nobody can install there.
      for (const auto& item : fs::recursive_directory_iterator(box.dir.path()))
        ASSERT_EQ(::lchown(item.path().c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(box.dir.path().c_str(), 65534, 65534), 0);
    }
    const std::string message = support::inChild(
        [&]() -> std::string {
          try {
            box.engine.install(box.target(), box.payload, true);
            return "installed";
          } catch (const std::exception& error) {
            return error.what();
          }
        },
        drop ? support::becomeNobody : std::function<bool()>());
    fm::bind();
    EXPECT_EQ(message, expected);
    EXPECT_EQ(message.find(".new"), std::string::npos);
    EXPECT_EQ(message.find("Vostrel-stage-"), std::string::npos);
    if (fs::exists(box.temporary()) && fs::is_directory(box.temporary()))
      fs::permissions(box.temporary(), fs::perms(0700));
    EXPECT_EQ(support::snapshot(box.home), before) << "the home changed";
  }
}

// A TMPDIR on exFAT, whose files and folders all have the mode and owner
// the mount gives them: no staging directory there can be private. Refused
// at the first attempt, in the installer's own words, and nothing is left
// there (trying again could only leave more). A real exFAT image, served by
// exfat-fuse, in mounts of the test's own; root only, as the mount is.
TEST(StagingMessages, ATemporaryFolderThatCannotStayPrivateIsRefusedAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an exFAT image needs root";
  for (const char* tool : {"/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse"})
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing (exfatprogs, exfat-fuse)";
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse here";
  support::InstallSandbox box;
  box.makeOldAddon();
  const support::Snapshot before = support::snapshot(box.home);
  const path image = box.dir / "exfat.img";
  const path mounted = box.dir / "exfat";
  fs::create_directory(mounted);
  {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 16 << 20), 0);
    ::close(fd);
  }
  const auto made = support::execute({"/usr/sbin/mkfs.exfat", image.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  // exfat-fuse run by root wants a block device: a loop device of the image.
  const auto loop = support::execute({"/usr/sbin/losetup", "--find", "--show", image.string()});
  if (loop.status != 0 || loop.out.empty()) GTEST_SKIP() << "no loop device: " << loop.err;
  const std::string device = loop.out.substr(0, loop.out.find('\n'));
  struct Detach {
    std::string device;
    ~Detach() { support::execute({"/usr/sbin/losetup", "--detach", device}); }
  } detach{device};
  const std::string report = support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(0, 0)) return "skip: " + *why;
    const auto mount = support::execute({"/usr/sbin/mount.exfat-fuse", device, mounted.string()});
    if (mount.status != 0) return "skip: exfat-fuse could not mount the image: " + mount.err;
    box.useTemporaryDirectory(mounted);
    std::string problems;
    std::string message = "installed";
    try {
      box.engine.install(box.target(), box.payload, true);
    } catch (const std::exception& error) {
      message = error.what();
    }
    if (message != temporaryNotPrivate(mounted)) problems += "the message: " + message + "\n";
    for (const auto& item : fs::directory_iterator(mounted)) problems += "left: " + item.path().string() + "\n";
    // The mount's daemon ends with its mount.
    ::umount2(mounted.c_str(), 0);
    return problems;
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(support::snapshot(box.home), before) << "the home changed";
}

// A version folder so deep that the backup entry's path would not fit in
// PATH_MAX: the system would answer "not there" for the add-on that is
// there, and fail to read its __init__.py. The version is refused at once,
// in words that say why.
TEST(StagingMessages, AVersionFolderTooDeepForAnInstallationIsRefusedAsSuch) {
  support::InstallSandbox box;
  // base/deep/.../ : each component 200 characters, until the version folder
  // lies 60 characters short of PATH_MAX.
  path deep = box.dir / "h";
  const std::string component(200, 'd');
  while (deep.string().size() + component.size() + 1 < PATH_MAX - 60 - 40) deep /= component;
  deep /= std::string(PATH_MAX - 60 - 40 - deep.string().size() - 1, 'e');
  const Engine engine{deep, box.app};
  const path root = engine.base() / "5.2";
  ASSERT_LT(root.string().size(), std::size_t{PATH_MAX});
  // A genuine add-on, which a shorter path would replace.
  support::writeFileWithParents(root / "scripts" / "addons" / "vostrel" / "__init__.py",
               "bl_info = {\"name\": \"Vostrel\", \"author\": \"Vostrel\"}\n");
  std::string message;
  try {
    engine.install(Target{"5.2", root, support::texts::kUser}, box.payload, true);
  } catch (const std::exception& error) {
    message = error.what();
  }
  EXPECT_EQ(message, kShown.pathTooLong(root.string()));
  EXPECT_TRUE(fs::exists(root / "scripts" / "addons" / "vostrel" / "__init__.py"));
  EXPECT_FALSE(fs::exists(root / "vostrel_backups"));
}

// A rival swaps a link in for a folder between its creation and the setting
// of its mode. The refusal is the guard's sentence, never the system's bare
// "Too many levels of symbolic links". The rival spins on the name the next
// folder will have; rounds that it misses prove nothing and are counted
// apart.
TEST(StagingMessages, ALinkSwappedInBeforeAFoldersModeIsTheGuardsRefusal) {
  support::TempDir dir;
  const path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  std::atomic<int> next = 0;
  std::atomic<bool> done = false;
  std::thread rival([&] {
    while (!done) {
      const int round = next;
      const path made = dir / ("made-" + std::to_string(round));
      const path link = dir / ("link-" + std::to_string(round));
      ::symlink(elsewhere.c_str(), link.c_str());
      ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, made.c_str(), RENAME_EXCHANGE);
    }
  });
  int hit = 0;
  int rounds = 0;
  for (; rounds < 20000 && hit < 3; ++rounds) {
    next = rounds;
    const path made = dir / ("made-" + std::to_string(rounds));
    std::string message;
    try {
      fm::createDirectory(made, false, 0700);
    } catch (const std::exception& error) {
      message = error.what();
    }
    if (message.empty() || message.find(std::strerror(EEXIST)) != std::string::npos) continue;
    ++hit;
    EXPECT_EQ(message, kShown.linkRefused(made.string()));
  }
  done = true;
  rival.join();
  std::printf("%d of %d rounds caught the swap\n", hit, rounds);
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "a mode was set behind the link";
}

}  // namespace
}  // namespace vostrel
