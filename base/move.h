// Moving a file or a whole tree so that it is never seen half-moved: a rename
// where one will do, and otherwise a copy across file systems, made whole
// under a hidden name before it takes its real one, and the source's removal.
// What such a move leaves while it works (its hidden names, and the sign it
// empties a folder under where the folder cannot be renamed) is named by the
// layer that knows what is moved, through CrossingRules (the installer's own,
// and the clean-up of what a killed move left: engine/leftovers.h).
//
// A failure names both ends: SystemError
// texts::kShown.cannotMoveTo with `from`, `to` and the reason, unless said otherwise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"

namespace vostrel::fm {

// What a move across file systems leaves to the layer that knows what it
// moves. The source folder is held open as `folder` from before its copy
// begins until it is gone; it stands as `name` in `parent`. Every rule but
// hiddenName may be left empty: no sign, no remains, and a folder that
// cannot be renamed out of its place stays whole there (the move fails with
// EXDEV).
struct CrossingRules {
  // The name a copy of `name` is made under beside its destination, and the
  // one a source `name` is renamed to beside itself before it is removed:
  // hidden, and fresh at every call.
  std::function<std::string(std::string_view name)> hiddenName;

  // What of the source folder, besides its top-level names, shows that
  // someone has set out to empty it where it stands: looked at before and
  // after the copy, which is not kept when the two differ.
  std::function<std::optional<std::string>(const Directory& folder, const std::string& name)> emptyingSign;

  // Whether the source folder is what is left of one being emptied where it
  // stands (or of one a killed move was emptying): never copied (EAGAIN).
  std::function<bool(const Directory& folder, const std::string& name)> isRemains;

  // Empties the source folder where it stands and removes it, its whole copy
  // being the entry `entry` beside the destination, for a file system that
  // cannot rename the folder out of its place. Each removal only while
  // `name` in `parent` leads to `folder` (removeWithin, base/dirlock.h:
  // FolderTaken); a SystemError when something cannot go.
  std::function<void(const Directory& parent, const std::string& name, const Directory& folder,
                     const std::string& entry)>
      emptyInPlace;

  // Takes away whatever emptyInPlace left in and beside a folder that is
  // whole in its place again.
  std::function<void(const Directory& parent, const std::string& name, const Directory& folder)> unmark;
};

// Moves a file or a whole tree; fails when `to` exists, an empty directory
// included.
//
// Across file systems it copies (links as links, modes kept) under the
// hidden name rules.hiddenName(to's name) beside `to`, holding an exclusive
// lock on the copy's folder while it is made so that no clean-up takes it
// meanwhile, and renames the whole copy into place; a failed copy is removed
// and the source stays whole. Then the source goes out of its place in one
// step, renamed to rules.hiddenName(from's name) beside itself, and only
// then is it removed; should that rename fail, the copy is removed again and
// everything is as it was. So `from` is never seen half-removed: either it
// is whole where it was, or it is gone with the whole copy at `to`. Should
// the renamed source resist removal, the error is thrown with `from` gone and
// `to` whole, and what is left of the source stays under its hidden name,
// for the next installation to clear (moveAside puts it back instead). A
// copy whose source was taken out of its place or emptied where it stands
// while it was made is not kept (EAGAIN). Where the file system cannot rename
// the source folder at all, it is emptied where it stands
// (rules.emptyInPlace); should that fail, it is made whole there again from
// the copy, the copy goes, and SourceKept tells why. Devices, pipes and
// sockets are not copied (ENOTSUP).
void move(const path& from, const path& to, const CrossingRules& rules);

// move, from `name` in `from`. A failure names from.location() / name.
void move(const Directory& from, const std::string& name, const path& to, const CrossingRules& rules);

// move for a source whose removal after a copy must either finish or be
// undone: where a folder copied across file systems cannot be removed
// (emptied in its place, or after its rename to a hidden name: a read-only
// folder of its, say), it is made whole where it was again from its copy,
// the copy goes, and SourceKept tells the removal's error. Nothing of the
// source is then left anywhere but in its place.
void moveAside(const path& from, const path& to, const CrossingRules& rules);

// Removes the folder `folder` when it is empty (rmdir: never anything in
// it), never through a link. Never throws; false when it stays.
bool removeIfEmpty(const path& folder) noexcept;

// The failed removal of a moveAside: what could not be removed and why
// (SystemError texts::kShown.cannotRemove); the source is
// whole in its place and nothing else changed.
class SourceKept : public SystemError {
public:
  explicit SourceKept(const SystemError& removal) : SystemError(removal) {}
};

}  // namespace vostrel::fm
