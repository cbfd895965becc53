#include "base/dirlock.h"

#include <sys/file.h>

#include <cerrno>

namespace vostrel::fm {

LockState tryLock(const Directory& directory) {
  for (;;) {
    if (::flock(directory.descriptor(), LOCK_EX | LOCK_NB) == 0) return LockState::held;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockState::busy : LockState::unsupported;
  }
}

}  // namespace vostrel::fm
