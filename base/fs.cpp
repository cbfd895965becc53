#include "base/fs.h"

#include <dirent.h>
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
namespace attempt = texts::attempt;

namespace {

struct TestSettings {
  std::vector<Fault> faults;
  BeforeEachOperation beforeEachOperation;
  bool componentWalk = false;
};

TestSettings& settings() {
  static TestSettings test;
  return test;
}

}  // namespace

namespace inner {

std::optional<int> plantedError(Operation operation, const path& item) {
  for (const Fault& fault : settings().faults)
    if (fault.operation == operation && fault.path == item) return fault.error;
  return std::nullopt;
}

// The hook is set aside while it runs, so that the layer's own calls inside
// it (or inside the operation) do not run it again.
void runBeforeEachOperation(Operation operation, const path& item) {
  if (!settings().beforeEachOperation) return;
  BeforeEachOperation running = std::exchange(settings().beforeEachOperation, nullptr);
  try {
    running(operation, item);
  } catch (...) {
    settings().beforeEachOperation = std::move(running);
    throw;
  }
  settings().beforeEachOperation = std::move(running);
}

void raise(const char* phrase, const path& item, int code) { throw SystemError(phrase, item, code); }
void raise(const char* phrase, const path& item) { raise(phrase, item, errno); }
void raiseMove(const path& from, const path& to, int code) { throw SystemError(attempt::kMove, from, to, code); }
void raiseMove(const path& from, const path& to) { raiseMove(from, to, errno); }

void enter(Operation operation, const char* phrase, const path& item) {
  runBeforeEachOperation(operation, item);
  if (const std::optional<int> error = plantedError(operation, item)) raise(phrase, item, *error);
}

bool enterQuietly(Operation operation, const path& item) {
  runBeforeEachOperation(operation, item);
  return !plantedError(operation, item);
}

}  // namespace inner

namespace {

class DirectoryStream {
public:
  explicit DirectoryStream(DIR* dir) : dir_(dir) {}
  ~DirectoryStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  DIR* get() const { return dir_; }

private:
  DIR* dir_;
};

std::string withoutTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// mkdirat with exact permissions: mkdirat's mode passes through the umask, so
// the bits are set again afterwards. A directory whose mode cannot be set is
// taken away again rather than left with the wrong permissions; a link
// swapped in for it meanwhile is the guard's refusal. False when mkdirat
// failed (errno set).
bool makeDirectoryAt(int parent, const std::string& name, const path& shown, std::optional<mode_t> permissions) {
  if (::mkdirat(parent, name.c_str(), permissions.value_or(0777)) != 0) return false;
  if (permissions && system::setMode(parent, name.c_str(), *permissions) != 0) {
    const int code = errno;
    if (code == ELOOP) refuseLink(shown);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    raise(attempt::kCreateDirectory, shown, code);
  }
  return true;
}

Directory::Identity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Opens `name` in `parent` for reading, as a folder, never through a link.
int openReadableAt(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOTDIR && isLink(parent, name)) errno = ELOOP;
  return fd;
}

// The Directory for an open descriptor.
Directory held(Descriptor fd, const path& location, const char* phrase) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) raise(phrase, location);
  return Directory(std::move(fd), location, identityOf(st));
}

}  // namespace

