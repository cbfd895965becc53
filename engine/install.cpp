// Engine::install: the one operation that writes into a user's Blender
// folders. Everything that can refuse the target or the payload runs before
// the first write; the new add-on is unpacked and proved in a private staging
// directory; only then is the old add-on moved aside and the new one moved in,
// and a failure while placing it moves the old one back.
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "archive/digest.h"
#include "archive/extractor.h"
#include "archive/runner.h"
#include "archive/zip.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/guard.h"
#include "base/move.h"
#include "base/signals.h"
#include "base/texts.h"
#include "engine/backup_name.h"
#include "engine/engine.h"
#include "engine/leftovers.h"
#include "engine/set_aside.h"
#include "engine/staging.h"

namespace vostrel {

namespace {

using std::filesystem::path;

constexpr mode_t kBackupPermissions = 0700;
constexpr mode_t kDirectoryPermissions = 0755;
constexpr mode_t kFilePermissions = 0644;

// The relative paths of everything below `relative` in the staging
// directory, links listed but never entered.
void collect(const fm::Directory& staging, const path& relative, std::set<std::string>& items) {
  for (const std::string& entry : fm::contents(staging, relative)) {
    const path name = relative / entry;
    items.insert(name.string());
    if (fm::isDirectory(staging, name).value_or(false)) collect(staging, name, items);
  }
}

// The extractor reads the archive again from disk, after its bytes were
// judged, so a payload replaced in between could bring files that no digest
// covers. Only the manifest's files and the folders that hold them may be in
// the staging directory; anything else would be moved into the user's add-on
// unproved.
void requireOnlyManifestFiles(const fm::Directory& staging) {
  std::set<std::string> expected;
  for (const auto& entry : manifest) {
    for (path item = entry.first; !item.empty(); item = item.parent_path()) expected.insert(item.string());
  }
  std::set<std::string> found;
  collect(staging, {}, found);
  if (found != expected) fail(texts::kShown.stagedFileDamaged());
}

// Unpacks the payload into the staging directory with `extractor` and proves
// every file against the manifest, leaving the add-on with its final
// permissions. Everything acts through the staging directory's descriptor:
// the extractor starts in it and is told ".", and the proof reads what is in
// that very folder, whatever its name leads to meanwhile.
void stage(const path& payload, const Staging& staging, const path& extractor) {
  const Command extract = extractCommand(payload, ".", extractor);
  run(extract.path, extract.arguments, staging.directory().descriptor());
  for (const auto& [name, digest] : manifest) {
    if (sha(fm::readFile(staging.directory(), name)) != digest) fail(texts::kShown.stagedFileDamaged());
    fm::setPermissions(staging.directory(), name, kFilePermissions);
  }
  fm::setPermissions(staging.directory(), kAddonName, kDirectoryPermissions);
  requireOnlyManifestFiles(staging.directory());
}

// A platform error on a staged item, naming it by its place in the add-on
// ("vostrel/__init__.py"): the staging directory is removed before the
// message is read, so its path would name nothing the user could find.
// Errors on anything else, the staging directory itself included, are
// passed on as they are.
[[noreturn]] void rethrowWithinStaging(const SystemError& error, const path& staging) {
  const path inside = error.path().lexically_relative(staging);
  if (inside.empty() || inside == "." || inside.begin()->string() == "..") throw error;
  throw error.naming(inside);
}

// Whether a failed move of the add-on was lost to another process taking
// the add-on away at the same time: its source gone (ENOENT, ESTALE), or
// found moved or being emptied while it was copied (EAGAIN).
bool takenByAnother(const SystemError& error) {
  return error.code() == ENOENT || error.code() == ESTALE || error.code() == EAGAIN ||
         error.code() == EWOULDBLOCK;
}

// The backup folder as this installation found it: made by it, it goes
// again, when empty, on every way out that leaves no entry of its making
// there.
class BackupFolder {
public:
  explicit BackupFolder(path folder) : folder_(std::move(folder)) {}
  BackupFolder(const BackupFolder&) = delete;
  BackupFolder& operator=(const BackupFolder&) = delete;

