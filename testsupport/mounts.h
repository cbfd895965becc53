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
// Whether `where` is the root of a mount, told by the kernel alone: asking
// a mounted file system that never answers would wait forever.
bool isMountRoot(const std::filesystem::path& where);

// A never-answering FUSE file system (hardening/never_answering_fs.c, the
// program `server`) at `where`, served by a process that is returned. As
// root, as another user would have it: the mount made for nobody with
// allow_other (what fusermount3 makes for a user whom /etc/fuse.conf grants
// user_allow_other), served by a daemon running as nobody, in this
// process's private mounts (enterPrivateMounts first). Otherwise this
// user's own mount, through fusermount3. Nothing, and why ("skip: ..."),
// when it cannot be had.
std::optional<pid_t> serveNeverAnswering(const std::string& server, const std::filesystem::path& where,
                                         std::string& why);

// Kills the daemon (which ends every wait on the mount) and `looker`, and
// unmounts what a normal user mounted.
void stopServing(pid_t daemon, const std::filesystem::path& where, std::optional<pid_t> looker);

// A plain stat of `where` in a process of its own, still waiting after a
// second: the file system really never answers, so that not waiting on it
// proves something. The looker, or nothing when it is done; a request the
// daemon has taken ends only with the daemon, so stopServing kills and
// reaps the looker after it.
std::optional<pid_t> statWaits(const std::filesystem::path& where);

}  // namespace vostrel::testing
