// The file-system layer's operations on paths (base/fs.h), and the pieces
// they share with the operations on held directories (base/fs_held.cpp).
#include "base/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/error.h"
#include "base/fs_inner.h"
#include "base/fs_system.h"
#include "base/texts.h"
#include "base/utf8.h"

namespace vostrel::fm {

using namespace inner;

namespace inner {

bool makeDirectoryAt(int parent, const std::string& name, const path& shown, std::optional<mode_t> permissions) {
  if (::mkdirat(parent, name.c_str(), permissions.value_or(0777)) != 0) return false;
  if (permissions && system::setMode(parent, name.c_str(), *permissions) != 0) {
    const int code = errno;
    if (code == ELOOP) refuseLink(shown);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    raise(texts::kShown.cannotCreateDirectory, shown, code);
  }
  return true;
}

int openReadableAt(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOTDIR && isLink(parent, name)) errno = ELOOP;
  return fd;
}

std::string readOpen(const Descriptor& fd, const path& shown, std::optional<std::uint64_t> limit) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) raise(texts::kShown.cannotReadFile, shown);
  if (S_ISDIR(st.st_mode)) raise(texts::kShown.cannotReadFile, shown, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(texts::kShown.cannotReadFile, shown, EINVAL);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (limit && size > *limit) raise(texts::kShown.cannotReadFile, shown, EFBIG);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      raise(texts::kShown.cannotReadFile, shown);
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same limit.
    if (limit && bytes.size() > *limit) raise(texts::kShown.cannotReadFile, shown, EFBIG);
  }
}

}  // namespace inner

Attributes attributes(const path& item) {
  enter(Operation::attributes, texts::kShown.cannotReadAttributes, item);
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0) raise(texts::kShown.cannotReadAttributes, item);
  FileType type = FileType::other;
  if (S_ISREG(st.st_mode))
    type = FileType::regular;
  else if (S_ISDIR(st.st_mode))
    type = FileType::directory;
  else if (S_ISLNK(st.st_mode))
    type = FileType::symbolicLink;
  return {type, static_cast<mode_t>(st.st_mode & 07777), st.st_uid};
}

bool fileExists(const path& item) {
  if (!enterQuietly(Operation::fileExists, item)) return false;
  struct stat st {};
  return ::stat(item.c_str(), &st) == 0;
}

std::vector<path> contents(const path& directory) {
  enter(Operation::contents, texts::kShown.cannotListDirectory, directory);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise(texts::kShown.cannotListDirectory, directory);
  std::vector<path> result;
  for (const std::string& name : names(fd, directory)) result.push_back(directory / name);
  return result;
}

std::optional<bool> isDirectory(const path& entry) {
  if (!enterQuietly(Operation::isDirectory, entry)) return std::nullopt;
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return std::nullopt;
  return S_ISDIR(st.st_mode);
}

