// The step an installation and an uninstallation share: the add-on moved
// out of its place into a new entry of the backup folder.
#pragma once

#include <filesystem>

namespace vostrel {

// Moves `addon` into a fresh entry, named by backupEntryName, of the backup
// folder `backups` (made private when missing) and returns that entry.
// Either the add-on is whole in its place afterwards, or it is gone and the
// whole copy is in the entry (base/fs.h, move); a failure throws.
std::filesystem::path moveIntoBackup(const std::filesystem::path& backups, const std::filesystem::path& addon);

}  // namespace vostrel