  // Made without intermediates, so that whether this installation made the
  // folder is what mkdir said, not a look taken before a rival could make it.
  void create() {
    safeChain(folder_);
    try {
      fm::createDirectory(folder_, false, kBackupPermissions);
      made_ = true;
    } catch (const SystemError& error) {
      if (error.code() != EEXIST) throw;
      safeChain(folder_);
      // Something that is no folder stands there: the walk that makes the
      // folders on the way says so in its own words (not a directory).
      if (fm::isDirectory(folder_) != true) fm::createDirectory(folder_, true, kBackupPermissions);
    }
  }
  // Removes the folder when this installation made it and it is empty
  // (rmdir refuses any other). Never throws.
  void removeIfMadeAndEmpty() const {
    if (!made_) return;
    fm::removeIfEmpty(folder_);
  }
  const path& location() const { return folder_; }

private:
  path folder_;
  bool made_ = false;
};

// Moves the existing add-on into a fresh entry of the backup folder and
// returns that entry. Whatever way this fails, the backup folder is as it
// was found.
path backUp(BackupFolder& folder, const path& addon) {
  // Remains that the clean-up could not clear (someone holds them) are
  // still marked: never taken for an add-on and moved into the backups.
  if (isMovedAway(addon)) fail(texts::kShown.addonTakenByAnother(addon.string()));
  folder.create();
  const path entry = folder.location() / backupEntryName(std::chrono::system_clock::now());
  try {
    fm::moveAside(addon, entry, addonMoves());
  } catch (const fm::SourceKept& error) {
    // The old add-on could not be emptied out of its place and is whole
    // there again; its copy is gone.
    folder.removeIfMadeAndEmpty();
    fail(texts::kShown.oldAddonKept(error.what(), addon.string()));
  } catch (const SystemError& error) {
    // Across file systems the move fails late when what is left of the old
    // add-on, already renamed out of its place, resists removal and cannot
    // be put back either: the whole copy is then in the backup entry and
    // the place is empty, which is all the backup step is for.
    if (!vostrel::exists(addon) && vostrel::exists(entry)) return entry;
    folder.removeIfMadeAndEmpty();
    if (takenByAnother(error)) fail(texts::kShown.addonTakenByAnother(addon.string()));
    throw;
  } catch (...) {
    folder.removeIfMadeAndEmpty();
    throw;
  }
  return entry;
}

// Moves the staged add-on into its place. A place that was empty a moment
// ago and holds an add-on now was filled by another installation that ran
// at the same time and finished first: said in so many words, not as the
// system's "File exists".
void moveIntoPlace(const Staging& staging, const path& addon) {
  try {
    fm::move(staging.directory(), kAddonName, addon, addonMoves());
  } catch (const SystemError& error) {
    // The failed move names the add-on's place: the staging directory it came
    // from is gone by the time anyone reads the message.
    if ((error.code() == EEXIST || error.code() == ENOTEMPTY) && vostrel::exists(addon))
      throw SystemError(texts::kShown.cannotPlaceAddon, addon, error.code(), texts::kShown.addonPlacedByAnother());
    throw SystemError(texts::kShown.cannotPlaceAddon, addon, error.code());
  }
}

}  // namespace

path moveIntoBackup(const path& backups, const path& addon) {
  BackupFolder folder(backups);
  return backUp(folder, addon);
}

std::optional<path> Engine::install(const Target& target, const path& payload, bool confirmed) const {
  if (!confirmed) return std::nullopt;

  // A request to end (log-out, a parent quitting) acts only once this
  // installation has finished or rolled back and its staging is gone.
  const TerminationHold hold;
  // A file-size limit is a failed write like any other: told and rolled
  // back, not the end of the process half-way through a copy.
  const FileSizeLimitAsError fileSizeLimit;

  checkTarget(target);

  // The extractor must open the very file whose bytes are judged here, not
  // whatever the name means in its own working directory; an absolute path
  // also never reads as one of its options.
  const path archive = std::filesystem::absolute(payload);
  // A payload of a size the validator refuses is refused before it is read:
  // a file of several GiB must not be pulled into memory only to be judged.
  validateZIPSize(fm::fileSize(archive));
  const std::string bytes = fm::readFile(archive);
  validateZIP(bytes);
  if (sha(bytes) != payloadHash) fail(texts::kShown.payloadDamaged());

  const std::optional<path> temporary = fm::realPath(fm::temporaryDirectory());
  if (!temporary) fail(texts::kShown.noTemporaryDirectory());

  // checkTarget judged the target's place, with its root standardised, so
  // that is where the add-on goes: the spelling as given could lead
  // elsewhere on disk through a missing folder before a "..".
  const AddonPlace destination = target.place();
  const path& addons = destination.addons;
  const path& addon = destination.addon;

  // Staging inside the old add-on would travel into its backup with it.
  if (*temporary == addon || temporary->string().starts_with(addon.string() + "/"))
    fail(texts::kShown.temporaryInsideAddon(temporary->string()));

  // What installers killed outright left there goes first. From here on
  // every way out, success included, removes the staging directory; removal
  // never follows a link, so nothing outside can be hit.
  removeAbandonedStaging(*temporary);
  const Staging staging(*temporary);

  try {
    stage(archive, staging, extractor);
  } catch (const SystemError& error) {
    rethrowWithinStaging(error, staging.location());
  }
  // What was proved is in the folder held open; a staging directory moved
  // away from its name meanwhile means someone else is at work there.
  staging.requireInPlace();

  // Another installation may have moved the add-on aside meanwhile: the
  // check then finds it gone half-way, which is told as what it is.
  try {
    checkTarget(target);
  } catch (const SystemError& error) {
    const std::string item = error.path().string();
    if (takenByAnother(error) && (item == addon.string() || item.starts_with(addon.string() + "/")))
      fail(texts::kShown.addonTakenByAnother(addon.string()));
    throw;
  }

  // What moves across file systems killed installers left beside the add-on
  // and among its backups; a copy a living installer is making is locked.
  removeAbandonedPartials(addons, destination.backups);

  BackupFolder backups(destination.backups);
  std::optional<path> backup;
  if (vostrel::exists(addon)) backup = backUp(backups, addon);

  try {
    fm::createDirectory(addons, true, kDirectoryPermissions);
    moveIntoPlace(staging, addon);
  } catch (...) {
    // Only an empty add-on place may receive the old add-on again; whatever
    // stands there now (a partial copy of the new one, say) stays, and the
    // old add-on stays safe in its backup entry.
    if (backup && !vostrel::exists(addon)) {
      try {
        fm::move(*backup, addon, addonMoves());
      } catch (...) {
        // Across file systems the move back fails late when what is left of
        // the backup entry, renamed out of its place after the copy, resists
        // removal: the old add-on is whole in its place again, and the
        // installation's own failure is the one to tell.
        if (vostrel::exists(*backup) || !vostrel::exists(addon))
          fail(texts::kShown.recoveryFailed(backup->string()));
      }
      backups.removeIfMadeAndEmpty();
    }
    throw;
  }
  return backup;
}

}  // namespace vostrel
