#include "base/dirlock.h"

#include <sys/file.h>

#include <cerrno>

#include "base/fs_inner.h"

namespace vostrel::fm {

LockState tryLock(const Directory& directory) {
  for (;;) {
    if (::flock(directory.descriptor(), LOCK_EX | LOCK_NB) == 0) return LockState::held;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockState::busy : LockState::unsupported;
  }
}

bool mayHoldMount(const Directory& folder) { return inner::mayHoldMount(folder.descriptor()); }

int renameExclusively(const Directory& parent, const std::string& from, const std::string& to) {
  return inner::renameExclusive(parent.descriptor(), from.c_str(), parent.descriptor(), to.c_str()) == 0 ? 0 : errno;
}

void removeWhileItLeads(const Directory& parent, const std::string& name, const Directory& folder) {
  inner::removeHeld(parent, name, folder, true);
}

void removeWithin(const Directory& parent, const std::string& name, const Directory& folder,
                  const std::string& child) {
  try {
    inner::removeAt(folder.descriptor(), child, folder.location() / child, false,
                    [&] { return leadsTo(parent, name, folder); });
  } catch (const inner::RemovalStopped&) {
    throw FolderTaken{};
  }
}

}  // namespace vostrel::fm
