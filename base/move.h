// The hidden names a move across file systems works under (fm::move in
// base/fs.h): made here and recognised here, so that what a clean-up takes
// for a move's remains is exactly what a move makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"

namespace vostrel::fm {

// "." + `name` + ".partial-" + a fresh UUID string: the name a copy is made
// under beside its destination, and the name a source is renamed to beside
// itself before it is removed.
std::string partialName(std::string_view name);

// The `name` of a partialName(name), or nothing when `entry` has not exactly
// that form: ".vostrel.partial-<UUID>" => "vostrel".
std::optional<std::string> partialOf(std::string_view entry);

// "." + `name` + ".moved-away": the file a move puts into its source folder
// `name` before it empties the folder where it stands, which it does only
// where the file system cannot rename the folder out of its place (an
// overlay without redirect_dir), and only once the whole copy is at the
// destination; its text is the name of that copy (the backup entry). The
// same mark stands beside the folder from before the inner one goes until
// after the folder is gone. The mark alone decides nothing: see
// heldByItsEntry.
std::string movedAwayMark(std::string_view name);

// Whether the folder `name`, held open as `folder`, holds its movedAwayMark
// (a regular file, never a link's target).
bool isMovedAway(const Directory& folder, std::string_view name);

// Whether the folder at `folder` holds its mark, or is empty with its mark
// beside it. Reads only; never through a link.
bool isMovedAway(const path& folder);

// Whether the folder at `folder` is remains that may go without a new
// backup: empty but for its mark (inside or beside it), or holding its mark
// inside, naming an entry of the folder `backups` that holds everything else
// in it with the same type and bytes (links' targets, files' contents,
// folders whole). Anything else, a whole add-on with a mark a killed run
// left, a file edited since, an entry deleted or changed, a mark planted in
// someone's own folder, is to be judged as a folder without the mark. Reads
// only; never through a link, never into another mount.
bool heldByItsEntry(const path& folder, const path& backups);

// Clears the remains of such a move of `name` in `parent`: the folder, when
// heldByItsEntry(…, `backups`) and nobody holds it (removeIfAbandoned in
// base/dirlock.h), emptied where it stands when it cannot be renamed; an
// empty folder with the mark beside it; the mark beside once the folder is
// gone. From a folder that holds a mark naming nothing that holds it, and
// that nobody holds, only the mark goes. Never throws, never waits.
void clearMovedAway(const Directory& parent, const std::string& name, const path& backups);

// fm::move (base/fs.h) for a source whose removal after a copy must either
// finish or be undone: where a folder copied across file systems cannot be
// removed (emptied in its place, or after its rename to a hidden name: a
// read-only folder of its, say), it is made whole where it was again from
// its copy, the copy goes, and SourceKept tells the removal's error. Nothing
// of the source is then left anywhere but in its place.
void moveAside(const path& from, const path& to);

// Removes the folder `folder` when it is empty (rmdir: never anything in
// it), never through a link. Never throws; false when it stays.
bool removeIfEmpty(const path& folder) noexcept;

// The failed removal of a moveAside: what could not be removed and why
// (SystemError texts::kFailedOn with texts::attempt::kRemove); the source is
// whole in its place and nothing else changed.
class SourceKept : public SystemError {
public:
  explicit SourceKept(const SystemError& removal) : SystemError(removal) {}
};

}  // namespace vostrel::fm
