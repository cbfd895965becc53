// Locks on directories held open (fm::Directory): how a living installer
// tells its working folders from those a killed one left. The lock goes with
// the descriptor: closing the Directory, or the process's end, SIGKILL
// included, releases it.
//
// Only a folder this user alone can open (mode 0700) makes a lock that no
// one else can take or hold; a lock on anything else is a hint at most.
// Nothing here ever waits.
#pragma once

#include "base/fs.h"

namespace vostrel::fm {

enum class LockState {
  held,         // this Directory now holds the folder exclusively
  busy,         // someone else holds it
  unsupported,  // the file system has no locks: nobody can tell
};

// Takes an exclusive lock on `directory`, without waiting.
LockState tryLock(const Directory& directory);

}  // namespace vostrel::fm
