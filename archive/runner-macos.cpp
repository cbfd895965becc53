// Starting a program on macOS: a start that hands it no descriptor but its
// own three, and a pipe marked close-on-exec after it is made (macOS has no
// pipe2); the signals' names from the C library's table, sys_signame.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <initializer_list>
#include <optional>
#include <string>

#include "archive/runner_system.h"

namespace vostrel::runner::system {

int handOverOnly(posix_spawnattr_t& attributes, posix_spawn_file_actions_t& actions) {
  // A descriptor that any library of the process opened without
  // close-on-exec would otherwise live on in ditto. Its standard input and
  // output stay what they are, as on Linux; one that is closed here stays
  // closed there (to inherit a closed one would fail the start).
  short flags = 0;
  if (int code = posix_spawnattr_getflags(&attributes, &flags); code != 0) return code;
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO}) {
    if (::fcntl(standard, F_GETFD) < 0) continue;
    if (int code = posix_spawn_file_actions_addinherit_np(&actions, standard); code != 0) return code;
  }
  return posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_CLOEXEC_DEFAULT));
}

// Between pipe and fcntl another thread's fork could inherit the ends. The
// installer starts programs from its main thread only, so nothing forks in
// that gap.
int closeOnExecPipe(int (&ends)[2]) {
  if (::pipe(ends) != 0) return errno;
  for (const int end : ends) {
    if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
      const int code = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      return code;
    }
  }
  return 0;
}

// sys_signame holds the names in lower case and without "SIG" ("xfsz").
std::optional<std::string> signalName(int signal) {
  if (signal <= 0 || signal >= NSIG) return std::nullopt;
  std::string name = sys_signame[signal];
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "SIG" + name;
}

}  // namespace vostrel::runner::system
