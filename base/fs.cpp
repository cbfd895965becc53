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
#include "base/fs_system.h"
#include "base/ids.h"
#include "base/utf8.h"

namespace vostrel::fm {

namespace {

// The words of the error sentences: "无法" + operation + "“path”：reason".
constexpr const char* kCreateDirectory = "创建目录";
constexpr const char* kMove = "移动";
constexpr const char* kRemove = "删除";
constexpr const char* kReadFile = "读取文件";
constexpr const char* kWriteFile = "写入文件";
constexpr const char* kReadAttributes = "读取属性";
constexpr const char* kListDirectory = "列出目录";
constexpr const char* kSetPermissions = "设置权限";
constexpr const char* kCreateLink = "创建符号链接";
constexpr const char* kFindHome = "确定主目录";

// The refusal of a link on a path, the path guard's and every write's.
constexpr const char* kLinkRefused = "路径包含符号链接，已停止：";

struct TestSettings {
  std::vector<Fault> faults;
  Interlude interlude;
  bool componentWalk = false;
};

TestSettings& settings() {
  static TestSettings test;
  return test;
}

// The error a test planted for `operation` on `item`, if any.
std::optional<int> plantedError(Operation operation, const path& item) {
  for (const Fault& fault : settings().faults)
    if (fault.operation == operation && fault.path == item) return fault.error;
  return std::nullopt;
}

// Runs the test's interlude, if any, for an operation about to run. It is
// set aside meanwhile, so that the layer's own calls inside it (or inside the
// operation) do not run it again.
void interlude(Operation operation, const path& item) {
  if (!settings().interlude) return;
  Interlude running = std::exchange(settings().interlude, nullptr);
  try {
    running(operation, item);
  } catch (...) {
    settings().interlude = std::move(running);
    throw;
  }
  settings().interlude = std::move(running);
}

[[noreturn]] void raise(const char* phrase, const path& item, int code = errno) {
  throw SystemError(phrase, item, code);
}

// A failed move names both of its ends.
[[noreturn]] void raiseMove(const path& from, const path& to, int code = errno) {
  throw SystemError(kMove, from, to, code);
}

// The start of every operation that may fail: lets the test's interlude run,
// then throws the planted error when a test asked `operation` to fail on
// `item` (the interlude may have planted it just now).
void enter(Operation operation, const char* phrase, const path& item) {
  interlude(operation, item);
  if (const std::optional<int> error = plantedError(operation, item)) raise(phrase, item, *error);
}

// The same for an operation that answers "not there" instead of failing:
// false when a planted fault stands for the failed system call.
bool enterQuietly(Operation operation, const path& item) {
  interlude(operation, item);
  return !plantedError(operation, item);
}

// A descriptor that closes itself; the layer never leaks one on an error path.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  // Hands the descriptor over; this one no longer closes it.
  int release() { return std::exchange(fd_, -1); }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result: for a written file, close is where
  // some file systems report a failed write.
  int close() { return ::close(std::exchange(fd_, -1)); }

private:
  int fd_;
};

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

// The names in an open directory, "." and ".." left out. Takes ownership of
// `fd`. Errors name `shown`, the directory's full path.
std::vector<std::string> names(int fd, const path& shown) {
  DirectoryStream dir(::fdopendir(fd));
  if (dir.get() == nullptr) {
    const int code = errno;
    ::close(fd);
    raise(kListDirectory, shown, code);
  }
  std::vector<std::string> result;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) raise(kListDirectory, shown);
      return result;
    }
    if (!isDotOrDotDot(entry->d_name)) result.emplace_back(entry->d_name);
  }
}

