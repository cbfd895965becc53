// Locks on directories held open (fm::Directory): how a living installer
// tells its working folders from those a killed one left. The lock goes with
// the descriptor: closing the Directory, or the process's end, SIGKILL
// included, releases it.
//
// Only a folder this user alone can open (mode 0700) makes a lock that no
// one else can take or hold; a lock on anything else is a hint at most.
// Nothing here ever waits.
#pragma once

#include <functional>
#include <string>

#include "base/fs.h"

namespace vostrel::fm {

enum class LockState {
  held,         // this Directory now holds the folder exclusively
  busy,         // someone else holds it
  unsupported,  // the file system has no locks: nobody can tell
};

// Takes an exclusive lock on `directory`, without waiting.
LockState tryLock(const Directory& directory);

// A clean-up's removal of what it takes for a leftover: `name` in `parent`,
// when it is this user's own real folder on the same mount (as
// openOwnDirectoryAt) that nobody holds. The folder is made the clean-up's
// own before anything in it goes: locked, then renamed to `privateName` (a
// fresh name of the same form, which no maker ever uses), and only then
// emptied and removed, each removal inside first checking that the private
// name still leads to the folder locked (device and inode); the first time
// it does not, the removal stops where it is. A maker that locks its folder
// after a clean-up has had it therefore finds its name leading nowhere and
// starts again under a fresh one, and nothing a living installer holds is
// ever touched.
//
// A folder that may hold another mount below it, and one the file system
// cannot rename (an overlay without redirect_dir, the folder in its lower
// layer: EXDEV), is emptied under its own name instead, with the same
// checks, so that whatever stays of it stays where it was.
//
// With `movedAway`, only a folder that holds its movedAwayMark (base/move.h)
// and of which `movedAway` says yes, asked once the folder is locked, is
// taken: the remains of a move that was emptying it in its place, emptied in
// place as that move does it, its __init__.py first.
//
// Nothing changes when it is not such a folder, is held, or cannot be made
// the clean-up's own; whatever fails while removing is dropped (what stays
// is left for the next clean-up). Never throws, never waits.
void removeIfAbandoned(const Directory& parent, const std::string& name, const std::string& privateName,
                       const std::function<bool(const Directory& folder)>& movedAway = {});

}  // namespace vostrel::fm
