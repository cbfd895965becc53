// The runner's Linux parts: bsdtar as the extractor, and pipe2, which makes
// both ends close-on-exec in one step.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "archive/runner.h"

namespace vostrel {

const char* const kExtractor = "/usr/bin/bsdtar";

Command extractCommand(const std::filesystem::path& archive, const std::filesystem::path& directory,
                       const std::filesystem::path& program) {
  // bsdtar reads ZIP itself. Owners and modes recorded in the archive are
  // not applied: the installer sets the modes after proving the files.
  return {program.string(),
          {"-x", "--no-same-owner", "--no-same-permissions", "-f", archive.string(), "-C", directory.string()}};
}

// The installer opens its own descriptors close-on-exec; nothing is added.
int handOverOnly(posix_spawnattr_t&, posix_spawn_file_actions_t&) { return 0; }

int closeOnExecPipe(int (&ends)[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

}  // namespace vostrel
