// SIGKILL right after every call of an installation that changes a file
// (the installer's and its extractor's, caught with ptrace as each call
// returns), on one file system and with vostrel_backups on a file system of
// its own. After each kill the previous add-on is whole, in place or in one
// backup entry; one normal installation afterwards succeeds and leaves
// nothing of the killed run: no staging directory, no hidden partial copy
// beside the add-on or among the backups.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/installer.h"
#include "testsupport/install_fixture.h"
#include "testsupport/mounts.h"
#include "testsupport/process.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::Snapshot;
using support::namesIn;
using support::snapshot;

constexpr const char* kInstallOnce = VOSTREL_INSTALL_ONCE;

// Whether a write through `fd` of process `pid` lands in a file (not a pipe).
bool writesAFile(pid_t pid, std::uint64_t fd) {
  char target[256];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 && target[0] == '/';
}

bool openChanges(std::uint64_t flags) {
  return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_ACCMODE) != O_RDONLY;
}

// Whether the call about to run (number and arguments) changes a file.
bool changesAFile(pid_t pid, const __ptrace_syscall_info& call) {
  const auto& a = call.entry.args;
  switch (call.entry.nr) {
    case SYS_mkdir: case SYS_mkdirat: case SYS_rmdir: case SYS_unlink: case SYS_unlinkat:
    case SYS_rename: case SYS_renameat: case SYS_renameat2: case SYS_chmod: case SYS_fchmod:
    case SYS_fchmodat: case SYS_symlink: case SYS_symlinkat: case SYS_link: case SYS_linkat:
    case SYS_creat: case SYS_ftruncate: case SYS_truncate: case SYS_fallocate: case SYS_utimensat:
    case SYS_chown: case SYS_fchown: case SYS_lchown: case SYS_fchownat:
      return true;
    case SYS_open:
      return openChanges(a[1]);
    case SYS_openat:
      return openChanges(a[2]);
    case SYS_openat2: {
      errno = 0;
      const long flags = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(a[2]), nullptr);
      return errno == 0 && openChanges(static_cast<std::uint64_t>(flags));
    }
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev:
      return writesAFile(pid, a[0]);
    default:
      return false;
  }
}

struct Traced {
  bool killed = false;  // the step was reached and the group killed
  int steps = 0;        // file-changing calls seen
  std::string problem;
};

// Runs one installation into `box` under ptrace, following its extractor,
// and kills its whole process group with SIGKILL right after its `step`th
// file-changing call has returned.
Traced runKilledAfter(const support::InstallSandbox& box, int step) {
  Traced traced;
  const pid_t child = ::fork();
  if (child < 0) return {false, 0, "fork"};
  if (child == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::raise(SIGSTOP);
    ::execl(kInstallOnce, kInstallOnce, box.home.c_str(), box.app.c_str(), box.payload.c_str(), "5.2",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(child, child);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return {false, 0, "the child did not stop"};
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
               PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC);
  ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  std::map<pid_t, bool> changing;  // each tracee's call in progress changes a file
  for (;;) {
    const pid_t pid = ::waitpid(-1, &status, __WALL);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;  // no tracee left
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (pid == child && !traced.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        traced.problem = "the untouched installation failed";
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    int deliver = 0;
    if (signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info call{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof call), &call) > 0) {
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
          changing[pid] = changesAFile(pid, call);
        } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && changing[pid]) {
          changing[pid] = false;
          if (!call.exit.is_error && ++traced.steps == step && !traced.killed) {
            ::kill(-child, SIGKILL);
            traced.killed = true;
          }
        }
      }
    } else if ((status >> 16) == 0 && signal != SIGSTOP && signal != SIGTRAP) {
      deliver = signal;  // a real signal for the tracee
    }
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return traced;
}

// A home holding the old add-on, as before the first step: scripts and
// what earlier steps left in vostrel_backups and TMPDIR gone (vostrel_backups
// may be a mount, so it is emptied, never removed).
void freshHome(const support::InstallSandbox& box) {
  fs::remove_all(box.root() / "scripts");
  for (const std::string& name : namesIn(box.backups())) fs::remove_all(box.backups() / name);
  for (const std::string& name : namesIn(box.temporary())) fs::remove_all(box.temporary() / name);
  box.makeOldAddon();
}