namespace inner {

std::vector<std::string> names(int fd, const path& shown) {
  DirectoryStream dir(::fdopendir(fd));
  if (dir.get() == nullptr) {
    const int code = errno;
    ::close(fd);
    raise(attempt::kListDirectory, shown, code);
  }
  std::vector<std::string> result;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) raise(attempt::kListDirectory, shown);
      return result;
    }
    if (!isDotOrDotDot(entry->d_name)) result.emplace_back(entry->d_name);
  }
}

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
  if (::fstat(parent, &parentStat) != 0) raise(attempt::kRemove, shown);
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) raise(attempt::kRemove, shown);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent, name.c_str(), 0) != 0) raise(attempt::kRemove, shown);
    return;
  }
  if (crossesMount(parent, name.c_str(), parentStat, st)) raise(attempt::kRemove, shown, EXDEV);
  if (reclaim && (st.st_mode & S_IRWXU) != S_IRWXU)
    system::setMode(parent, name.c_str(), static_cast<mode_t>((st.st_mode & 07777) | S_IRWXU));
  Descriptor self(openReadableAt(parent, name.c_str()));
  if (!self.valid()) raise(attempt::kRemove, shown);
  // The folder opened must be the one looked at: a folder swapped in
  // between (a mount point, say) is not entered.
  struct stat opened {};
  if (::fstat(self.get(), &opened) != 0) raise(attempt::kRemove, shown);
  if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) raise(attempt::kRemove, shown, EXDEV);
  // The listing consumes its own descriptor; `self` stays for the unlinks.
  const int listing = ::dup(self.get());
  if (listing < 0) raise(attempt::kRemove, shown);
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
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) raise(attempt::kRemove, shown);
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
  const int listing = ::fcntl(item.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) raise(attempt::kRemove, item.location());
  if (::lseek(listing, 0, SEEK_SET) != 0) {
    ::close(listing);
    raise(attempt::kRemove, item.location());
  }
  std::function<bool()> stillOurs;
  if (checked) stillOurs = [&] { return leadsTo(parent, name, item); };
  try {
    for (const std::string& child : names(listing, item.location()))
      removeAt(item.descriptor(), child, item.location() / child, true, stillOurs);
  } catch (const RemovalStopped&) {
    return;
  }
  if (!leadsTo(parent, name, item)) return;
  if (::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR) != 0) raise(attempt::kRemove, item.location());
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

}  // namespace inner

