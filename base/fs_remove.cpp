// Removal, never through a link and never into another mount: the recursive
// removal by descriptor, the look for mounts
// below a folder, and the removal of a folder held open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/error.h"
#include "base/fs_inner.h"
#include "base/fs_system.h"
#include "base/texts.h"

namespace vostrel::fm {

using namespace inner;

namespace inner {

bool crossesMount(int parent, const char* name, const struct stat& parentStat, const struct stat& st) {
  return st.st_dev != parentStat.st_dev || system::isMountRoot(parent, name);
}

// Each level is opened with O_NOFOLLOW relative to the one above, so a link
// met anywhere is unlinked itself and never entered, even when it is planted
// while the removal runs. A mount met below is left standing, and with it
// the folders above it, whose own removal then fails.
void removeAt(int parent, const std::string& name, const path& shown, bool reclaim,
              const std::function<bool()>& stillOurs) {
  if (stillOurs && !stillOurs()) throw RemovalStopped{};
  struct stat parentStat {};
  struct stat st {};
  if (::fstat(parent, &parentStat) != 0) raise(texts::kShown.cannotRemove, shown);
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) raise(texts::kShown.cannotRemove, shown);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent, name.c_str(), 0) != 0) raise(texts::kShown.cannotRemove, shown);
    return;
  }
  if (crossesMount(parent, name.c_str(), parentStat, st)) raise(texts::kShown.cannotRemove, shown, EXDEV);
  if (reclaim && (st.st_mode & S_IRWXU) != S_IRWXU)
    system::setMode(parent, name.c_str(), static_cast<mode_t>((st.st_mode & 07777) | S_IRWXU));
  Descriptor self(openReadableAt(parent, name.c_str()));
  if (!self.valid()) raise(texts::kShown.cannotRemove, shown);
  // The folder opened must be the one looked at: a folder swapped in
  // between (a mount point, say) is not entered.
  struct stat opened {};
  if (::fstat(self.get(), &opened) != 0) raise(texts::kShown.cannotRemove, shown);
  if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) raise(texts::kShown.cannotRemove, shown, EXDEV);
  // The listing consumes its own descriptor; `self` stays for the unlinks.
  const int listing = ::dup(self.get());
  if (listing < 0) raise(texts::kShown.cannotRemove, shown);
  // What can go goes, whatever resists beside it; the first failure is
  // reported once everything else was tried.
  std::optional<SystemError> failure;
  for (const std::string& child : names(listing, shown)) {
    try {
      removeAt(self.get(), child, shown / child, reclaim, stillOurs);
    } catch (const SystemError& error) {
      // A mount below is left where it is and named nowhere; the folders
      // that hold it stay, and their removal fails below in its turn.
      if (error.code() != EXDEV && !failure) failure = error;
    }
  }
  if (failure) throw *failure;
  if (stillOurs && !stillOurs()) throw RemovalStopped{};
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) raise(texts::kShown.cannotRemove, shown);
}

bool mayHoldMount(int folder) {
  struct stat here {};
  if (::fstat(folder, &here) != 0) return true;
  std::vector<std::string> children;
  try {
    children = namesFromStart(folder, {});
  } catch (const SystemError&) {
    return true;
  }
  for (const std::string& child : children) {
    struct stat st {};
    if (::fstatat(folder, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!S_ISDIR(st.st_mode)) continue;
    if (crossesMount(folder, child.c_str(), here, st)) return true;
    const Descriptor below(openReadableAt(folder, child.c_str()));
    if (!below.valid() || mayHoldMount(below.get())) return true;
  }
  return false;
}

void removeHeld(const Directory& parent, const std::string& name, const Directory& item, bool checked) {
  // Emptied through its own descriptor, so that a name swapped meanwhile
  // cannot lead the removal anywhere else.
  std::function<bool()> stillOurs;
  if (checked) stillOurs = [&] { return leadsTo(parent, name, item); };
  try {
    for (const std::string& child : namesFromStart(item.descriptor(), item.location()))
      removeAt(item.descriptor(), child, item.location() / child, true, stillOurs);
  } catch (const RemovalStopped&) {
    return;
  }
  if (!leadsTo(parent, name, item)) return;
  if (::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR) != 0)
    raise(texts::kShown.cannotRemove, item.location());
}

}  // namespace inner

namespace {

void removeItem(Operation operation, const path& item) {
  enter(operation, texts::kShown.cannotRemove, item);
  const Place place = placeOf(item);
  if (place.error != 0) raise(texts::kShown.cannotRemove, item, place.error);
  removeAt(place.directory.get(), place.name, item, operation == Operation::removeOwn);
}

}  // namespace

void remove(const path& item) { removeItem(Operation::remove, item); }

void removeOwn(const path& item) { removeItem(Operation::removeOwn, item); }

void removeOwn(const Directory& parent, const std::string& name, const Directory& item) {
  enter(Operation::removeOwn, texts::kShown.cannotRemove, item.location());
  removeHeld(parent, name, item, false);
}

}  // namespace vostrel::fm
