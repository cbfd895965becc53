// The runner's macOS parts: the system's own ditto as the extractor, and a
// pipe marked close-on-exec after it is made (macOS has no pipe2).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "archive/runner.h"

namespace vostrel {

const char* const kExtractor = "/usr/bin/ditto";

Command extractCommand(const std::filesystem::path& archive, const std::filesystem::path& directory,
                       const std::filesystem::path& program) {
  return {program.string(), {"-x", "-k", archive.string(), directory.string()}};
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

}  // namespace vostrel
