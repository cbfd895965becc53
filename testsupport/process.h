// Runs a program the way a user's shell would, for end-to-end tests.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vostrel::testing {

struct Outcome {
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
  int status = -1;     // exit status, or -1 when ended by a signal
  int signal = 0;      // the ending signal, 0 when it exited
};

// Runs `argv` (argv[0] is the program's path), with `environment` changes
// applied to this process's environment (a value of nullopt unsets the
// name), in `directory` when given, standard input from /dev/null.
Outcome execute(const std::vector<std::string>& argv,
                const std::map<std::string, std::optional<std::string>>& environment = {},
                const std::optional<std::string>& directory = std::nullopt);

// Runs `action` in a forked child of this process (after `become`, when
// given, which may drop privileges and answers false when it cannot) and
// hands back the text the action returned, or what went wrong. For what must
// not happen in the test process itself: another user, a memory limit, a
// mount namespace.
std::string inChild(const std::function<std::string()>& action, const std::function<bool()>& become = nullptr);

// Runs `action` in a forked child as inChild does, but waits at most
// `seconds` for its text: nothing when it took longer. The child is then
// killed, and `whenLate` runs before it is reaped: a child that waits on a
// FUSE request its daemon took ends only when that daemon does, so the
// caller ends the daemon there. For what must not wait forever, so that a
// hang fails the test instead of blocking the run.
std::optional<std::string> inChildWithin(const std::function<std::string()>& action, int seconds,
                                         const std::function<void()>& whenLate);

// Makes this process the user and group nobody (65534), with no other
// groups, for inChild; false when it cannot (only root can).
bool becomeNobody();

// The user and group id of nobody.
inline constexpr uid_t kNobody = 65534;

// Runs `action` in a forked child that no privilege lets past a permission
// check (root passes every one): as nobody when this process is root, as
// this process's user otherwise. Hands back its text as inChild does.
inline std::string unprivileged(const std::function<std::string()>& action) {
  return ::geteuid() == 0 ? inChild(action, becomeNobody) : inChild(action);
}

}  // namespace vostrel::testing
