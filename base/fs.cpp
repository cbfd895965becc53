#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>  // renameat2 (glibc), renamex_np (macOS)
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/error.h"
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

std::vector<Fault>& faults() {
  static std::vector<Fault> list;
  return list;
}

// Throws the planted error when a test asked `operation` to fail on `item`.
void checkFault(const char* operation, const char* phrase, const path& item) {
  for (const Fault& fault : faults())
    if (fault.operation == operation && fault.path == item) throw SystemError(phrase, item, fault.error);
}

[[noreturn]] void raise(const char* phrase, const path& item, int code = errno) {
  throw SystemError(phrase, item, code);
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
  Descriptor& operator=(Descriptor&&) = delete;
  int get() const { return fd_; }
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
// even when it is planted while the removal runs.
void removeAt(int parent, const std::string& name, const path& shown) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) raise(kRemove, shown);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent, name.c_str(), 0) != 0) raise(kRemove, shown);
    return;
  }
  Descriptor self(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!self.valid()) raise(kRemove, shown);
  // The listing consumes its own descriptor; `self` stays for the unlinks.
  const int listing = ::dup(self.get());
  if (listing < 0) raise(kRemove, shown);
  for (const std::string& child : names(listing, shown)) removeAt(self.get(), child, shown / child);
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) raise(kRemove, shown);
}

// The directory holding `item`, opened, and `item`'s last name, for the *at()
// calls: "/a/b" => (open "/a", "b"), "b" => (open ".", "b"). "/", "." and ".."
// name nothing that could be removed.
std::pair<Descriptor, std::string> parentAndName(const path& item, const char* phrase) {
  const std::string text = withoutTrailingSlashes(item.string());
  const std::size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") raise(phrase, item, EINVAL);
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  Descriptor fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) raise(phrase, item);
  return {std::move(fd), std::move(name)};
}

// Copies the bytes of one regular file into a new file; the buffer lives on
// the heap because copyItem recurses once per directory level.
void copyFile(const path& from, const path& to, mode_t mode, bool& created) {
  Descriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) raise(kMove, from);
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) raise(kMove, to);
  created = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      raise(kMove, from);
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        raise(kMove, to);
      }
      done += put;
    }
  }
  if (::fchmod(out.get(), mode) != 0) raise(kMove, to);
  if (out.close() != 0) raise(kMove, to);
}

// Copies one item for a move across file systems. Every item is created with
// O_EXCL, symlink or mkdir, so nothing that already exists is ever written
// into, and with owner-only permissions until its content is complete; the
// source's mode is set last. `created` turns true once `to` itself exists
// by this copy's hand, which tells the caller whether there is anything of
// its own to clear away after a failure.
void copyItem(const path& from, const path& to, bool& created) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) raise(kMove, from);
  const mode_t mode = st.st_mode & 07777;
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
    if (length < 0) raise(kMove, from);
    // A link that grew between lstat and readlink would come back cut short.
    if (static_cast<std::size_t>(length) >= target.size()) raise(kMove, from, EAGAIN);
    target.resize(static_cast<std::size_t>(length));
    if (::symlink(target.c_str(), to.c_str()) != 0) raise(kMove, to);
    created = true;
  } else if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), 0700) != 0) raise(kMove, to);
    created = true;
    const int fd = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) raise(kMove, from);
    for (const std::string& child : names(fd, from)) {
      bool ignored = false;
      copyItem(from / child, to / child, ignored);
    }
    if (::chmod(to.c_str(), mode) != 0) raise(kMove, to);
  } else if (S_ISREG(st.st_mode)) {
    copyFile(from, to, mode, created);
  } else {
    // Devices, pipes and sockets have no place in an add-on or a backup.
    raise(kMove, from, ENOTSUP);
  }
}

// rename(2) that never replaces: fails with EEXIST when `to` exists. Returns
// 0 or -1 with errno set, as rename does.
int renameExclusive(const path& from, const path& to) {
#ifdef __APPLE__
  int result = ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL);
  const bool flagUnsupported = result != 0 && errno == ENOTSUP;
#else
  int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  const bool flagUnsupported = result != 0 && errno == EINVAL;
#endif
  if (flagUnsupported) {
    // A file system without the no-replace flag: look first, then rename.
    // (EINVAL also means "into its own subdirectory"; rename says so again.)
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
      return -1;
    }
    result = ::rename(from.c_str(), to.c_str());
  }
  return result;
}

// The copy is made under a private name beside `to` and renamed into place
// only once it is whole, so that `to` appears in one step as a rename would
// make it: nobody else (a second installer, Blender) ever finds a partial
// copy there, takes it for the real thing or writes into it meanwhile.
void moveAcrossFileSystems(const path& from, const path& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) raise(kMove, to, EEXIST);
  const path partial = to.parent_path() / ("." + to.filename().string() + ".partial-" + uuidString());
  bool created = false;
  try {
    copyItem(from, partial, created);
    if (renameExclusive(partial, to) != 0) raise(kMove, to);
  } catch (const SystemError&) {
    // The copy's own error is the one worth reporting; a failure to clear
    // the partial copy is dropped.
    if (created) {
      try {
        fm::remove(partial);
      } catch (const SystemError&) {
      }
    }
    throw;
  }
  // The copy is complete. When the source cannot be removed now, the copy
  // stays: deleting it could lose the only whole version of the data.
  fm::remove(from);
}

}  // namespace