namespace inner {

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
  if (!settings().componentWalk) {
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

// The layer keeps no state of its own apart from the test-only settings:
// every operation is a direct system call. Binding therefore only makes sure
// the program starts with real operations.
void bind() { settings() = TestSettings{}; }

void setFaults(std::vector<Fault> list) { settings().faults = std::move(list); }

void setBeforeEachOperation(BeforeEachOperation hook) { settings().beforeEachOperation = std::move(hook); }

void setComponentWalk(bool on) { settings().componentWalk = on; }

Attributes attributes(const path& item) {
  enter(Operation::attributes, attempt::kReadAttributes, item);
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0) raise(attempt::kReadAttributes, item);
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
  enter(Operation::contents, attempt::kListDirectory, directory);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise(attempt::kListDirectory, directory);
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
  enter(Operation::createDirectory, attempt::kCreateDirectory, directory);
  if (!intermediates) {
    const Place place = placeOf(directory);
    if (place.error != 0) raise(attempt::kCreateDirectory, directory, place.error);
    if (!makeDirectoryAt(place.directory.get(), place.name, directory, permissions))
      raise(attempt::kCreateDirectory, directory);
    return;
  }
  // Walk down from the top, each level opened relative to the one above and
  // never through a link: "/a/b/c" makes /a, /a/b, /a/b/c as needed.
  Descriptor current(::open(directory.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) raise(attempt::kCreateDirectory, directory);
  path prefix = directory.root_path();
  for (const path& component : directory.relative_path()) {
    if (component.empty() || component == ".") continue;
    prefix /= component;
    if (component != ".." && !makeDirectoryAt(current.get(), component.string(), prefix, permissions) &&
        errno != EEXIST)
      raise(attempt::kCreateDirectory, prefix);
    const int next = openDirectoryAt(current.get(), component.c_str());
    if (next < 0) {
      if (errno == ELOOP) refuseLink(prefix);
      raise(attempt::kCreateDirectory, prefix);
    }
    current = Descriptor(next);
  }
}

namespace {

void removeItem(Operation operation, const path& item) {
  enter(operation, attempt::kRemove, item);
  const Place place = placeOf(item);
  if (place.error != 0) raise(attempt::kRemove, item, place.error);
  removeAt(place.directory.get(), place.name, item, operation == Operation::removeOwn);
}

}  // namespace

void remove(const path& item) { removeItem(Operation::remove, item); }

void removeOwn(const path& item) { removeItem(Operation::removeOwn, item); }

void setPermissions(const path& item, mode_t permissions) {
  enter(Operation::setPermissions, attempt::kSetPermissions, item);
  const Place place = placeOf(item);
  if (place.error != 0) raise(attempt::kSetPermissions, item, place.error);
  if (system::setMode(place.directory.get(), place.name.c_str(), permissions) != 0) {
    if (errno == ELOOP) refuseLink(item);
    raise(attempt::kSetPermissions, item);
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
  enter(Operation::createSymbolicLink, attempt::kCreateLink, link);
  const Place place = placeOf(link);
  if (place.error != 0) raise(attempt::kCreateLink, link, place.error);
  if (::symlinkat(target.c_str(), place.directory.get(), place.name.c_str()) != 0) raise(attempt::kCreateLink, link);
}

namespace {

// Reads an open file whole; only regular files are read at all (a device
// could never end). Errors name `shown`.
std::string readOpen(const Descriptor& fd, const path& shown, std::optional<std::uint64_t> limit) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) raise(attempt::kReadFile, shown);
  if (S_ISDIR(st.st_mode)) raise(attempt::kReadFile, shown, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(attempt::kReadFile, shown, EINVAL);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (limit && size > *limit) raise(attempt::kReadFile, shown, EFBIG);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      raise(attempt::kReadFile, shown);
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same limit.
    if (limit && bytes.size() > *limit) raise(attempt::kReadFile, shown, EFBIG);
  }
}

}  // namespace

std::string readFile(const path& file, std::optional<std::uint64_t> limit) {
  enter(Operation::readFile, attempt::kReadFile, file);
  // O_NONBLOCK so that opening a FIFO cannot hang the installer.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) raise(attempt::kReadFile, file);
  return readOpen(fd, file, limit);
}

std::uint64_t fileSize(const path& file) {
  enter(Operation::fileSize, attempt::kReadFile, file);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) raise(attempt::kReadFile, file);
  if (S_ISDIR(st.st_mode)) raise(attempt::kReadFile, file, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(attempt::kReadFile, file, EINVAL);
  return static_cast<std::uint64_t>(st.st_size);
}

std::string readText(const path& file, std::optional<std::uint64_t> limit) {
  std::string bytes = readFile(file, limit);
  if (!validUTF8(bytes)) raise(attempt::kReadFile, file, EILSEQ);
  return bytes;
}

void writeFile(const path& file, std::string_view bytes) {
  enter(Operation::writeFile, attempt::kWriteFile, file);
  const Place place = placeOf(file);
  if (place.error != 0) raise(attempt::kWriteFile, file, place.error);
  Descriptor fd(::openat(place.directory.get(), place.name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(file);
    raise(attempt::kWriteFile, file);
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      raise(attempt::kWriteFile, file);
    }
    done += static_cast<std::size_t>(put);
  }
  if (fd.close() != 0) raise(attempt::kWriteFile, file);
}

path homeDirectory() {
  enter(Operation::homeDirectory, attempt::kFindHome, "~");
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
    raise(attempt::kFindHome, "~", code != 0 ? code : ENOENT);
  return withoutTrailingSlashes(found->pw_dir);
}

// ---------------------------------------------------------------------------
// Directories held open

Directory openDirectory(const path& directory) {
  enter(Operation::openDirectory, attempt::kOpenDirectory, directory);
  const Place place = placeOf(directory);
  if (place.error != 0) raise(attempt::kOpenDirectory, directory, place.error);
  Descriptor fd(openReadableAt(place.directory.get(), place.name.c_str()));
  // A folder that may be searched and written but not read (mode 0311) can
  // still anchor what is made and opened in it; only its listing fails.
  if (!fd.valid() && errno == EACCES) fd = Descriptor(openDirectoryAt(place.directory.get(), place.name.c_str()));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(directory);
    raise(attempt::kOpenDirectory, directory);
  }
  return held(std::move(fd), directory, attempt::kOpenDirectory);
}

