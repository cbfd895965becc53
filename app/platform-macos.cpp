// The dialogue's lookups on macOS: the process list from libproc, each
// process's bundle identifier from its application bundle, and the program's
// own path from dyld.
#include <libproc.h>
#include <mach-o/dyld.h>
#include <sys/proc_info.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/platform.h"
#include "base/fs.h"

namespace vostrel {

namespace {

std::optional<std::string> executableOf(pid_t pid) {
  char buffer[PROC_PIDPATHINFO_MAXSIZE];
  const int length = proc_pidpath(pid, buffer, sizeof buffer);
  if (length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::string> nameOf(pid_t pid) {
  char buffer[2 * MAXCOMLEN + 1] = {};
  const int length = proc_name(pid, buffer, sizeof buffer);
  if (length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<RunningApplication> runningApplications() {
  // The first call only estimates; processes may start before the second,
  // so the list gets room to spare and keeps what fits.
  const int estimate = proc_listallpids(nullptr, 0);
  if (estimate <= 0) return {};
  std::vector<pid_t> pids(static_cast<std::size_t>(estimate) + 64);
  const int count = proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
  if (count <= 0) return {};
  pids.resize(std::min(pids.size(), static_cast<std::size_t>(count)));
  std::sort(pids.begin(), pids.end());

  std::vector<RunningApplication> result;
  for (const pid_t pid : pids) {
    const std::optional<std::string> executable = executableOf(pid);
    RunningApplication application{executable ? identifierOf(*executable) : std::nullopt, nameOf(pid)};
    // A process that ended between the listing and the reads leaves nothing.
    if (!executable && !application.name) continue;
    result.push_back(std::move(application));
  }
  return result;
}

std::optional<std::filesystem::path> programPath() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // only tells the size
  std::string buffer(size, '\0');
  if (size == 0 || _NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  // dyld gives the path the program was started by, links and all.
  return fm::realPath(buffer);
}

std::optional<std::filesystem::path> payloadLocation() {
  const std::optional<std::filesystem::path> program = programPath();
  if (!program) return std::nullopt;
  return payloadInBundle(*program);
}

}  // namespace vostrel