// The layer keeps no state of its own apart from the test-only fault list:
// every operation is a direct system call. Binding therefore only makes sure
// the program starts with real operations, with no planted fault.
void bind() { faults().clear(); }

void setFaults(std::vector<Fault> list) { faults() = std::move(list); }

Attributes attributes(const path& item) {
  checkFault("attributes", kReadAttributes, item);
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
  struct stat st {};
  return ::stat(item.c_str(), &st) == 0;
}

std::vector<path> contents(const path& directory) {
  checkFault("contents", kListDirectory, directory);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise(kListDirectory, directory);
  std::vector<path> result;
  for (const std::string& name : names(fd, directory)) result.push_back(directory / name);
  return result;
}

std::optional<bool> isDirectory(const path& entry) {
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return std::nullopt;
  return S_ISDIR(st.st_mode);
}

void createDirectory(const path& directory, bool intermediates, std::optional<mode_t> permissions) {
  checkFault("createDirectory", kCreateDirectory, directory);
  // mkdir's mode passes through the umask; chmod afterwards makes the
  // requested bits exact. A directory whose mode cannot be set is taken away
  // again rather than left with the wrong permissions.
  auto make = [&](const path& item) {
    if (::mkdir(item.c_str(), permissions.value_or(0777)) != 0) return false;
    if (permissions && ::chmod(item.c_str(), *permissions) != 0) {
      const int code = errno;
      ::rmdir(item.c_str());
      raise(kCreateDirectory, item, code);
    }
    return true;
  };
  if (!intermediates) {
    if (!make(directory)) raise(kCreateDirectory, directory);
    return;
  }
  // Walk down from the top: "/a/b/c" makes /a, /a/b, /a/b/c as needed.
  path prefix;
  for (const path& component : directory) {
    prefix /= component;
    if (component == prefix.root_path() || component == "." || component == "..") continue;
    if (make(prefix)) continue;
    if (errno != EEXIST) raise(kCreateDirectory, prefix);
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) raise(kCreateDirectory, prefix);
    if (!S_ISDIR(st.st_mode)) raise(kCreateDirectory, prefix, ENOTDIR);
  }
}

void move(const path& from, const path& to) {
  checkFault("move", kMove, from);
  checkFault("move", kMove, to);
  if (renameExclusive(from, to) == 0) return;
  const int code = errno;
  if (code == EXDEV) return moveAcrossFileSystems(from, to);
  // Name the side the reason is about.
  struct stat st {};
  const bool sourceThere = ::lstat(from.c_str(), &st) == 0;
  const bool aboutDestination = code == EEXIST || code == ENOTEMPTY || (code == ENOENT && sourceThere);
  raise(kMove, aboutDestination ? to : from, code);
}

void remove(const path& item) {
  checkFault("remove", kRemove, item);
  auto [parent, name] = parentAndName(item, kRemove);
  removeAt(parent.get(), name, item);
}

void setPermissions(const path& item, mode_t permissions) {
  checkFault("setPermissions", kSetPermissions, item);
  if (::chmod(item.c_str(), permissions) != 0) raise(kSetPermissions, item);
}

path temporaryDirectory() {
  const char* value = std::getenv("TMPDIR");
  if (value == nullptr || *value == '\0') return "/tmp";
  return withoutTrailingSlashes(value);
}

std::optional<path> realPath(const path& item) {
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
  checkFault("createSymbolicLink", kCreateLink, link);
  if (::symlink(target.c_str(), link.c_str()) != 0) raise(kCreateLink, link);
}

std::string readFile(const path& file) {
  checkFault("readFile", kReadFile, file);
  // O_NONBLOCK so that opening a FIFO cannot hang the installer; only
  // regular files are read at all (a device could never end).
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) raise(kReadFile, file);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) raise(kReadFile, file);
  if (S_ISDIR(st.st_mode)) raise(kReadFile, file, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(kReadFile, file, EINVAL);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      raise(kReadFile, file);
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::uint64_t fileSize(const path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) raise(kReadFile, file);
  if (S_ISDIR(st.st_mode)) raise(kReadFile, file, EISDIR);
  if (!S_ISREG(st.st_mode)) raise(kReadFile, file, EINVAL);
  return static_cast<std::uint64_t>(st.st_size);
}

std::string readText(const path& file) {
  std::string bytes = readFile(file);
  if (!validUTF8(bytes)) raise(kReadFile, file, EILSEQ);
  return bytes;
}

void writeFile(const path& file, std::string_view bytes) {
  checkFault("writeFile", kWriteFile, file);
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) raise(kWriteFile, file);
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