// Removes `name` inside the directory `parent` and, when it is a directory,
// everything below it. Each level is opened with O_NOFOLLOW relative to the
// one above, so a link met anywhere is unlinked itself and never entered,
// even when it is planted while the removal runs. With `reclaim`, a folder
// of the owner's that lacks the owner's read, write or search bit gets them
// back before it is entered.
void removeAt(int parent, const std::string& name, const path& shown, bool reclaim) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) raise(kRemove, shown);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent, name.c_str(), 0) != 0) raise(kRemove, shown);
    return;
  }
  if (reclaim && (st.st_mode & S_IRWXU) != S_IRWXU)
    system::setMode(parent, name.c_str(), static_cast<mode_t>((st.st_mode & 07777) | S_IRWXU));
  Descriptor self(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!self.valid()) raise(kRemove, shown);
  // The listing consumes its own descriptor; `self` stays for the unlinks.
  const int listing = ::dup(self.get());
  if (listing < 0) raise(kRemove, shown);
  for (const std::string& child : names(listing, shown)) removeAt(self.get(), child, shown / child, reclaim);
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) raise(kRemove, shown);
}

// Where a write acts: the directory that holds the item, opened without
// following a link in any component, and the item's last name in it.
// "/a/b" => (open "/a", "b"), "b" => (open ".", "b"). `error` is the errno
// value when the directory cannot be opened, or EINVAL when the path names
// nothing a write could act on ("/", ".", ".."). A link on the way is refused
// here, with the guard's message.
struct Place {
  Descriptor directory{-1};
  std::string name;
  int error = 0;
};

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
  const int fd = system::openDirectory(parent.c_str());
  if (fd < 0) {
    if (errno == ELOOP) refuseLink(parent);
    place.error = errno;
    return place;
  }
  place.directory = Descriptor(fd);
  return place;
}

// Copies one regular file's bytes into a new file; the buffer lives on the
// heap because copyItem recurses once per directory level.
void copyFile(int fromDirectory, const std::string& fromName, int toDirectory, const std::string& toName,
              const path& from, const path& to, mode_t mode, bool& created) {
  Descriptor in(::openat(fromDirectory, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) raiseMove(from, to);
  Descriptor out(
      ::openat(toDirectory, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) raiseMove(from, to);
  created = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      raiseMove(from, to);
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        raiseMove(from, to);
      }
      done += put;
    }
  }
  if (::fchmod(out.get(), mode) != 0) raiseMove(from, to);
  if (out.close() != 0) raiseMove(from, to);
}