Directory createDirectoryAt(const Directory& parent, const std::string& name, mode_t permissions) {
  const path shown = parent.location() / name;
  enter(Operation::createDirectory, attempt::kCreateDirectory, shown);
  if (!makeDirectoryAt(parent.descriptor(), name, shown, permissions)) raise(attempt::kCreateDirectory, shown);
  struct stat made {};
  if (::fstatat(parent.descriptor(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) raise(attempt::kCreateDirectory, shown);
  Descriptor fd(openReadableAt(parent.descriptor(), name.c_str()));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(shown);
    raise(attempt::kCreateDirectory, shown);
  }
  Directory directory = held(std::move(fd), shown, attempt::kCreateDirectory);
  // Between mkdirat and the open a rival who may rename entries of the
  // parent can put a folder of its own under the name: only the folder this
  // user made, with the mode just set, is taken.
  struct stat opened {};
  if (::fstat(directory.descriptor(), &opened) != 0) raise(attempt::kCreateDirectory, shown);
  if (directory.identity() != identityOf(made)) raise(attempt::kCreateDirectory, shown, EAGAIN);
  // The very folder made, yet not this user's with the mode set: its file
  // system keeps no owner or mode of its own (exFAT, FAT). Trying again
  // cannot help; the empty folder is taken away again.
  if (opened.st_uid != ::geteuid() || (opened.st_mode & 07777) != permissions) {
    struct stat now {};
    if (::fstatat(parent.descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        identityOf(now) == directory.identity())
      ::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR);
    raise(attempt::kCreateDirectory, shown, ENOTSUP);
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
    Directory directory = held(std::move(fd), parent.location() / name, attempt::kOpenDirectory);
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
  enter(Operation::move, attempt::kMove, shown);
  if (renameExclusive(parent.descriptor(), from.c_str(), parent.descriptor(), to.c_str()) != 0)
    raiseMove(shown, parent.location() / to);
}

void removeOwn(const Directory& parent, const std::string& name, const Directory& item) {
  enter(Operation::removeOwn, attempt::kRemove, item.location());
  removeHeld(parent, name, item, false);
}

std::string readFile(const Directory& directory, const path& relative, std::optional<std::uint64_t> limit) {
  const path shown = directory.location() / relative;
  enter(Operation::readFile, attempt::kReadFile, shown);
  const Place place = placeAt(directory, relative);
  if (place.error != 0) raise(attempt::kReadFile, shown, place.error);
  Descriptor fd(::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(shown);
    raise(attempt::kReadFile, shown);
  }
  return readOpen(fd, shown, limit);
}

void setPermissions(const Directory& directory, const path& relative, mode_t permissions) {
  const path shown = directory.location() / relative;
  enter(Operation::setPermissions, attempt::kSetPermissions, shown);
  const Place place = placeAt(directory, relative);
  if (place.error != 0) raise(attempt::kSetPermissions, shown, place.error);
  if (system::setMode(place.directory.get(), place.name.c_str(), permissions) != 0) {
    if (errno == ELOOP) refuseLink(shown);
    raise(attempt::kSetPermissions, shown);
  }
}

std::vector<std::string> contents(const Directory& directory, const path& relative) {
  const path shown = relative.empty() ? directory.location() : directory.location() / relative;
  enter(Operation::contents, attempt::kListDirectory, shown);
  Descriptor fd;
  if (relative.empty()) {
    fd = Descriptor(::fcntl(directory.descriptor(), F_DUPFD_CLOEXEC, 0));
  } else {
    const Place place = placeAt(directory, relative);
    if (place.error != 0) raise(attempt::kListDirectory, shown, place.error);
    fd = Descriptor(openReadableAt(place.directory.get(), place.name.c_str()));
    if (!fd.valid() && errno == ELOOP) refuseLink(shown);
  }
  if (!fd.valid()) raise(attempt::kListDirectory, shown);
  // A listing's descriptor starts where the last one stopped otherwise.
  if (relative.empty() && ::lseek(fd.get(), 0, SEEK_SET) != 0) raise(attempt::kListDirectory, shown);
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
  fail(texts::kLinkRefused(deepestLink(location).value_or(path(withoutTrailingSlashes(location.string()))).string()));
}

}  // namespace vostrel::fm
