#include "testsupport/mounts.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "testsupport/process.h"

namespace vostrel::testing {

namespace {

std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::optional<std::string> enterPrivateMounts(uid_t uid, gid_t gid) {
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return why("no user namespace");
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return why("no mount namespace");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return why("cannot make / private");
  return std::nullopt;
}

std::optional<std::string> mountTmpfs(const std::filesystem::path& where) {
  if (::mount("vostrel-test", where.c_str(), "tmpfs", 0, "mode=0755") != 0) return why("cannot mount a tmpfs");
  return std::nullopt;
}

std::optional<std::string> bindMount(const std::filesystem::path& from, const std::filesystem::path& where) {
  if (::mount(from.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return why("cannot bind");
  return std::nullopt;
}

std::optional<std::string> mountOverlay(const std::filesystem::path& lower, const std::filesystem::path& upper,
                                        const std::filesystem::path& work, const std::filesystem::path& where,
                                        bool inUserNamespace) {
  std::string options = "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string() +
                        ",redirect_dir=off";
  if (inUserNamespace) options += ",userxattr";
  if (::mount("vostrel-test", where.c_str(), "overlay", 0, options.c_str()) != 0)
    return why("cannot mount an overlay with redirect_dir=off");
  return std::nullopt;
}

bool withoutPrivilege(uid_t uidBeforeTheMounts) {
  if (uidBeforeTheMounts == 0) return becomeNobody();
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2]{};
  return ::syscall(SYS_capset, &header, none) == 0;
}

using std::filesystem::path;

// Whether `where` is the root of a mount, told by the kernel alone: asking
// the mounted file system would wait forever here.
bool isMountRoot(const path& where) {
  struct statx st {};
  return ::statx(AT_FDCWD, where.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, &st) == 0 &&
         (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// A never-answering FUSE file system at `where`, served by a process that
// is returned. As root, as another user would have it: the mount made for
// nobody with allow_other (what fusermount3 makes for a user whom
// /etc/fuse.conf grants user_allow_other), served by a daemon running as
// nobody, all in this process's private mounts. Otherwise this user's own
// mount, through fusermount3: the same mount at a leftover's name, which
// the clean-up must pass over just as well.
std::optional<pid_t> serveNeverAnswering(const std::string& server, const path& where, std::string& why) {
  int fuse = -1;
  if (::geteuid() == 0) {
    fuse = ::open("/dev/fuse", O_RDWR);
    if (fuse < 0) {
      why = std::string("skip: cannot open /dev/fuse: ") + std::strerror(errno);
      return std::nullopt;
    }
    const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=" +
                                std::to_string(kNobody) + ",group_id=" + std::to_string(kNobody) +
                                ",allow_other";
    if (::mount("vostrel-never", where.c_str(), "fuse.vostrel-never", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why = std::string("skip: cannot mount a FUSE file system: ") + std::strerror(errno);
      ::close(fuse);
      return std::nullopt;
    }
  }
  const pid_t daemon = ::fork();
  if (daemon == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    if (fuse >= 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(127);
      const std::string device = "/dev/fd/" + std::to_string(fuse);
      ::execl(server.c_str(), server.c_str(), "-f", "-s", device.c_str(),
              static_cast<char*>(nullptr));
    } else {
      ::execl(server.c_str(), server.c_str(), "-f", "-s", where.c_str(),
              static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  // Only the daemon holds the connection now: its death ends every wait.
  if (fuse >= 0) ::close(fuse);
  for (int tries = 0; tries < 600 && !isMountRoot(where); ++tries) {
    if (::waitpid(daemon, nullptr, WNOHANG) == daemon) break;  // it could not mount
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!isMountRoot(where)) {
    ::kill(daemon, SIGKILL);
    ::waitpid(daemon, nullptr, 0);
    why = "skip: the FUSE file system did not mount (fusermount3 missing or refused?)";
    return std::nullopt;
  }
  return daemon;
}

void stopServing(pid_t daemon, const path& where, std::optional<pid_t> looker) {
  ::kill(daemon, SIGKILL);
  ::waitpid(daemon, nullptr, 0);
  if (looker) {
    ::kill(*looker, SIGKILL);
    ::waitpid(*looker, nullptr, 0);
  }
  if (::geteuid() == 0) return;  // the private mounts go with this process
  const pid_t unmount = ::fork();
  if (unmount == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::execlp("fusermount3", "fusermount3", "-u", "-z", where.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::waitpid(unmount, nullptr, 0);
}

// A plain stat of `where` in a process of its own, still waiting after a
// second: the file system really never answers, so that the installation's
// not waiting proves something. The looker, or nothing when it is done; a
// request the daemon has taken ends only with the daemon, so the looker is
// killed and reaped after it (stopServing).
std::optional<pid_t> statWaits(const path& where) {
  const pid_t looker = ::fork();
  if (looker == 0) {
    struct stat st {};
    ::stat(where.c_str(), &st);
    ::_exit(0);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (::waitpid(looker, nullptr, WNOHANG) == 0) return looker;
  return std::nullopt;
}


}  // namespace vostrel::testing
