// What installations leave while they work, and what is left of it when one
// is killed: the names a clean-up knows such things by, the mark of an old
// add-on emptied where it stands and the order it is emptied in, the rules
// every move of the add-on and its backups goes by (base/move.h), and every
// clean-up. A termination signal waits until an installation has cleaned up
// (base/signals.h), but SIGKILL or a power cut cannot wait: the next
// installation clears what is left, and a lock that every installer holds on
// what it is working in (base/dirlock.h) tells what is left from what is
// still in use. Whatever names a leftover is made and recognised here, so
// that a clean-up takes exactly what an installer makes.
//
// Every clean-up takes only this user's own real folders of exactly these
// names that no living installer holds, makes each its own (locked, renamed
// to a fresh name of the same form) before anything in it goes, never follows
// a link and never crosses into another mount; what it cannot remove, it
// leaves. None throws or waits.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/move.h"

namespace vostrel {

// A staging directory's name: "Vostrel-stage-" + a fresh UUID string.
std::string stagingName();

// The name a staging directory has from its creation until its lock:
// `staging` + ".new". A clean-up may take such a folder while it is unlocked;
// its maker then starts again under a fresh name.
std::string unlockedStagingName(std::string_view staging);

// "." + `name` + ".partial-" + a fresh UUID string: the name a copy across
// file systems is made under beside its destination, and the name a source
// is renamed to beside itself before it is removed.
std::string partialName(std::string_view name);

// The `name` of a partialName(name), or nothing when `entry` has not exactly
// that form: ".vostrel.partial-<UUID>" => "vostrel".
std::optional<std::string> partialOf(std::string_view entry);

// "." + `name` + ".moved-away": the mark an old add-on `name` is emptied
// under where it stands, which a move does only where the file system cannot
// rename the folder out of its place (an overlay without redirect_dir), and
// only once the whole copy is in its backup entry. Its text is the name of
// that entry. It goes into the folder first, then the folder's __init__.py
// goes, so that Blender no longer takes it for an add-on, then the rest; the
// same mark stands beside the folder from before the inner one goes until
// after the folder is gone. The mark alone decides nothing: see
// heldByItsEntry.
std::string movedAwayMark(std::string_view name);

// The rules of every move of the add-on and of its backup entries
// (fm::move, fm::moveAside): hidden names by partialName, and a folder that
// cannot be renamed out of its place emptied where it stands under its
// movedAwayMark, in that order. A marked folder without its __init__.py is
// what is left of such an emptying, and is never copied.
const fm::CrossingRules& addonMoves();

// Whether the folder at `folder` holds its mark, or is empty with its mark
// beside it: what an emptying left, never to be taken for an add-on. Reads
// only; never through a link.
bool isMovedAway(const std::filesystem::path& folder);

// Whether the folder at `folder` is remains that may go without a new
// backup: empty but for its mark (inside or beside it), or holding its mark
// inside, naming an entry of the folder `backups` that holds everything else
// in it with the same type and bytes (links' targets, files' contents,
// folders whole). Anything else, a whole add-on with a mark a killed run
// left, a file edited since, an entry deleted or changed, a mark planted in
// someone's own folder, is to be judged as a folder without the mark. Reads
// only; never through a link, never into another mount.
bool heldByItsEntry(const std::filesystem::path& folder, const std::filesystem::path& backups);

// Removes from `temporary` every staging directory that no living installer
// holds, under either of its names (stagingName, unlockedStagingName).
void removeAbandonedStaging(const std::filesystem::path& temporary);

// Removes what moves across file systems that killed installers left: the
// partial copies and remains of the add-on in `addons` (the target's
// "scripts/addons") and of backup entries in `backups` (its
// "vostrel_backups"), and the old add-on as an emptying where it stands left
// it, when heldByItsEntry (emptied where it stands in turn when it cannot be
// renamed; from a folder whose mark names nothing that holds it, only the
// mark goes). A copy that a living installer is making is locked and stays.
void removeAbandonedPartials(const std::filesystem::path& addons, const std::filesystem::path& backups);

}  // namespace vostrel
