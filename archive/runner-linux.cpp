// Starting a program on Linux: pipe2, which makes both ends close-on-exec in
// one step; the C library's abbreviations name the signals.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "archive/runner_system.h"

namespace vostrel::runner::system {

// The installer opens its own descriptors close-on-exec; nothing is added.
int handOverOnly(posix_spawnattr_t&, posix_spawn_file_actions_t&) { return 0; }

int closeOnExecPipe(int (&ends)[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

std::optional<std::string> signalName(int signal) {
  if (const char* name = sigabbrev_np(signal)) return std::string("SIG") + name;
  return std::nullopt;
}

}  // namespace vostrel::runner::system
