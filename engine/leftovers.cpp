// The leftovers of installations, their names and every clean-up
// (engine/leftovers.h). The clean-ups act through the base layer's held
// folders (base/dirlock.h): a folder is locked, made the clean-up's own
// under a fresh name, and emptied only while that name still leads to it.
#include "engine/leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/descriptor.h"
#include "base/dirlock.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/ids.h"
#include "base/texts.h"
#include "engine/backup_name.h"
#include "engine/engine.h"

namespace vostrel {

namespace {

using std::filesystem::path;

constexpr std::string_view kStagingPrefix = "Vostrel-stage-";
constexpr std::string_view kUnlockedSuffix = ".new";
constexpr std::string_view kPartialMark = ".partial-";
constexpr std::size_t kUUIDLength = 36;
// What goes right after the mark out of an add-on being emptied where it
// stands: from then on Python, and Blender with it, no longer takes the
// folder for a package, so no half-emptied add-on is ever loaded.
constexpr const char* kPackageMark = "__init__.py";
// The most of a moved-away mark that is read: more than any entry's name.
constexpr std::size_t kMarkLength = 512;

// `name` is "Vostrel-stage-" + a UUID string, with ".new" or without.
bool isStagingName(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return false;
  name.remove_prefix(kStagingPrefix.size());
  if (name.ends_with(kUnlockedSuffix)) name.remove_suffix(kUnlockedSuffix.size());
  return isUUID(name);
}

// A failed step of an emptying, for the reason errno holds, naming `shown`.
[[noreturn]] void raiseRemove(const path& shown) { throw SystemError(texts::kShown.cannotRemove, shown, errno); }

// The text of the moved-away mark `mark` in `directory`: nothing when there
// is none, or when it is no regular file (never a link's target). Only its
// first bytes are read; a mark names one backup entry, a short name.
std::optional<std::string> readMark(int directory, const std::string& mark) {
  Descriptor file(::openat(directory, mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text(kMarkLength, '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  text.resize(have);
  return text;
}

// Writes the moved-away mark `mark` into `directory` afresh, naming `entry`:
// whatever mark stood there before (a killed run's) is replaced, so that the
// text always names the entry of the move at work.
void writeMark(int directory, const std::string& mark, const std::string& entry, const path& shown) {
  if (::unlinkat(directory, mark.c_str(), 0) != 0 && errno != ENOENT) raiseRemove(shown);
  Descriptor file(::openat(directory, mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) raiseRemove(shown);
  for (std::size_t done = 0; done < entry.size();) {
    const ssize_t put = ::write(file.get(), entry.data() + done, entry.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) raiseRemove(shown);
    done += static_cast<std::size_t>(put);
  }
  if (file.close() != 0) raiseRemove(shown);
}

// Whether the two open regular files hold the same bytes.
bool sameBytes(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  std::vector<char> left(1 << 16);
  std::vector<char> right(1 << 16);
  for (;;) {
    const ssize_t got = ::read(a, left.data(), left.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return ::read(b, right.data(), 1) == 0;
    for (ssize_t have = 0; have < got;) {
      const ssize_t more = ::read(b, right.data() + have, static_cast<std::size_t>(got - have));
      if (more < 0 && errno == EINTR) continue;
      if (more <= 0) return false;
      have += more;
    }
    if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0) return false;
  }
}

// Whether everything in the folder `remains` (but `skip`, the mark) is in the
// folder `entry` with the same type and bytes (a link's target, a file's
// content, a folder's whole content), both held open; never through a link
// and never into another mount. What vanishes from `remains` while it is
// read was being removed and needs no keeping.
bool heldWithin(int remains, int entry, const std::string& skip) {
  struct stat top {};
  if (::fstat(remains, &top) != 0) return false;
  std::vector<std::string> children;
  try {
    children = fm::namesFromStart(remains, {});
  } catch (const SystemError&) {
    return false;
  }
  for (const std::string& child : children) {
    if (child == skip) continue;
    struct stat mine {};
    struct stat kept {};
    if (::fstatat(remains, child.c_str(), &mine, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    if (::fstatat(entry, child.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if ((mine.st_mode & S_IFMT) != (kept.st_mode & S_IFMT) || mine.st_dev != top.st_dev) return false;
    if (S_ISLNK(mine.st_mode)) {
      std::string a(static_cast<std::size_t>(mine.st_size) + 1, '\0');
      std::string b(static_cast<std::size_t>(kept.st_size) + 1, '\0');
      const ssize_t la = ::readlinkat(remains, child.c_str(), a.data(), a.size());
      const ssize_t lb = ::readlinkat(entry, child.c_str(), b.data(), b.size());
      if (la < 0 || lb < 0 || a.substr(0, static_cast<std::size_t>(la)) != b.substr(0, static_cast<std::size_t>(lb)))
        return false;
    } else if (S_ISREG(mine.st_mode)) {
      const Descriptor a(::openat(remains, child.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      const Descriptor b(::openat(entry, child.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!a.valid() || !b.valid() || !sameBytes(a.get(), b.get())) return false;
    } else if (S_ISDIR(mine.st_mode)) {
      const Descriptor a(::openat(remains, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      const Descriptor b(::openat(entry, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!a.valid() || !b.valid() || !heldWithin(a.get(), b.get(), {})) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Whether a mark's text can name a backup entry: one plain name in the
// backup folder, nothing that leads out of it.
bool namesOneEntry(const std::string& text) {
  return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
         text.find('\0') == std::string::npos;
}

// Whether the folder `name` in `parent`, held open as `folder`, is remains a
// clean-up may clear without a new backup: empty but for its mark (inside,
// or beside it), or holding its mark inside naming an entry of `backups`
// that holds everything else in the folder byte for byte.
bool heldByItsEntry(int parent, const std::string& name, int folder, const path& backups) {
  const std::string mark = movedAwayMark(name);
  const std::optional<std::string> inside = readMark(folder, mark);
  std::vector<std::string> children;
  try {
    children = fm::namesFromStart(folder, {});
  } catch (const SystemError&) {
    return false;
  }
  const bool empty = std::all_of(children.begin(), children.end(), [&](const std::string& c) { return c == mark; });
  if (empty) return inside || readMark(parent, mark);
  if (!inside || !namesOneEntry(*inside)) return false;
  try {
    const fm::Directory kept = fm::openDirectory(backups);
    const Descriptor entry(
        ::openat(kept.descriptor(), inside->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return entry.valid() && heldWithin(folder, entry.get(), mark);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
  return false;
}

// Makes sure the mark `mark` stands in `directory`, as a clean-up finishing
// what a killed emptying began finds it: the mark there already names the
// entry that holds all this, so it stays as it is.
void keepMark(int directory, const std::string& mark, const path& shown) {
  Descriptor file(::openat(directory, mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid() || file.close() != 0) raiseRemove(shown);
}

// Whether the folder `name`, held open as `folder`, holds its mark (a
// regular file, never a link's target).
bool isMovedAway(const fm::Directory& folder, std::string_view name) {
  struct stat st {};
  return ::fstatat(folder.descriptor(), movedAwayMark(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

// Empties the old add-on `name` in `parent`, held open (and locked) as
// `folder`, where it stands, and removes it, for a file system that cannot
// rename it (an overlay without redirect_dir, the folder in its lower
// layer). Its whole copy is in its backup entry `entry` already, or, for a
// clean-up finishing a killed emptying (no `entry`), in the one its mark
// names. It is first marked as moved away (movedAwayMark, inside it, and
// beside it once it is empty), so that a killed removal's remains are known
// for what they are at every step and cleared by the next clean-up; every
// removal inside checks first that the name still leads to the folder held
// (fm::FolderTaken otherwise). Errors name the folder.
void emptyInPlace(const fm::Directory& parent, const std::string& name, const fm::Directory& folder,
                  const std::string* entry) {
  const std::string mark = movedAwayMark(name);
  const path& shown = folder.location();
  const auto markIn = [&](int directory) {
    if (entry) {
      writeMark(directory, mark, *entry, shown);
    } else {
      keepMark(directory, mark, shown);
    }
  };
  markIn(folder.descriptor());
  struct stat st {};
  if (::fstatat(folder.descriptor(), kPackageMark, &st, AT_SYMLINK_NOFOLLOW) == 0)
    fm::removeWithin(parent, name, folder, kPackageMark);
  for (const std::string& child : fm::namesFromStart(folder.descriptor(), shown))
    if (child != mark) fm::removeWithin(parent, name, folder, child);
  // The folder cannot go while its mark is in it, and an empty folder says
  // nothing of itself: the same mark stands beside it from before the inner
  // one goes until after the folder is gone.
  markIn(parent.descriptor());
  fm::removeWithin(parent, name, folder, mark);
  if (!fm::leadsTo(parent, name, folder)) throw fm::FolderTaken{};
  // ENOENT: a clean-up took the empty folder first, as it may.
  if (::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) raiseRemove(shown);
  if (::unlinkat(parent.descriptor(), mark.c_str(), 0) != 0 && errno != ENOENT) raiseRemove(shown);
}

// Takes `name` in `parent` for a clean-up when nobody holds it: this user's
// real folder on the same mount (fm::openOwnDirectoryAt), locked without
// waiting, its name still leading to it. Nothing when it is held, or on a
// file system without locks, where nobody can tell a leftover from a folder
// in use.
std::optional<fm::Directory> takeIfAbandoned(const fm::Directory& parent, const std::string& name) {
  std::optional<fm::Directory> folder = fm::openOwnDirectoryAt(parent, name);
  if (!folder || fm::tryLock(*folder) != fm::LockState::held || !fm::leadsTo(parent, name, *folder))
    return std::nullopt;
  return folder;
}

// Removes a leftover a clean-up took: renamed first to `privateName`, a
// fresh name of the same form that no maker ever uses, and emptied only
// while that name leads to the folder locked. A maker that locks its folder
// after a clean-up has had it therefore finds its name leading nowhere and
// starts again under a fresh one. A folder that may hold another mount below
// it keeps its name, so that the mount stays where it was, and so does one
// the file system cannot rename (EXDEV: an overlay's lower layer); each is
// emptied under its own name with the same checks, moved-away remains in
// the order their emptying began in.
void removeTaken(const fm::Directory& parent, const std::string& name, const fm::Directory& folder,
                 const std::string& privateName, bool movedAway) {
  if (!fm::mayHoldMount(folder)) {
    const int refused = fm::renameExclusively(parent, name, privateName);
    if (refused == 0) {
      if (fm::leadsTo(parent, privateName, folder)) fm::removeWhileItLeads(parent, privateName, folder);
      return;
    }
    if (refused != EXDEV) return;
  }
  if (!fm::leadsTo(parent, name, folder)) return;
  if (movedAway) {
    emptyInPlace(parent, name, folder, nullptr);
  } else {
    fm::removeWhileItLeads(parent, name, folder);
  }
}

// Removes `name` in `parent` when it is this user's folder and no one holds
// it, under a private name of its own form. Cleaning up never changes an
// outcome: whatever fails is dropped, and what stays is left for the next
// clean-up.
void removeIfAbandoned(const fm::Directory& parent, const std::string& name) {
  const std::optional<std::string> of = partialOf(name);
  const std::string privateName = of ? partialName(*of) : stagingName();
  try {
    if (const std::optional<fm::Directory> folder = takeIfAbandoned(parent, name))
      removeTaken(parent, name, *folder, privateName, false);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  } catch (const fm::FolderTaken&) {
  }
}

// Clears the remains of an emptying of `name` in `parent` where it stood:
// the folder, when heldByItsEntry and nobody holds it; an empty folder with
// the mark beside it; the mark beside once the folder is gone. From a folder
// that holds a mark naming nothing that holds it, and that nobody holds,
// only the mark goes.
void clearMovedAway(const fm::Directory& parent, const std::string& name, const path& backups) {
  const std::string mark = movedAwayMark(name);
  struct stat st {};
  // Looked at before anything else: a folder without the mark (the add-on
  // in its place, as every installation finds it) is neither locked nor
  // given back any permission bits by the clean-up.
  Descriptor looked(::openat(parent.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (looked.valid() && ::fstatat(looked.get(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    looked.reset();
    const std::string privateName = partialName(name);
    try {
      const std::optional<fm::Directory> folder = takeIfAbandoned(parent, name);
      if (folder && isMovedAway(*folder, name)) {
        if (heldByItsEntry(parent.descriptor(), name, folder->descriptor(), backups)) {
          removeTaken(parent, name, *folder, privateName, true);
        } else {
          // The mark names nothing that holds this folder (a run killed
          // before its mark named its entry, an entry deleted or changed
          // since, a file the user edited, a mark planted): the folder is
          // judged as any other one, so the mark goes and the folder stays.
          ::unlinkat(folder->descriptor(), mark.c_str(), 0);
        }
      }
    } catch (const SystemError&) {
    } catch (const InstallError&) {
    } catch (const fm::FolderTaken&) {
    }
  }
  looked.reset();
  if (::fstatat(parent.descriptor(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  // Only an empty folder can go this way (rmdir refuses any other), and an
  // empty folder holds nothing anyone could lose.
  ::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR);
  if (::fstatat(parent.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    ::unlinkat(parent.descriptor(), mark.c_str(), 0);
}

// Every entry of `folder` that `wanted` accepts, each removed when
// abandoned; nothing when the folder cannot be opened (missing, or a link on
// the way: nothing behind a link is touched).
template <typename Wanted>
void removeAbandonedIn(const path& folder, Wanted wanted) {
  try {
    const fm::Directory directory = fm::openDirectory(folder);
    for (const std::string& name : fm::contents(directory, {}))
      if (wanted(name)) removeIfAbandoned(directory, name);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
}

// The rules of the add-on's moves, as addonMoves() hands them out.
fm::CrossingRules makeAddonMoves() {
  fm::CrossingRules rules;
  rules.hiddenName = partialName;
  rules.emptyingSign = [](const fm::Directory& folder, const std::string& name) {
    return readMark(folder.descriptor(), movedAwayMark(name));
  };
  rules.isRemains = [](const fm::Directory& folder, const std::string& name) {
    struct stat st {};
    return readMark(folder.descriptor(), movedAwayMark(name)) &&
           ::fstatat(folder.descriptor(), kPackageMark, &st, AT_SYMLINK_NOFOLLOW) != 0;
  };
  rules.emptyInPlace = [](const fm::Directory& parent, const std::string& name, const fm::Directory& folder,
                          const std::string& entry) { emptyInPlace(parent, name, folder, &entry); };
  rules.unmark = [](const fm::Directory& parent, const std::string& name, const fm::Directory& folder) {
    const std::string mark = movedAwayMark(name);
    for (const int directory : {folder.descriptor(), parent.descriptor()})
      if (::unlinkat(directory, mark.c_str(), 0) != 0 && errno != ENOENT) raiseRemove(folder.location());
  };
  return rules;
}

}  // namespace

std::string stagingName() { return std::string(kStagingPrefix) + uuidString(); }

std::string unlockedStagingName(std::string_view staging) {
  return std::string(staging) + std::string(kUnlockedSuffix);
}

std::string partialName(std::string_view name) {
  return "." + std::string(name) + std::string(kPartialMark) + uuidString();
}

std::optional<std::string> partialOf(std::string_view entry) {
  if (entry.size() <= 1 + kPartialMark.size() + kUUIDLength || entry.front() != '.') return std::nullopt;
  const std::string_view uuid = entry.substr(entry.size() - kUUIDLength);
  const std::string_view rest = entry.substr(1, entry.size() - 1 - kUUIDLength);
  if (!isUUID(uuid) || !rest.ends_with(kPartialMark)) return std::nullopt;
  return std::string(rest.substr(0, rest.size() - kPartialMark.size()));
}

std::string movedAwayMark(std::string_view name) { return "." + std::string(name) + ".moved-away"; }

const fm::CrossingRules& addonMoves() {
  static const fm::CrossingRules rules = makeAddonMoves();
  return rules;
}

bool isMovedAway(const path& folder) {
  try {
    const fm::Directory parent = fm::openDirectory(fm::deletingLastComponent(folder));
    const std::string name = folder.filename().string();
    const std::string mark = movedAwayMark(name);
    Descriptor held(::openat(parent.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid()) return false;
    struct stat st {};
    if (::fstatat(held.get(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return S_ISREG(st.st_mode);
    if (::fstatat(parent.descriptor(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      return false;
    return fm::namesFromStart(held.get(), folder).empty();
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
  return false;
}

bool heldByItsEntry(const path& folder, const path& backups) {
  try {
    const fm::Directory parent = fm::openDirectory(fm::deletingLastComponent(folder));
    const std::string name = folder.filename().string();
    const Descriptor held(
        ::openat(parent.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return held.valid() && heldByItsEntry(parent.descriptor(), name, held.get(), backups);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
  return false;
}

void removeAbandonedStaging(const path& temporary) {
  removeAbandonedIn(temporary, [](const std::string& name) { return isStagingName(name); });
}

void removeAbandonedPartials(const path& addons, const path& backups) {
  removeAbandonedIn(addons, [](const std::string& name) { return partialOf(name) == kAddonName; });
  // The old add-on as a killed update left it while emptying it in its place.
  try {
    clearMovedAway(fm::openDirectory(addons), kAddonName, backups);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
  removeAbandonedIn(backups, [](const std::string& name) {
    const std::optional<std::string> of = partialOf(name);
    return of && isBackupEntryName(*of);
  });
}

}  // namespace vostrel
