#include "base/dirlock.h"

#include <sys/file.h>

#include <cerrno>
#include <optional>

#include "base/error.h"
#include "base/fs_inner.h"
#include "base/move.h"

namespace vostrel::fm {

LockState tryLock(const Directory& directory) {
  for (;;) {
    if (::flock(directory.descriptor(), LOCK_EX | LOCK_NB) == 0) return LockState::held;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockState::busy : LockState::unsupported;
  }
}

void removeIfAbandoned(const Directory& parent, const std::string& name, const std::string& privateName,
                       const std::function<bool(const Directory& folder)>& movedAway) {
  try {
    const std::optional<Directory> folder = openOwnDirectoryAt(parent, name);
    // Held by someone, or on a file system without locks (where nobody can
    // tell a leftover from a folder in use): left alone.
    if (!folder || tryLock(*folder) != LockState::held || !leadsTo(parent, name, *folder)) return;
    if (movedAway && (!isMovedAway(*folder, name) || !movedAway(*folder))) return;
    // A folder that holds a mount keeps its name: what stays of it (the
    // mount, and the folders on the way to it) stays where it was.
    if (!inner::mayHoldMount(folder->descriptor())) {
      if (inner::renameExclusive(parent.descriptor(), name.c_str(), parent.descriptor(), privateName.c_str()) == 0) {
        if (leadsTo(parent, privateName, *folder)) inner::removeHeld(parent, privateName, *folder, true);
        return;
      }
      // EXDEV: a folder the file system cannot rename (an overlay's lower
      // layer) is emptied under its own name, with the same checks.
      if (errno != EXDEV) return;
    }
    if (!leadsTo(parent, name, *folder)) return;
    if (movedAway) {
      inner::emptyInPlace(parent.descriptor(), name, folder->descriptor(), folder->location(), nullptr);
    } else {
      inner::removeHeld(parent, name, *folder, true);
    }
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  } catch (const inner::RemovalStopped&) {
  }
}

}  // namespace vostrel::fm
