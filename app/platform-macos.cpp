// The dialogue's lookups on macOS: the process list, names and executable
// paths from libproc, the bundle identifiers from the system's own list of
// running applications (NSWorkspace), and the program's own path from dyld.
//
// No file of another application is opened: reading the Info.plist of a
// program started from ~/Downloads, ~/Documents, iCloud Drive or a removable
// disk would make macOS ask the user whether the installer may access that
// folder. NSWorkspace answers from LaunchServices, which already knows every
// application it started.
//
// AppKit is reached through the Objective-C runtime's C interface, so that
// this file stays C++ (and compiles wherever the rest does).
#include <libproc.h>
#include <mach-o/dyld.h>
#include <objc/message.h>
#include <objc/runtime.h>
#include <sys/proc_info.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "app/platform.h"
#include "base/fs.h"

namespace vostrel {

namespace {

// objc_msgSend called with the signature of the method it reaches. Only
// methods returning an object, a pointer or an integer are sent here, none
// returning a structure (which would need objc_msgSend_stret on x86_64).
template <typename Result, typename... Arguments>
Result send(id receiver, const char* selector, Arguments... arguments) {
  using Method = Result (*)(id, SEL, Arguments...);
  return reinterpret_cast<Method>(&objc_msgSend)(receiver, sel_registerName(selector), arguments...);
}

id classNamed(const char* name) { return reinterpret_cast<id>(objc_getClass(name)); }

// What the system's methods hand back autoreleased lives until this pool
// drains: the dialogue calls in between its boxes, where no event loop keeps
// a pool of its own.
class AutoreleasePool {
public:
  AutoreleasePool() {
    if (const id type = classNamed("NSAutoreleasePool")) pool_ = send<id>(send<id>(type, "alloc"), "init");
  }
  ~AutoreleasePool() {
    if (pool_ != nil) send<void>(pool_, "drain");
  }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

private:
  id pool_ = nil;
};

std::optional<std::string> text(id string) {
  if (string == nil) return std::nullopt;
  const char* bytes = send<const char*>(string, "UTF8String");
  if (bytes == nullptr) return std::nullopt;
  return std::string(bytes);
}

// The bundle identifier of every running application that has one, by
// process id: NSWorkspace.sharedWorkspace.runningApplications. Empty when
// AppKit is not there to ask.
std::map<pid_t, std::string> bundleIdentifiers() {
  std::map<pid_t, std::string> identifiers;
  const AutoreleasePool pool;
  const id workspaceClass = classNamed("NSWorkspace");
  if (workspaceClass == nil) return identifiers;
  const id workspace = send<id>(workspaceClass, "sharedWorkspace");
  const id applications = workspace == nil ? nil : send<id>(workspace, "runningApplications");
  if (applications == nil) return identifiers;
  const auto count = send<unsigned long>(applications, "count");
  for (unsigned long i = 0; i < count; ++i) {
    const id application = send<id>(applications, "objectAtIndex:", i);
    if (application == nil) continue;
    const auto pid = send<pid_t>(application, "processIdentifier");
    if (std::optional<std::string> identifier = text(send<id>(application, "bundleIdentifier")))
      identifiers.emplace(pid, std::move(*identifier));
  }
  return identifiers;
}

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

  const std::map<pid_t, std::string> identifiers = bundleIdentifiers();
  std::vector<RunningApplication> result;
  for (const pid_t pid : pids) {
    const auto known = identifiers.find(pid);
    RunningApplication application{known == identifiers.end() ? std::nullopt : std::optional(known->second),
                                   nameOf(pid)};
    // A process that ended between the listing and the reads leaves nothing.
    if (!application.name && !executableOf(pid)) continue;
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