void createDirectory(const path& directory, bool intermediates, std::optional<mode_t> permissions) {
  enter(Operation::createDirectory, texts::kShown.cannotCreateDirectory, directory);
  if (!intermediates) {
    const Place place = placeOf(directory);
    if (place.error != 0) raise(texts::kShown.cannotCreateDirectory, directory, place.error);
    if (!makeDirectoryAt(place.directory.get(), place.name, directory, permissions))
      raise(texts::kShown.cannotCreateDirectory, directory);
    return;
  }
  // Walk down from the top, each level opened relative to the one above and
  // never through a link: "/a/b/c" makes /a, /a/b, /a/b/c as needed.
  Descriptor current(::open(directory.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) raise(texts::kShown.cannotCreateDirectory, directory);
  path prefix = directory.root_path();
  for (const path& component : directory.relative_path()) {
    if (component.empty() || component == ".") continue;
    prefix /= component;
    if (component != ".." && !makeDirectoryAt(current.get(), component.string(), prefix, permissions) &&
        errno != EEXIST)
      raise(texts::kShown.cannotCreateDirectory, prefix);
    const int next = openDirectoryAt(current.get(), component.c_str());
    if (next < 0) {
      if (errno == ELOOP) refuseLink(prefix);
      raise(texts::kShown.cannotCreateDirectory, prefix);
    }
    current = Descriptor(next);
  }
}

void setPermissions(const path& item, mode_t permissions) {
  enter(Operation::setPermissions, texts::kShown.cannotSetPermissions, item);
  const Place place = placeOf(item);
  if (place.error != 0) raise(texts::kShown.cannotSetPermissions, item, place.error);
  if (system::setMode(place.directory.get(), place.name.c_str(), permissions) != 0) {
    if (errno == ELOOP) refuseLink(item);
    raise(texts::kShown.cannotSetPermissions, item);
  }
}

path temporaryDirectory() {
  const char* value = std::getenv("TMPDIR");
  if (value == nullptr || *value == '\0') return withoutTrailingSlashes(system::userTemporaryDirectory());
  return withoutTrailingSlashes(value);
}

std::optional<path> realPath(const path& item) {
  if (!enterQuietly(Operation::realPath, item)) return std::nullopt;
  char* resolved = ::realpath(item.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  path result(resolved);
  std::free(resolved);
  return result;
}

path deletingLastComponent(const path& item) {
  const std::string text = withoutTrailingSlashes(item.string());
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return "";
  const std::string parent = withoutTrailingSlashes(text.substr(0, slash + 1));
  return parent;
}

path standardized(const path& item) {
  const std::string text = item.string();
  const bool absolute = !text.empty() && text.front() == '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // "/.." is "/"
    }
    parts.push_back(std::move(part));
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += '/';
    result += parts[i];
  }
  return result;
}

void createSymbolicLink(const path& link, const path& target) {
  enter(Operation::createSymbolicLink, texts::kShown.cannotCreateLink, link);
  const Place place = placeOf(link);
  if (place.error != 0) raise(texts::kShown.cannotCreateLink, link, place.error);
  if (::symlinkat(target.c_str(), place.directory.get(), place.name.c_str()) != 0)
    raise(texts::kShown.cannotCreateLink, link);
}

std::string readFile(const path& file, std::optional<std::uint64_t> limit) {
  enter(Operation::readFile, texts::kShown.cannotReadFile, file);
  // O_NONBLOCK so that opening a FIFO cannot hang the installer.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) raise(texts::kShown.cannotReadFile, file);
  return readOpen(fd, file, limit);
}

std::uint64_t fileSize(const path& file) {
  enter(Operation::fileSize, texts::kShown.cannotReadFile, file);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) raise(texts::kShown.cannotReadFile, file);
  if (S_ISDIR(st.st_mode)) raise(texts::kShown.cannotReadFile, file, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(texts::kShown.cannotReadFile, file, EINVAL);
  return static_cast<std::uint64_t>(st.st_size);
}

std::string readText(const path& file, std::optional<std::uint64_t> limit) {
  std::string bytes = readFile(file, limit);
  if (!validUTF8(bytes)) raise(texts::kShown.cannotReadFile, file, EILSEQ);
  return bytes;
}

void writeFile(const path& file, std::string_view bytes) {
  enter(Operation::writeFile, texts::kShown.cannotWriteFile, file);
  const Place place = placeOf(file);
  if (place.error != 0) raise(texts::kShown.cannotWriteFile, file, place.error);
  Descriptor fd(::openat(place.directory.get(), place.name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(file);
    raise(texts::kShown.cannotWriteFile, file);
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      raise(texts::kShown.cannotWriteFile, file);
    }
    done += static_cast<std::size_t>(put);
  }
  if (fd.close() != 0) raise(texts::kShown.cannotWriteFile, file);
}

path homeDirectory() {
  enter(Operation::homeDirectory, texts::kShown.cannotFindHome, "~");
  const char* value = std::getenv("HOME");
  if (value != nullptr && value[0] == '/') return withoutTrailingSlashes(value);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry {};
  passwd* found = nullptr;
  int code = 0;
  while ((code = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
    raise(texts::kShown.cannotFindHome, "~", code != 0 ? code : ENOENT);
  return withoutTrailingSlashes(found->pw_dir);
}
}  // namespace vostrel::fm