// Copies one item for a move across file systems, relative to the open
// directories on both sides, so that a link swapped in on either side is
// never followed. Every item is created with O_EXCL, symlinkat or mkdirat, so
// nothing that already exists is ever written into, and with owner-only
// permissions until its content is complete; the source's mode is set last.
// `created` turns true once the copy's top exists by this copy's hand, which
// tells the caller whether there is anything of its own to clear away after
// a failure. Errors name the item and where it was to go, below the move's
// real destination: never the hidden name the copy is made under.
void copyItem(int fromDirectory, const std::string& fromName, int toDirectory, const std::string& toName,
              const path& from, const path& to, bool& created) {
  struct stat st {};
  if (::fstatat(fromDirectory, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) raiseMove(from, to);
  const mode_t mode = st.st_mode & 07777;
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(fromDirectory, fromName.c_str(), target.data(), target.size());
    if (length < 0) raiseMove(from, to);
    // A link that grew between the stat and readlinkat would come back cut short.
    if (static_cast<std::size_t>(length) >= target.size()) raiseMove(from, to, EAGAIN);
    target.resize(static_cast<std::size_t>(length));
    if (::symlinkat(target.c_str(), toDirectory, toName.c_str()) != 0) raiseMove(from, to);
    created = true;
  } else if (S_ISDIR(st.st_mode)) {
    if (::mkdirat(toDirectory, toName.c_str(), 0700) != 0) raiseMove(from, to);
    created = true;
    Descriptor source(::openat(fromDirectory, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) raiseMove(from, to);
    Descriptor copy(system::openDirectoryAt(toDirectory, toName.c_str()));
    if (!copy.valid()) raiseMove(from, to);
    const int listing = ::dup(source.get());
    if (listing < 0) raiseMove(from, to);
    std::vector<std::string> children;
    try {
      children = names(listing, from);
    } catch (const SystemError& error) {
      raiseMove(from, to, error.code());
    }
    for (const std::string& child : children) {
      bool ignored = false;
      copyItem(source.get(), child, copy.get(), child, from / child, to / child, ignored);
    }
    if (system::setMode(toDirectory, toName.c_str(), mode) != 0) raiseMove(from, to);
  } else if (S_ISREG(st.st_mode)) {
    copyFile(fromDirectory, fromName, toDirectory, toName, from, to, mode, created);
  } else {
    // Devices, pipes and sockets have no place in an add-on or a backup.
    raiseMove(from, to, ENOTSUP);
  }
}

// The copy is made under a hidden name beside `to` and renamed into place
// only once it is whole, so that `to` appears in one step as a rename would
// make it: nobody else (a second installer, Blender) ever finds a partial
// copy there, takes it for the real thing or writes into it meanwhile. The
// source leaves its place the same way, by one rename to a hidden name beside
// it, before it is removed: a removal that stops halfway (a read-only folder,
// a locked file) then leaves its remains under that name, never a
// half-emptied folder where the source was.
void moveAcrossFileSystems(const Place& source, const Place& destination, const path& from, const path& to) {
  const int fromDirectory = source.directory.get();
  const int toDirectory = destination.directory.get();
  struct stat st {};
  if (::fstatat(toDirectory, destination.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) raiseMove(from, to, EEXIST);
  const std::string partial = "." + destination.name + ".partial-" + uuidString();
  bool created = false;
  try {
    copyItem(fromDirectory, source.name, toDirectory, partial, from, to, created);
    if (system::renameExclusive(toDirectory, partial.c_str(), toDirectory, destination.name.c_str()) != 0)
      raiseMove(from, to);
  } catch (const SystemError&) {
    // The copy's own error is the one worth reporting; a failure to clear
    // the partial copy is dropped.
    if (created) {
      try {
        removeAt(toDirectory, partial, to, false);
      } catch (const SystemError&) {
      }
    }
    throw;
  }
  const std::string hidden = "." + source.name + ".partial-" + uuidString();
  if (system::renameExclusive(fromDirectory, source.name.c_str(), fromDirectory, hidden.c_str()) != 0) {
    // The source stays whole where it was; so must nothing else change.
    const int code = errno;
    try {
      removeAt(toDirectory, destination.name, to, false);
    } catch (const SystemError&) {
    }
    raiseMove(from, to, code);
  }
  try {
    if (const std::optional<int> error = plantedError(Operation::remove, from)) raise(kRemove, from, *error);
    removeAt(fromDirectory, hidden, from, false);
  } catch (const SystemError& error) {
    raiseMove(from, to, error.code());
  }
}

// mkdirat with exact permissions: mkdirat's mode passes through the umask, so
// the bits are set again afterwards. A directory whose mode cannot be set is
// taken away again rather than left with the wrong permissions. False when
// mkdirat failed (errno set).
bool makeDirectoryAt(int parent, const std::string& name, const path& shown, std::optional<mode_t> permissions) {
  if (::mkdirat(parent, name.c_str(), permissions.value_or(0777)) != 0) return false;
  if (permissions && system::setMode(parent, name.c_str(), *permissions) != 0) {
    const int code = errno;
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    raise(kCreateDirectory, shown, code);
  }
  return true;
}

}  // namespace

namespace system {

bool isLink(int directory, const char* name) {
  struct stat st {};
  return ::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int openDirectoryAt(int parent, const char* name) {
  const int fd = ::openat(parent, name, kAnchorFlags | O_NOFOLLOW);
  // With O_DIRECTORY a link fails as ENOTDIR (Linux, with O_PATH), which
  // would hide what stopped it.
  if (fd < 0 && errno == ENOTDIR && isLink(parent, name)) errno = ELOOP;
  return fd;
}

int renameAfterLooking(int fromDirectory, const char* fromName, int toDirectory, const char* toName) {
  struct stat st {};
  if (::fstatat(toDirectory, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromDirectory, fromName, toDirectory, toName);
}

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

bool componentWalkForced() { return settings().componentWalk; }

}  // namespace system

// The layer keeps no state of its own apart from the test-only settings:
// every operation is a direct system call. Binding therefore only makes sure
// the program starts with real operations.
void bind() { settings() = TestSettings{}; }

void setFaults(std::vector<Fault> list) { settings().faults = std::move(list); }

void setInterlude(Interlude interlude) { settings().interlude = std::move(interlude); }

void setComponentWalk(bool on) { settings().componentWalk = on; }

Attributes attributes(const path& item) {
  enter(Operation::attributes, kReadAttributes, item);
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0) raise(kReadAttributes, item);
  FileType type = FileType::other;
  if (S_ISREG(st.st_mode))
    type = FileType::regular;
  else if (S_ISDIR(st.st_mode))
    type = FileType::directory;
  else if (S_ISLNK(st.st_mode))
    type = FileType::symbolicLink;
  return {type, static_cast<mode_t>(st.st_mode & 07777)};
}

bool fileExists(const path& item) {
  if (!enterQuietly(Operation::fileExists, item)) return false;
  struct stat st {};
  return ::stat(item.c_str(), &st) == 0;
}

std::vector<path> contents(const path& directory) {
  enter(Operation::contents, kListDirectory, directory);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise(kListDirectory, directory);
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
  enter(Operation::createDirectory, kCreateDirectory, directory);
  if (!intermediates) {
    const Place place = placeOf(directory);
    if (place.error != 0) raise(kCreateDirectory, directory, place.error);
    if (!makeDirectoryAt(place.directory.get(), place.name, directory, permissions))
      raise(kCreateDirectory, directory);
    return;
  }
  // Walk down from the top, each level opened relative to the one above and
  // never through a link: "/a/b/c" makes /a, /a/b, /a/b/c as needed.
  Descriptor current(::open(directory.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) raise(kCreateDirectory, directory);
  path prefix = directory.root_path();
  for (const path& component : directory.relative_path()) {
    if (component.empty() || component == ".") continue;
    prefix /= component;
    if (component != ".." && !makeDirectoryAt(current.get(), component.string(), prefix, permissions) &&
        errno != EEXIST)
      raise(kCreateDirectory, prefix);
    const int next = system::openDirectoryAt(current.get(), component.c_str());
    if (next < 0) {
      if (errno == ELOOP) refuseLink(prefix);
      raise(kCreateDirectory, prefix);
    }
    current = Descriptor(next);
  }
}

void move(const path& from, const path& to) {
  interlude(Operation::move, from);
  if (const std::optional<int> error = plantedError(Operation::move, from)) raiseMove(from, to, *error);
  if (const std::optional<int> error = plantedError(Operation::move, to)) raiseMove(from, to, *error);
  const Place source = placeOf(from);
  if (source.error != 0) raiseMove(from, to, source.error);
  const Place destination = placeOf(to);
  if (destination.error != 0) raiseMove(from, to, destination.error);
  if (system::renameExclusive(source.directory.get(), source.name.c_str(), destination.directory.get(),
                              destination.name.c_str()) == 0)
    return;
  if (errno == EXDEV) return moveAcrossFileSystems(source, destination, from, to);
  raiseMove(from, to);
}

namespace {

void removeItem(Operation operation, const path& item) {
  enter(operation, kRemove, item);
  const Place place = placeOf(item);
  if (place.error != 0) raise(kRemove, item, place.error);
  removeAt(place.directory.get(), place.name, item, operation == Operation::removeOwn);
}

}  // namespace

void remove(const path& item) { removeItem(Operation::remove, item); }

void removeOwn(const path& item) { removeItem(Operation::removeOwn, item); }

void setPermissions(const path& item, mode_t permissions) {
  enter(Operation::setPermissions, kSetPermissions, item);
  const Place place = placeOf(item);
  if (place.error != 0) raise(kSetPermissions, item, place.error);
  if (system::setMode(place.directory.get(), place.name.c_str(), permissions) != 0) {
    if (errno == ELOOP) refuseLink(item);
    raise(kSetPermissions, item);
  }
}

path temporaryDirectory() {
  const char* value = std::getenv("TMPDIR");
  if (value == nullptr || *value == '\0') return "/tmp";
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

std::optional<path> deepestLink(const path& item) {
  // Walk from the item up to the top, one component at a time, and look at
  // each component itself. A trailing "/" would make the system resolve a
  // final link, so it is dropped first.
  const std::string text = withoutTrailingSlashes(item.string());
  if (text == "/") return std::nullopt;
  for (path p = text; !p.empty() && p.string() != "/"; p = deletingLastComponent(p)) {
    try {
      if (attributes(p).type == FileType::symbolicLink) return p;
    } catch (const SystemError&) {
      // Nothing there yet, or not ours to look at: pass over what cannot be
      // seen and look at what exists above it.
    }
  }
  return std::nullopt;
}

void refuseLink(const path& item) {
  fail(kLinkRefused + deepestLink(item).value_or(withoutTrailingSlashes(item.string())).string());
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
  enter(Operation::createSymbolicLink, kCreateLink, link);
  const Place place = placeOf(link);
  if (place.error != 0) raise(kCreateLink, link, place.error);
  if (::symlinkat(target.c_str(), place.directory.get(), place.name.c_str()) != 0) raise(kCreateLink, link);
}

std::string readFile(const path& file, std::optional<std::uint64_t> limit) {
  enter(Operation::readFile, kReadFile, file);
  // O_NONBLOCK so that opening a FIFO cannot hang the installer; only
  // regular files are read at all (a device could never end).
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) raise(kReadFile, file);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) raise(kReadFile, file);
  if (S_ISDIR(st.st_mode)) raise(kReadFile, file, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(kReadFile, file, EINVAL);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (limit && size > *limit) raise(kReadFile, file, EFBIG);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      raise(kReadFile, file);
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same limit.
    if (limit && bytes.size() > *limit) raise(kReadFile, file, EFBIG);
  }
}

std::uint64_t fileSize(const path& file) {
  enter(Operation::fileSize, kReadFile, file);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) raise(kReadFile, file);
  if (S_ISDIR(st.st_mode)) raise(kReadFile, file, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(kReadFile, file, EINVAL);
  return static_cast<std::uint64_t>(st.st_size);
}

std::string readText(const path& file, std::optional<std::uint64_t> limit) {
  std::string bytes = readFile(file, limit);
  if (!validUTF8(bytes)) raise(kReadFile, file, EILSEQ);
  return bytes;
}

void writeFile(const path& file, std::string_view bytes) {
  enter(Operation::writeFile, kWriteFile, file);
  const Place place = placeOf(file);
  if (place.error != 0) raise(kWriteFile, file, place.error);
  Descriptor fd(::openat(place.directory.get(), place.name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (errno == ELOOP) refuseLink(file);
    raise(kWriteFile, file);
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      raise(kWriteFile, file);
    }
    done += static_cast<std::size_t>(put);
  }
  if (fd.close() != 0) raise(kWriteFile, file);
}

path homeDirectory() {
  enter(Operation::homeDirectory, kFindHome, "~");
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
    raise(kFindHome, "~", code != 0 ? code : ENOENT);
  return withoutTrailingSlashes(found->pw_dir);
}

}  // namespace vostrel::fm