// Every step in turn, in this process (a child of the test), with the
// sandbox as it is, `reset` making the home afresh before each; the
// problems found, one per line.
std::string killAtEveryStep(support::InstallSandbox& box,
                            const std::function<void()>& reset = nullptr) {
  const Snapshot fresh = support::installedTree();
  std::string problems;
  const auto expect = [&](bool condition, int step, const std::string& what) {
    if (!condition) problems += "after step " + std::to_string(step) + ": " + what + "\n";
  };
  int step = 1;
  for (; step < 10000 && problems.empty(); ++step) {
    if (reset) {
      reset();
    } else {
      freshHome(box);
    }
    const Snapshot old = snapshot(box.addon());

    const Traced traced = runKilledAfter(box, step);
    if (!traced.problem.empty()) return problems + traced.problem + "\n";
    if (!traced.killed) break;  // fewer steps than this: all were tried

    // The old add-on is whole, in place or in its one backup entry.
    const Snapshot place = snapshot(box.addon());
    std::vector<std::string> entries = namesIn(box.backups());
    int oldCopies = place == old ? 1 : 0;
    for (const std::string& entry : entries)
      if (!entry.starts_with(".") && snapshot(box.backups() / entry) == old) ++oldCopies;
    // Across file systems a kill between the copy taking its name and the
    // source leaving its place leaves the old add-on twice: never lost.
    expect(oldCopies >= 1, step, "the old add-on is lost");

    const support::Installer::Ending ending = support::Installer(box).wait();
    expect(ending.status == 0, step, "the next installation failed: " + ending.err);
    expect(snapshot(box.addon()) == fresh, step, "the next installation did not put the add-on in place");
    for (const std::string& name : namesIn(box.temporary())) expect(false, step, "left in TMPDIR: " + name);
    for (const std::string& name : namesIn(box.addons()))
      expect(name == "vostrel" || name == "sibling", step, "left beside the add-on: " + name);
    oldCopies = 0;
    for (const std::string& name : namesIn(box.backups())) {
      expect(!name.starts_with("."), step, "left among the backups: " + name);
      const Snapshot kept = snapshot(box.backups() / name);
      if (kept == old) ++oldCopies;
      else expect(kept == fresh, step, "a backup entry is neither add-on whole: " + name);
    }
    expect(oldCopies >= 1, step, "the old add-on is not kept among the backups");
  }
  std::printf("%d steps, each killed\n", step - 1);
  std::fflush(stdout);
  if (problems.empty() && step < 20) problems += "only " + std::to_string(step - 1) + " steps: the tracing missed the installation\n";
  return problems;
}

class KillEveryStepTest : public ::testing::Test {
protected:
  support::InstallSandbox box;
};

TEST_F(KillEveryStepTest, OnOneFileSystem) {
  const std::string report = support::inChild([&] { return killAtEveryStep(box); });
  EXPECT_EQ(report, "");
}

// The new add-on is copied into place from a staging folder on a tmpfs.
TEST_F(KillEveryStepTest, StagedOnAnotherFileSystem) {
  if (const auto why = box.stageOnAnotherFileSystem()) GTEST_SKIP() << *why;
  const std::string report = support::inChild([&] { return killAtEveryStep(box); });
  EXPECT_EQ(report, "");
}

TEST_F(KillEveryStepTest, WithBackupsOnAFileSystemOfTheirOwn) {
  box.makeVersion();
  fs::create_directories(box.backups());
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const std::string report = support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
    if (const auto why = support::mountTmpfs(box.backups())) return "skip: " + *why;
    return killAtEveryStep(box);
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// The home is an overlay whose lower layer holds the old add-on, with
// redirect_dir=off (containers, live systems): the old add-on's folder
// cannot be renamed into vostrel_backups nor out of its place, so it is
// copied into its backup entry and then emptied where it stands. Before
// every step the overlay is mounted afresh on an empty upper layer, so the
// old add-on is in the lower one each time. Staging lies outside the
// overlay, on another file system as far as the overlay is concerned.
TEST_F(KillEveryStepTest, OnAnOverlayWithTheOldAddonBelow) {
  box.makeOldAddon();
  fs::create_directories(box.temporary());
  const path upper = box.dir / "upper";
  const path work = box.dir / "work";
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const std::string report = support::inChild([&]() -> std::string {
    if (const auto why = support::enterPrivateMounts(uid, gid)) return "skip: " + *why;
    const auto mount = [&]() -> std::optional<std::string> {
      ::umount2(box.home.c_str(), MNT_DETACH);
      fs::remove_all(upper);
      fs::remove_all(work);
      fs::create_directory(upper);
      fs::create_directory(work);
      return support::mountOverlay(box.home, upper, work, box.home, uid != 0);
    };
    if (const auto why = mount()) return "skip: " + *why;
    // The reason for this layout: the old add-on cannot be renamed.
    if (::rename(box.addon().c_str(), (box.addons() / "renamed").c_str()) == 0 || errno != EXDEV)
      return "skip: this overlay renames a folder of its lower layer";
    std::string failed;
    const std::string problems = killAtEveryStep(box, [&] {
      for (const std::string& name : namesIn(box.temporary())) fs::remove_all(box.temporary() / name);
      if (const auto why = mount()) failed = *why;
    });
    return failed.empty() ? problems : problems + "cannot mount the overlay again: " + failed + "\n";
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace vostrel
