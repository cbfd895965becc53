// fm::move: a rename where one will do, and otherwise the move across file
// systems: a copy under a hidden name, locked by its maker before anything
// goes into it, then the source out of its place in one step, then its
// removal; where the file system cannot rename the source folder at all, its
// removal in place under a mark that says it may go.
#include "base/move.h"

#include <fcntl.h>
#include <sys/file.h>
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
#include "base/fs_inner.h"
#include "base/fs_system.h"
#include "base/texts.h"
#include "base/ids.h"

namespace vostrel::fm {

using namespace inner;
namespace attempt = texts::attempt;

namespace {

constexpr std::string_view kPartialMark = ".partial-";
constexpr std::size_t kUUIDLength = 36;
// The entry a move puts first into a source folder that it has to empty in
// its place, once the whole copy is at the destination. A package's
// __init__.py goes next: from then on Python, and Blender with it, no longer
// takes the folder for a package, so no half-emptied add-on is ever loaded.
constexpr const char* kPackageMark = "__init__.py";
// The most of a moved-away mark that is read: more than any entry's name.
constexpr std::size_t kMarkLength = 512;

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
// permissions until its content is complete (exactly those, whatever the
// umask, so that a folder can be filled); the source's mode is set last.
// `created` turns true once the copy's top exists by this copy's hand, which
// tells the caller whether there is anything of its own to clear away after
// a failure. Errors name the item and where it was to go, below the move's real
// destination: never the hidden name the copy is made under.
void copyItem(int fromDirectory, const std::string& fromName, int toDirectory, const std::string& toName,
              const path& from, const path& to, bool& created);

// Copies everything in the folder `source` into the folder `copy`, both held
// open.
void copyChildren(int source, int copy, const path& from, const path& to) {
  std::vector<std::string> children;
  try {
    children = namesFromStart(source, from);
  } catch (const SystemError& error) {
    raiseMove(from, to, error.code());
  }
  for (const std::string& child : children) {
    bool ignored = false;
    copyItem(source, child, copy, child, from / child, to / child, ignored);
  }
}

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
    if (system::setMode(toDirectory, toName.c_str(), 0700) != 0) raiseMove(from, to);
    Descriptor source(::openat(fromDirectory, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) raiseMove(from, to);
    Descriptor copy(::openat(toDirectory, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy.valid()) raiseMove(from, to);
    copyChildren(source.get(), copy.get(), from, to);
    if (system::setMode(toDirectory, toName.c_str(), mode) != 0) raiseMove(from, to);
  } else if (S_ISREG(st.st_mode)) {
    copyFile(fromDirectory, fromName, toDirectory, toName, from, to, mode, created);
  } else {
    // Devices, pipes and sockets have no place in an add-on or a backup.
    raiseMove(from, to, ENOTSUP);
  }
}

// How many fresh hidden names the copy's folder may take: a name is given
// up when a clean-up took the folder between its mkdirat and its lock.
constexpr int kCopyAttempts = 8;

// The identity of what `fd` is, and of what `name` in `directory` is now.
bool sameItem(int fd, int directory, const std::string& name) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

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
  if (::unlinkat(directory, mark.c_str(), 0) != 0 && errno != ENOENT) raise(attempt::kRemove, shown);
  Descriptor file(::openat(directory, mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) raise(attempt::kRemove, shown);
  for (std::size_t done = 0; done < entry.size();) {
    const ssize_t put = ::write(file.get(), entry.data() + done, entry.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) raise(attempt::kRemove, shown);
    done += static_cast<std::size_t>(put);
  }
  if (file.close() != 0) raise(attempt::kRemove, shown);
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
    children = namesFromStart(remains, {});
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
    children = namesFromStart(folder, {});
  } catch (const SystemError&) {
    return false;
  }
  const bool empty = std::all_of(children.begin(), children.end(), [&](const std::string& c) { return c == mark; });
  if (empty) return inside || readMark(parent, mark);
  if (!inside || !namesOneEntry(*inside)) return false;
  try {
    const Directory kept = openDirectory(backups);
    const Descriptor entry(
        ::openat(kept.descriptor(), inside->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return entry.valid() && heldWithin(folder, entry.get(), mark);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
  return false;
}

// Copies back into the folder `place` everything of the whole copy `entry`
// that is missing there (both held open), so that a source a move could not
// remove is whole where it was again; what is still there is left as it is.
void restoreFrom(int entry, int place, const path& from, const path& to) {
  for (const std::string& child : namesFromStart(entry, to)) {
    struct stat here {};
    if (::fstatat(place, child.c_str(), &here, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) raiseMove(to / child, from / child);
      bool created = false;
      copyItem(entry, child, place, child, to / child, from / child, created);
      continue;
    }
    if (!S_ISDIR(here.st_mode)) continue;
    const Descriptor kept(::openat(entry, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const Descriptor back(::openat(place, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!kept.valid() || !back.valid()) raiseMove(to / child, from / child);
    restoreFrom(kept.get(), back.get(), from / child, to / child);
  }
}

// The top-level names of the folder held open as `folder`, and the text of
// its mark: what a copy of it compares before and after, to know that no
// removal ran in it meanwhile.
struct Looks {
  std::vector<std::string> children;
  std::optional<std::string> mark;
  bool operator==(const Looks&) const = default;
};

Looks looksOf(int folder, const std::string& name, const path& from) {
  Looks looks;
  looks.children = namesFromStart(folder, from);
  std::sort(looks.children.begin(), looks.children.end());
  looks.mark = readMark(folder, movedAwayMark(name));
  return looks;
}

// The copy's top folder, made under a fresh hidden name beside the
// destination, 0700, locked by this process and checked to be what that name
// leads to before anything goes into it. Until the lock is taken, a clean-up
// of another installer may take the new folder for a killed one's leftover:
// it then holds the lock itself, or has already renamed the folder away to
// empty it. Either way the folder is left to it, untouched, and a new one is
// made under a fresh name. On a file system without locks no clean-up takes
// anything, and the copy is made unlocked.
struct CopyFolder {
  std::string name;
  Descriptor folder;  // holds the lock
};

CopyFolder makeCopyFolder(int toDirectory, const std::string& destinationName, const path& from, const path& to) {
  int lastError = EEXIST;
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    std::string name = partialName(destinationName);
    if (::mkdirat(toDirectory, name.c_str(), 0700) != 0) {
      if (errno != EEXIST) raiseMove(from, to);
      continue;
    }
    struct stat made {};
    if (::fstatat(toDirectory, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
        system::setMode(toDirectory, name.c_str(), 0700) != 0) {
      lastError = errno;
      if (lastError == ENOENT) continue;  // a clean-up had it already
      raiseMove(from, to);
    }
    Descriptor folder(::openat(toDirectory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
      lastError = errno;
      if (lastError == ENOENT) continue;
      raiseMove(from, to);
    }
    int locked = 0;
    while ((locked = ::flock(folder.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) {
      lastError = EWOULDBLOCK;
      continue;
    }
    struct stat held {};
    if (::fstat(folder.get(), &held) != 0) raiseMove(from, to);
    if (held.st_dev != made.st_dev || held.st_ino != made.st_ino || !sameItem(folder.get(), toDirectory, name)) {
      lastError = ENOENT;
      continue;
    }
    return {std::move(name), std::move(folder)};
  }
  raiseMove(from, to, lastError);
}

// The copy is made under a hidden name beside `to` and renamed into place
// only once it is whole, so that `to` appears in one step as a rename would
// make it: nobody else (a second installer, Blender) ever finds a partial
// copy there, takes it for the real thing or writes into it meanwhile. The
// source leaves its place the same way, by one rename to a hidden name beside
// it, before it is removed: a removal that stops halfway (a read-only folder,
// a mount inside) then leaves its remains under that name, never a
// half-emptied folder where the source was. Only where the file system
// refuses to rename the source folder at all (EXDEV within itself: an overlay
// without redirect_dir) is it emptied in its place (emptyInPlace), its whole
// copy being at `to` by then.
// One move across file systems: its two ends, and the source as held open
// from before its copy begins until it is gone.
struct Crossing {
  Crossing(const Place& source_, const Place& destination_, const path& from_, const path& to_)
      : source(source_), destination(destination_), from(from_), to(to_) {}

  const Place& source;
  const Place& destination;
  const path& from;
  const path& to;
  bool folder = false;
  mode_t mode = 0;
  // A folder is reached only through this descriptor, and locked meanwhile
  // where the lock can be had, so that a clean-up leaves it to this removal
  // once it has its hidden name. The lock is never required: whoever may
  // read the folder (another user, for an add-on of mode 0755) could hold
  // it. Nor does the copy's wholeness rest on it (copyWhole).
  Descriptor sourceFolder;
  Looks before;  // the folder as its copy began
};

// Looks at both ends and holds the source: `to` must not exist, and a
// folder marked as moved away without its package mark is the remains of a
// folder that another move is emptying (or a killed one was), never a whole
// folder to copy.
void holdSource(Crossing& move) {
  const int fromDirectory = move.source.directory.get();
  struct stat st {};
  if (::fstatat(move.destination.directory.get(), move.destination.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    raiseMove(move.from, move.to, EEXIST);
  if (::fstatat(fromDirectory, move.source.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) raiseMove(move.from, move.to);
  move.folder = S_ISDIR(st.st_mode);
  move.mode = st.st_mode & 07777;
  if (!move.folder) return;
  move.sourceFolder = Descriptor(
      ::openat(fromDirectory, move.source.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!move.sourceFolder.valid()) raiseMove(move.from, move.to);
  while (::flock(move.sourceFolder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
  }
  if (!sameItem(move.sourceFolder.get(), fromDirectory, move.source.name)) raiseMove(move.from, move.to, ENOENT);
  move.before = looksOf(move.sourceFolder.get(), move.source.name, move.from);
  struct stat package {};
  if (move.before.mark && ::fstatat(move.sourceFolder.get(), kPackageMark, &package, AT_SYMLINK_NOFOLLOW) != 0)
    raiseMove(move.from, move.to, EAGAIN);
}

// Makes the whole copy under a hidden name beside `to` and renames it into
// place; a failed copy is removed again. Whoever removes the source folder
// meanwhile (a second installer moving it at the same time) either takes it
// out of its place, or empties it where it stands: its mark goes in first,
// and its package mark and every other name go before the mark does. Either
// shows once the copy is made, and then the copy may lack what went first
// and is not kept. Whatever takes the folder away later does so after this
// copy was whole.
void copyWhole(const Crossing& move) {
  const int toDirectory = move.destination.directory.get();
  std::string partial;
  bool created = false;
  // Held until the copy has its real name: until then it is a partial copy
  // that a clean-up must not take for a killed installer's.
  Descriptor copyLock;
  try {
    if (move.folder) {
      CopyFolder copy = makeCopyFolder(toDirectory, move.destination.name, move.from, move.to);
      partial = std::move(copy.name);
      copyLock = std::move(copy.folder);
      created = true;
      copyChildren(move.sourceFolder.get(), copyLock.get(), move.from, move.to);
      if (::fchmod(copyLock.get(), move.mode) != 0) raiseMove(move.from, move.to);
      if (!sameItem(move.sourceFolder.get(), move.source.directory.get(), move.source.name) ||
          looksOf(move.sourceFolder.get(), move.source.name, move.from) != move.before)
        raiseMove(move.from, move.to, EAGAIN);
    } else {
      partial = partialName(move.destination.name);
      copyItem(move.source.directory.get(), move.source.name, toDirectory, partial, move.from, move.to, created);
    }
    if (renameExclusive(toDirectory, partial.c_str(), toDirectory, move.destination.name.c_str()) != 0)
      raiseMove(move.from, move.to);
  } catch (const SystemError&) {
    // The copy's own error is the one worth reporting; a failure to clear
    // the partial copy is dropped.
    if (created) {
      try {
        removeAt(toDirectory, partial, move.to, true);
      } catch (const SystemError&) {
      }
    }
    throw;
  }
}

// Puts a source folder that could not be removed back as it was: whole
// where it was, from its whole copy, which then goes again, so that nothing
// changed (SourceKept, with the removal's own error). When even that fails,
// the copy stays whole at `to` and the removal's error is told.
[[noreturn]] void putBack(const Crossing& move, const SystemError& failure, bool marked) {
  const int toDirectory = move.destination.directory.get();
  try {
    const Descriptor copy(
        ::openat(toDirectory, move.destination.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy.valid()) raiseMove(move.to, move.from);
    restoreFrom(copy.get(), move.sourceFolder.get(), move.from, move.to);
    if (marked) {
      const std::string mark = movedAwayMark(move.source.name);
      if (::unlinkat(move.sourceFolder.get(), mark.c_str(), 0) != 0 && errno != ENOENT)
        raise(attempt::kRemove, move.from);
      if (::unlinkat(move.source.directory.get(), mark.c_str(), 0) != 0 && errno != ENOENT)
        raise(attempt::kRemove, move.from);
    }
    removeAt(toDirectory, move.destination.name, move.to, true);
  } catch (const SystemError&) {
    raiseMove(move.from, move.to, failure.code());
  }
  throw SourceKept(failure);
}

// Empties the source folder where it stands, for a file system that cannot
// rename it, its whole copy being at `to` (emptyInPlace); what cannot go is
// put back whole. A removal stopped, or a name gone meanwhile, means someone
// else is emptying it too: its whole copy is at `to`.
void emptyWhereItStands(const Crossing& move) {
  try {
    if (const std::optional<int> error = plantedError(Operation::remove, move.from))
      raise(attempt::kRemove, move.from, *error);
    emptyInPlace(move.source.directory.get(), move.source.name, move.sourceFolder.get(), move.from,
                 &move.destination.name);
  } catch (const RemovalStopped&) {
    raiseMove(move.from, move.to, EAGAIN);
  } catch (const SystemError& error) {
    if (error.code() == ENOENT) raiseMove(move.from, move.to, EAGAIN);
    putBack(move, error, true);
  }
}

// Removes the source under its hidden name `hidden`. With `keepSourceWhole`,
// a folder that resists goes back under its own name and is put back whole;
// otherwise what is left stays under the hidden name, for a clean-up.
void removeTakenOut(const Crossing& move, const std::string& hidden, bool keepSourceWhole) {
  const int fromDirectory = move.source.directory.get();
  try {
    if (const std::optional<int> error = plantedError(Operation::remove, move.from))
      raise(attempt::kRemove, move.from, *error);
    removeAt(fromDirectory, hidden, move.from, false);
  } catch (const SystemError& error) {
    if (!keepSourceWhole || !move.folder) raiseMove(move.from, move.to, error.code());
    if (renameExclusive(fromDirectory, hidden.c_str(), fromDirectory, move.source.name.c_str()) != 0)
      raiseMove(move.from, move.to, error.code());
    putBack(move, error, false);
  }
}

// The copy is made under a hidden name beside `to` and renamed into place
// only once it is whole, so that `to` appears in one step as a rename would
// make it: nobody else (a second installer, Blender) ever finds a partial
// copy there, takes it for the real thing or writes into it meanwhile. The
// source leaves its place the same way, by one rename to a hidden name beside
// it, before it is removed: a removal that stops halfway (a read-only folder,
// a mount inside) then leaves its remains under that name, never a
// half-emptied folder where the source was. Only where the file system
// refuses to rename the source folder at all (EXDEV within itself: an overlay
// without redirect_dir) is it emptied in its place (emptyInPlace), its whole
// copy being at `to` by then.
void moveAcrossFileSystems(const Place& source, const Place& destination, const path& from, const path& to,
                           bool keepSourceWhole) {
  Crossing move(source, destination, from, to);
  holdSource(move);
  copyWhole(move);
  // The source folder, still held, takes its hidden name: a clean-up leaves
  // it to this removal.
  const std::string hidden = partialName(source.name);
  const bool inPlace = !move.folder || sameItem(move.sourceFolder.get(), source.directory.get(), source.name);
  if (inPlace && renameExclusive(source.directory.get(), source.name.c_str(), source.directory.get(), hidden.c_str()) == 0)
    return removeTakenOut(move, hidden, keepSourceWhole);
  const int code = inPlace ? errno : ENOENT;
  if (code == EXDEV && move.folder) return emptyWhereItStands(move);
  // The source stays whole where it was; so must nothing else change.
  try {
    removeAt(destination.directory.get(), destination.name, to, true);
  } catch (const SystemError&) {
  }
  raiseMove(from, to, code);
}

void moveBetween(const Place& source, const Place& destination, const path& from, const path& to,
                 bool keepSourceWhole) {
  if (renameExclusive(source.directory.get(), source.name.c_str(), destination.directory.get(),
                              destination.name.c_str()) == 0)
    return;
  if (errno == EXDEV) return moveAcrossFileSystems(source, destination, from, to, keepSourceWhole);
  raiseMove(from, to);
}

// The move's planted faults, on either end.
void enterMove(const path& from, const path& to) {
  runBeforeEachOperation(Operation::move, from);
  if (const std::optional<int> error = plantedError(Operation::move, from)) raiseMove(from, to, *error);
  if (const std::optional<int> error = plantedError(Operation::move, to)) raiseMove(from, to, *error);
}

}  // namespace

namespace inner {


// Empties the source folder `name` in `directory`, held open (and locked) as
// `folder`, where it stands, for a file system that cannot rename it (an
// overlay without redirect_dir, the folder in its lower layer). Its whole
// copy is at the destination already. It is first marked as moved away
// (movedAwayMark, inside it, and beside it once it is empty), so that a
// killed removal's remains are known for what they are at every step and
// cleared by the next clean-up; every removal inside checks first that the
// name still leads to the folder held, and stops otherwise.
void emptyInPlace(int directory, const std::string& name, int folder, const path& from, const std::string* entry) {
  const std::string mark = movedAwayMark(name);
  if (entry) {
    writeMark(folder, mark, *entry, from);
  } else {
    // A clean-up finishing a killed removal finds the mark there already,
    // naming the entry that holds all this; it stays as it is.
    Descriptor marked(::openat(folder, mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!marked.valid()) raise(attempt::kRemove, from);
    if (marked.close() != 0) raise(attempt::kRemove, from);
  }
  const auto stillOurs = [&] { return sameItem(folder, directory, name); };
  struct stat st {};
  if (::fstatat(folder, kPackageMark, &st, AT_SYMLINK_NOFOLLOW) == 0)
    removeAt(folder, kPackageMark, from / kPackageMark, false, stillOurs);
  for (const std::string& child : namesFromStart(folder, from))
    if (child != mark) removeAt(folder, child, from / child, false, stillOurs);
  // The folder cannot go while its mark is in it, and an empty folder says
  // nothing of itself: the same mark stands beside it from before the inner
  // one goes until after the folder is gone.
  if (entry) {
    writeMark(directory, mark, *entry, from);
  } else {
    Descriptor beside(::openat(directory, mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!beside.valid() || beside.close() != 0) raise(attempt::kRemove, from);
  }
  removeAt(folder, mark, from / mark, false, stillOurs);
  if (!stillOurs()) throw RemovalStopped{};
  // ENOENT: a clean-up took the empty folder first, as it may.
  if (::unlinkat(directory, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) raise(attempt::kRemove, from);
  if (::unlinkat(directory, mark.c_str(), 0) != 0 && errno != ENOENT) raise(attempt::kRemove, from);
}

}  // namespace inner

std::string partialName(std::string_view name) {
  return "." + std::string(name) + std::string(kPartialMark) + uuidString();
}

std::string movedAwayMark(std::string_view name) { return "." + std::string(name) + ".moved-away"; }

bool isMovedAway(const path& folder) {
  try {
    const Place place = placeOf(folder);
    if (place.error != 0) return false;
    const std::string mark = movedAwayMark(place.name);
    Descriptor held(::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid()) return false;
    struct stat st {};
    if (::fstatat(held.get(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return S_ISREG(st.st_mode);
    if (::fstatat(place.directory.get(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      return false;
    return names(held.release(), folder).empty();
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
  return false;
}

bool heldByItsEntry(const path& folder, const path& backups) {
  try {
    const Place place = placeOf(folder);
    if (place.error != 0) return false;
    const Descriptor held(
        ::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return held.valid() && heldByItsEntry(place.directory.get(), place.name, held.get(), backups);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
  return false;
}

void clearMovedAway(const Directory& parent, const std::string& name, const path& backups) {
  const std::string mark = movedAwayMark(name);
  struct stat st {};
  // Looked at before anything else: a folder without the mark (the add-on
  // in its place, as every installation finds it) is neither locked nor
  // given back any permission bits by the clean-up.
  Descriptor looked(::openat(parent.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (looked.valid() && ::fstatat(looked.get(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    looked.reset();
    removeIfAbandoned(parent, name, partialName(name), [&](const Directory& folder) {
      if (heldByItsEntry(parent.descriptor(), name, folder.descriptor(), backups)) return true;
      // The mark names nothing that holds this folder (a run killed before
      // its mark named its entry, an entry deleted or changed since, a file
      // the user edited, a mark planted): the folder is judged as any other
      // one, so the mark goes and the folder stays.
      ::unlinkat(folder.descriptor(), mark.c_str(), 0);
      return false;
    });
  }
  looked.reset();
  if (::fstatat(parent.descriptor(), mark.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  // Only an empty folder can go this way (rmdir refuses any other), and an
  // empty folder holds nothing anyone could lose.
  ::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR);
  if (::fstatat(parent.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    ::unlinkat(parent.descriptor(), mark.c_str(), 0);
}

bool isMovedAway(const Directory& folder, std::string_view name) {
  struct stat st {};
  return ::fstatat(folder.descriptor(), movedAwayMark(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

std::optional<std::string> partialOf(std::string_view entry) {
  if (entry.size() <= 1 + kPartialMark.size() + kUUIDLength || entry.front() != '.') return std::nullopt;
  const std::string_view uuid = entry.substr(entry.size() - kUUIDLength);
  const std::string_view rest = entry.substr(1, entry.size() - 1 - kUUIDLength);
  if (!isUUID(uuid) || !rest.ends_with(kPartialMark)) return std::nullopt;
  return std::string(rest.substr(0, rest.size() - kPartialMark.size()));
}

void move(const path& from, const path& to) {
  enterMove(from, to);
  const Place source = placeOf(from);
  if (source.error != 0) raiseMove(from, to, source.error);
  const Place destination = placeOf(to);
  if (destination.error != 0) raiseMove(from, to, destination.error);
  moveBetween(source, destination, from, to, false);
}

bool removeIfEmpty(const path& folder) noexcept {
  try {
    const Place place = placeOf(folder);
    return place.error == 0 && ::unlinkat(place.directory.get(), place.name.c_str(), AT_REMOVEDIR) == 0;
  } catch (...) {
    return false;
  }
}

void moveAside(const path& from, const path& to) {
  enterMove(from, to);
  const Place source = placeOf(from);
  if (source.error != 0) raiseMove(from, to, source.error);
  const Place destination = placeOf(to);
  if (destination.error != 0) raiseMove(from, to, destination.error);
  moveBetween(source, destination, from, to, true);
}

void move(const Directory& directory, const std::string& name, const path& to) {
  const path from = directory.location() / name;
  enterMove(from, to);
  const Place source = placeAt(directory, name);
  if (source.error != 0) raiseMove(from, to, source.error);
  const Place destination = placeOf(to);
  if (destination.error != 0) raiseMove(from, to, destination.error);
  moveBetween(source, destination, from, to, false);
}

}  // namespace vostrel::fm
