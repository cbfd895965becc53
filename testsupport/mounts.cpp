#include "testsupport/mounts.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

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

}  // namespace vostrel::testing
