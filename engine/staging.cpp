#include "engine/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "base/ids.h"

namespace vostrel {

namespace {

using std::filesystem::path;

constexpr mode_t kStagingPermissions = 0700;
constexpr std::string_view kStagingPrefix = "Vostrel-stage-";
// The name a staging directory has until it is locked; cleaners pass it by.
constexpr std::string_view kUnlockedSuffix = ".new";
// The hidden name fm::move gives a copy of the add-on while it is made.
constexpr std::string_view kPartialPrefix = ".vostrel.partial-";

// Exactly the form of uuidString(): 8-4-4-4-12 upper-case hexadecimal digits.
bool isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// `name` is `prefix` followed by a UUID string and nothing else.
bool named(const std::string& name, std::string_view prefix) {
  return name.starts_with(prefix) && isUUID(std::string_view(name).substr(prefix.size()));
}

// Cleaning up never changes an outcome: a removal that fails is dropped, and
// so is one the layer refuses because a link has come onto the way (the
// folder was opened through it): nothing behind a link is touched.
void removeQuietly(const path& item) {
  try {
    fm::remove(item);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
}

// The directory itself, never through a link, or -1.
int openDirectory(const path& directory) {
  return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void lock(int fd, int operation) {
  while (::flock(fd, operation) != 0 && errno == EINTR) {
  }
}

// Removes the directory `item` when this user owns it and nobody holds a lock
// on it: the removal happens under this process's own exclusive lock, so a
// second cleaner cannot take it meanwhile, and only when the name still
// leads to the very directory that was locked.
void removeIfAbandoned(const path& item) {
  const int fd = openDirectory(item);
  if (fd < 0) return;
  struct stat locked {};
  struct stat current {};
  if (::fstat(fd, &locked) == 0 && locked.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(item.c_str(), &current) == 0 && current.st_dev == locked.st_dev && current.st_ino == locked.st_ino) {
    removeQuietly(item);
  }
  ::close(fd);
}

// Every entry of `folder` whose name is `prefix` + a UUID string; nothing when
// the folder cannot be listed.
std::vector<path> entriesNamed(const path& folder, std::string_view prefix) {
  std::vector<path> found;
  try {
    for (const path& entry : fm::contents(folder))
      if (named(entry.filename().string(), prefix)) found.push_back(entry);
  } catch (const SystemError&) {
  }
  return found;
}

}  // namespace

Staging::Staging(const path& temporary) {
  // The directory is made under a name cleaners pass by, locked, and only
  // then given the staging naming: whatever bears that name is either held
  // by a living installer or abandoned, never caught in between.
  const std::string name = std::string(kStagingPrefix) + uuidString();
  const path unlocked = temporary / (name + std::string(kUnlockedSuffix));
  fm::createDirectory(unlocked, false, kStagingPermissions);
  lock_.fd = openDirectory(unlocked);
  if (lock_.fd < 0) {
    const int code = errno;
    removeQuietly(unlocked);
    throw SystemError("创建目录", unlocked, code);
  }
  // On a file system without locks no cleaner can lock it either, so it is
  // left alone all the same.
  ::flock(lock_.fd, LOCK_EX | LOCK_NB);
  try {
    fm::move(unlocked, temporary / name);
  } catch (const SystemError&) {
    removeQuietly(unlocked);
    throw;
  }
  removed_.emplace(temporary / name);
}

Staging::Lock::~Lock() {
  if (fd >= 0) ::close(fd);
}

void removeAbandonedStaging(const path& temporary) {
  for (const path& staging : entriesNamed(temporary, kStagingPrefix)) removeIfAbandoned(staging);
}

PlacementLock::PlacementLock(path addons) : addons_(std::move(addons)) {
  lock_ = openDirectory(addons_);
  if (lock_ < 0) return;
  // Installers hold the folder shared while they place an add-on, so an
  // exclusive hold means no partial copy in it belongs to a living one.
  if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
    for (const path& partial : entriesNamed(addons_, kPartialPrefix)) {
      struct stat st {};
      if (::lstat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
      removeQuietly(partial);
    }
  } else if (errno != EWOULDBLOCK) {
    // No locks on this file system: nothing can be told, nothing is touched.
    ::close(std::exchange(lock_, -1));
    return;
  }
  lock(lock_, LOCK_SH);
}

PlacementLock::~PlacementLock() {
  if (lock_ >= 0) ::close(lock_);
}

void PlacementLock::hold() {
  if (lock_ >= 0) return;
  lock_ = openDirectory(addons_);
  if (lock_ >= 0) lock(lock_, LOCK_SH);
}

}  // namespace vostrel
