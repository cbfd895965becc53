// Directories held open: opened or made once, then acted in through their
// descriptor, so that a name swapped meanwhile leads nowhere else.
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

namespace {

Directory::Identity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The Directory for an open descriptor.
Directory held(Descriptor fd, const path& location, const Text<2>& cannot) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) raise(cannot, location);
  return Directory(std::move(fd), location, identityOf(st));
}

}  // namespace

Directory openDirectory(const path& directory) {
  enter(Operation::openDirectory, texts::kShown.cannotOpenDirectory, directory);
  const Place place = placeOf(directory);
  if (place.error != 0) raise(texts::kShown.cannotOpenDirectory, directory, place.error);
  Descriptor fd(openReadableAt(place.directory.get(), place.name.c_str()));
  // A folder that may be searched and written but not read (mode 0311) can
  // still anchor what is made and opened in it; only its listing fails.
  if (!fd.valid() && errno == EACCES) fd = Descriptor(openDirectoryAt(place.directory.get(), place.name.c_str()));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(directory);
    raise(texts::kShown.cannotOpenDirectory, directory);
  }
  return held(std::move(fd), directory, texts::kShown.cannotOpenDirectory);
}

Directory createDirectoryAt(const Directory& parent, const std::string& name, mode_t permissions) {
  const path shown = parent.location() / name;
  enter(Operation::createDirectory, texts::kShown.cannotCreateDirectory, shown);
  if (!makeDirectoryAt(parent.descriptor(), name, shown, permissions))
    raise(texts::kShown.cannotCreateDirectory, shown);
  struct stat made {};
  if (::fstatat(parent.descriptor(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0)
    raise(texts::kShown.cannotCreateDirectory, shown);
  Descriptor fd(openReadableAt(parent.descriptor(), name.c_str()));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(shown);
    raise(texts::kShown.cannotCreateDirectory, shown);
  }
  Directory directory = held(std::move(fd), shown, texts::kShown.cannotCreateDirectory);
  // Between mkdirat and the open a rival who may rename entries of the
  // parent can put a folder of its own under the name: only the folder this
  // user made, with the mode just set, is taken.
  struct stat opened {};
  if (::fstat(directory.descriptor(), &opened) != 0) raise(texts::kShown.cannotCreateDirectory, shown);
  if (directory.identity() != identityOf(made)) raise(texts::kShown.cannotCreateDirectory, shown, EAGAIN);
  // The very folder made, yet not this user's with the mode set: its file
  // system keeps no owner or mode of its own (exFAT, FAT). Trying again
  // cannot help; the empty folder is taken away again.
  if (opened.st_uid != ::geteuid() || (opened.st_mode & 07777) != permissions) {
    struct stat now {};
    if (::fstatat(parent.descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        identityOf(now) == directory.identity())
      ::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR);
    raise(texts::kShown.cannotCreateDirectory, shown, ENOTSUP);
  }
  return directory;
}

std::optional<Directory> openOwnDirectoryAt(const Directory& parent, const std::string& name) {
  struct stat parentStat {};
  const int at = parent.descriptor();
  if (::fstat(at, &parentStat) != 0) return std::nullopt;
  // The name is only looked up (an anchor, never a link) and the kernel's
  // own knowledge of it asked first: another user's mount there, of a file
  // system that never answers, is passed over without a word to it. From
  // then on everything goes through the anchor, so that a mount put on the
  // name meanwhile is not entered either; and once the folder is known to
  // lie on its parent's file system, asking that is what every step does.
  // Not openDirectoryAt: its second look at a name that is no folder would
  // ask a file system mounted on a file.
  Descriptor anchor(::openat(at, name.c_str(), system::kAnchorFlags | O_NOFOLLOW));
  system::Glance glance;
  if (!anchor.valid() || system::glance(anchor.get(), glance) != 0 || glance.mountRoot ||
      glance.device != parentStat.st_dev)
    return std::nullopt;
  struct stat st {};
  if (::fstat(anchor.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  // A folder left without its owner's bits (an extractor under a umask of
  // 0777 makes them so) can be neither opened nor emptied otherwise.
  if ((st.st_mode & S_IRWXU) != S_IRWXU &&
      system::setModeHeld(anchor.get(), at, name.c_str(), static_cast<mode_t>((st.st_mode & 07777) | S_IRWXU)) != 0)
    return std::nullopt;
  Descriptor fd(openReadableAt(anchor.get(), "."));
  if (!fd.valid()) return std::nullopt;
  try {
    Directory directory = held(std::move(fd), parent.location() / name, texts::kShown.cannotOpenDirectory);
    if (directory.identity() != identityOf(st)) return std::nullopt;
    return directory;
  } catch (const SystemError&) {
    return std::nullopt;
  }
}

bool leadsTo(const Directory& parent, const std::string& name, const Directory& item) {
  // Both sides asked now: on an overlay whose layers lie on different file
  // systems a folder's inode number changes when it is first written to (its
  // copy-up), and the descriptor sees the new one as the name does.
  struct stat st {};
  struct stat held {};
  return ::fstatat(parent.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         ::fstat(item.descriptor(), &held) == 0 && identityOf(st) == identityOf(held);
}

void rename(const Directory& parent, const std::string& from, const std::string& to) {
  const path shown = parent.location() / from;
  enter(Operation::move, texts::kShown.cannotMove, shown);
  if (renameExclusive(parent.descriptor(), from.c_str(), parent.descriptor(), to.c_str()) != 0)
    raiseMove(shown, parent.location() / to);
}

std::string readFile(const Directory& directory, const path& relative, std::optional<std::uint64_t> limit) {
  const path shown = directory.location() / relative;
  enter(Operation::readFile, texts::kShown.cannotReadFile, shown);
  const Place place = placeAt(directory, relative);
  if (place.error != 0) raise(texts::kShown.cannotReadFile, shown, place.error);
  Descriptor fd(::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(shown);
    raise(texts::kShown.cannotReadFile, shown);
  }
  return readOpen(fd, shown, limit);
}

void setPermissions(const Directory& directory, const path& relative, mode_t permissions) {
  const path shown = directory.location() / relative;
  enter(Operation::setPermissions, texts::kShown.cannotSetPermissions, shown);
  const Place place = placeAt(directory, relative);
  if (place.error != 0) raise(texts::kShown.cannotSetPermissions, shown, place.error);
  if (system::setMode(place.directory.get(), place.name.c_str(), permissions) != 0) {
    if (errno == ELOOP) refuseLink(shown);
    raise(texts::kShown.cannotSetPermissions, shown);
  }
}

std::vector<std::string> contents(const Directory& directory, const path& relative) {
  const path shown = relative.empty() ? directory.location() : directory.location() / relative;
  enter(Operation::contents, texts::kShown.cannotListDirectory, shown);
  if (relative.empty()) return namesFromStart(directory.descriptor(), shown);
  const Place place = placeAt(directory, relative);
  if (place.error != 0) raise(texts::kShown.cannotListDirectory, shown, place.error);
  Descriptor fd(openReadableAt(place.directory.get(), place.name.c_str()));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(shown);
    raise(texts::kShown.cannotListDirectory, shown);
  }
  return names(fd.release(), shown);
}

std::optional<bool> isDirectory(const Directory& directory, const path& relative) {
  const path shown = directory.location() / relative;
  if (!enterQuietly(Operation::isDirectory, shown)) return std::nullopt;
  try {
    const Place place = placeAt(directory, relative);
    struct stat st {};
    if (place.error != 0 || ::fstatat(place.directory.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return std::nullopt;
    return S_ISDIR(st.st_mode);
  } catch (const InstallError&) {
    return std::nullopt;  // a link on the way: nothing to say about the entry
  }
}

}  // namespace vostrel::fm
