// Directories held open (fm::Directory) by a clean-up or a move, and what is
// done with one: the lock that tells a living installer's working folders
// from those a killed one left, an exclusive rename, and removal only while
// the folder's name still leads to the folder held. The lock goes with the
// descriptor: closing the Directory, or the process's end, SIGKILL included,
// releases it. Which folders are leftovers, and in what order one is emptied,
// the layer that made them says (engine/leftovers.h).
//
// Only a folder this user alone can open (mode 0700) makes a lock that no
// one else can take or hold; a lock on anything else is a hint at most.
// Nothing here ever waits.
#pragma once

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

// Whether the folder held open as `folder` may hold the top of another mount
// anywhere below it: true when one is found, and when some folder below
// cannot be looked into. A folder that does keeps its name when it is
// cleared, so that the mount stays where it was.
bool mayHoldMount(const Directory& folder);

// Renames `from` to `to` inside `parent`, never replacing anything there:
// 0, or why not (EEXIST when `to` is taken, EXDEV when the file system cannot
// rename the item, as an overlay without redirect_dir cannot rename a folder
// of its lower layer). No test hook runs: a clean-up's rename is no step of
// an installation's own.
int renameExclusively(const Directory& parent, const std::string& from, const std::string& to);

// Thrown by a removal in a held folder the moment the folder's name no longer
// leads to it: someone else has the folder now, and the removal stopped
// where it was, leaving the rest to them.
struct FolderTaken {};

// Empties the folder held open as `folder` and removes it, as removeOwn
// (base/fs.h) does (a folder inside that lacks its owner's bits gets them
// back first), for a folder a clean-up took for its own: every single
// removal first checks that `name` in `parent` still leads to `folder`, and
// the first time it does not, the removal stops where it is, quietly.
void removeWhileItLeads(const Directory& parent, const std::string& name, const Directory& folder);

// Removes `child` of the folder held open as `folder` (`name` in `parent`)
// and everything below it, never through a link nor into another mount, and
// gives no permission bits back: a folder inside that its user cannot write
// stays, and the removal fails. Every single removal first checks that
// `name` in `parent` still leads to `folder`; the first time it does not,
// FolderTaken. Errors name folder.location() / child.
void removeWithin(const Directory& parent, const std::string& name, const Directory& folder,
                  const std::string& child);

}  // namespace vostrel::fm
