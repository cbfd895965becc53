// The link-free ways to the item an operation acts on: directories opened
// without following a link in any component, the place a write acts in, the
// exclusive rename, and the guard's refusal naming the link that was met.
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

std::string withoutTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

Place placeOf(const path& item) {
  const std::string text = withoutTrailingSlashes(item.string());
  const std::size_t slash = text.rfind('/');
  Place place;
  place.name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    place.error = EINVAL;
    return place;
  }
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  const int fd = openDirectoryNoLinks(parent.c_str());
  if (fd < 0) {
    if (errno == ELOOP) refuseLink(parent);
    place.error = errno;
    return place;
  }
  place.directory = Descriptor(fd);
  return place;
}

Place placeAt(const Directory& directory, const path& relative) {
  Place place;
  place.name = relative.filename().string();
  if (place.name.empty() || place.name == "." || place.name == "..") {
    place.error = EINVAL;
    return place;
  }
  Descriptor current(::fcntl(directory.descriptor(), F_DUPFD_CLOEXEC, 0));
  if (!current.valid()) {
    place.error = errno;
    return place;
  }
  path prefix = directory.location();
  for (const path& component : relative.parent_path()) {
    prefix /= component;
    if (component.empty() || component == "." || component == "..") {
      place.error = EINVAL;
      return place;
    }
    const int next = openDirectoryAt(current.get(), component.c_str());
    if (next < 0) {
      if (errno == ELOOP) refuseLink(prefix);
      place.error = errno;
      return place;
    }
    current = Descriptor(next);
  }
  place.directory = std::move(current);
  return place;
}

bool isLink(int directory, const char* name) {
  struct stat st {};
  return ::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int openDirectoryAt(int parent, const char* name) {
  const int fd = ::openat(parent, name, system::kAnchorFlags | O_NOFOLLOW);
  // With O_DIRECTORY a link fails as ENOTDIR (Linux, with O_PATH), which
  // would hide what stopped it.
  if (fd < 0 && errno == ENOTDIR && isLink(parent, name)) errno = ELOOP;
  return fd;
}

namespace {

// Opens `text` by walking from "/" (or the working directory) one component
// at a time with openDirectoryAt, so that no component can be a link. The way
// on a kernel that cannot resolve a whole path without links in one call, or
// that refuses to.
int walkToDirectory(const char* text) {
  const path item(text);
  Descriptor current(::open(item.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) return -1;
  for (const path& component : item.relative_path()) {
    if (component.empty() || component == ".") continue;
    const int next = openDirectoryAt(current.get(), component.c_str());
    if (next < 0) return -1;
    current = Descriptor(next);
  }
  return current.release();
}

// renameat on a file system without an exclusive rename: looks first, then
// renames (EEXIST when `toName` exists).
int renameAfterLooking(int fromDirectory, const char* fromName, int toDirectory, const char* toName) {
  struct stat st {};
  if (::fstatat(toDirectory, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromDirectory, fromName, toDirectory, toName);
}

}  // namespace

int openDirectoryNoLinks(const char* text) {
  if (!componentWalk()) {
    const int fd = system::openDirectoryInOneCall(text);
    if (fd >= 0 || errno != ENOSYS) return fd;
  }
  return walkToDirectory(text);
}

int renameExclusive(int fromDirectory, const char* fromName, int toDirectory, const char* toName) {
  const int result = system::renameWithoutReplacing(fromDirectory, fromName, toDirectory, toName);
  if (result == 0 || errno != system::kNoExclusiveRename) return result;
  return renameAfterLooking(fromDirectory, fromName, toDirectory, toName);
}

}  // namespace inner

// ---------------------------------------------------------------------------
// Links met on the way

std::optional<path> deepestLink(const path& location) {
  // From the location up to the top, one component at a time, each looked at
  // itself. A trailing "/" would make the system resolve a final link, so it
  // is dropped first.
  const std::string text = withoutTrailingSlashes(location.string());
  if (text == "/") return std::nullopt;
  path p = text;
  for (;;) {
    if (p.empty()) return std::nullopt;
    try {
      if (attributes(p).type == FileType::symbolicLink) return p;
    } catch (const SystemError&) {
      // Nothing there yet, or not ours to look at: passed over.
    }
    p = deletingLastComponent(p);
    if (p.string() == "/") return std::nullopt;
  }
}

void refuseLink(const path& location) {
  fail(texts::kShown.linkRefused(
      deepestLink(location).value_or(path(withoutTrailingSlashes(location.string()))).string()));
}

}  // namespace vostrel::fm
