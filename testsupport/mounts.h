// Mounts for tests that need another file system or a bind mount where a
// folder was: made in a forked child (testing::inChild) inside a mount
// namespace of its own, so that every mount goes with the child whichever
// way it ends. Linux only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vostrel::testing {

// Makes the calling process's mounts its own: a mount namespace (and, when
// not root, a user namespace first, in which `uid` and `gid`, the caller's
// before the fork, are root). Why not, when that cannot be had.
std::optional<std::string> enterPrivateMounts(uid_t uid, gid_t gid);

// A fresh tmpfs at `where` (another device); why not.
std::optional<std::string> mountTmpfs(const std::filesystem::path& where);

// `from` bound at `where` (the same device, a mount of its own); why not.
std::optional<std::string> bindMount(const std::filesystem::path& from, const std::filesystem::path& where);

// An overlay at `where`: `lower` below (read-only; it may be `where`
// itself), `upper` and `work` (empty folders of one file system) above, with
// redirect_dir=off, so that a folder of the lower layer cannot be renamed
// (EXDEV), as on many container and live-system homes. `inUserNamespace`:
// the mount is made in a user namespace of the test's own (enterPrivateMounts
// as a normal user), where the overlay keeps its marks in user.* extended
// attributes. Why not, when it cannot be had.
std::optional<std::string> mountOverlay(const std::filesystem::path& lower, const std::filesystem::path& upper,
                                        const std::filesystem::path& work, const std::filesystem::path& where,
                                        bool inUserNamespace);

// After the mounts: no privilege lets this process past a permission check
// any more, as a normal user's installer. Really root: becomes nobody
// (testing::becomeNobody; the files it works on must be nobody's). In the
// user namespace of enterPrivateMounts: drops every capability, so that the
// user's own files are judged by their modes alone. False when it cannot.
bool withoutPrivilege(uid_t uidBeforeTheMounts);

}  // namespace vostrel::testing
