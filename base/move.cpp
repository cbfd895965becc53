// fm::move and fm::moveAside (base/move.h): a rename where one will do, and
// otherwise the move across file systems, in steps: hold the source, copy it
// whole under a hidden name beside the destination, take the source out of
// its place in one rename (or, where the file system cannot rename it, have
// it emptied where it stands), remove it, and put it back whole when it
// resists. What it leaves meanwhile is named by the caller's CrossingRules.
#include "base/move.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/dirlock.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/fs_inner.h"
#include "base/fs_system.h"
#include "base/texts.h"

namespace vostrel::fm {

using namespace inner;

namespace {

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
    // Devices, pipes and sockets are not carried over: a move copies files,
    // folders and links.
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

// The top-level names of a source folder, and its emptying sign (its
// rules'): what a copy of it compares before and after, to know that no
// removal ran in it meanwhile.
struct Looks {
  std::vector<std::string> children;
  std::optional<std::string> sign;
  bool operator==(const Looks&) const = default;
};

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

CopyFolder makeCopyFolder(int toDirectory, const std::string& destinationName, const CrossingRules& rules,
                          const path& from, const path& to) {
  int lastError = EEXIST;
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    std::string name = rules.hiddenName(destinationName);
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

// The Directory for a descriptor a move from `from` to `to` opened at
// `location`, or the move's failure.
Directory heldAs(Descriptor fd, const path& location, const path& from, const path& to) {
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) raiseMove(from, to);
  return Directory(std::move(fd), location, {st.st_dev, st.st_ino});
}

// One move across file systems: its two ends, the rules of what it leaves,
// and the source as held open from before its copy begins until it is gone.
struct Crossing {
  Crossing(Directory parent_, std::string name_, Place destination_, const path& from_, const path& to_,
           const CrossingRules& rules_, bool keepSourceWhole_)
      : parent(std::move(parent_)),
        name(std::move(name_)),
        destination(std::move(destination_)),
        from(from_),
        to(to_),
        rules(rules_),
        keepSourceWhole(keepSourceWhole_) {}

  // Where the source stands, as `name`.
  const Directory parent;
  const std::string name;
  const Place destination;
  const path& from;
  const path& to;
  const CrossingRules& rules;
  // A folder that resists removal goes back whole, rather than staying
  // under its hidden name for a clean-up (moveAside).
  const bool keepSourceWhole;
  bool folder = false;
  mode_t mode = 0;
  // A folder is reached only through this Directory, and locked meanwhile
  // where the lock can be had, so that a clean-up leaves it to this removal
  // once it has its hidden name. The lock is never required: whoever may
  // read the folder (another user, for a folder of mode 0755) could hold
  // it. Nor does the copy's wholeness rest on it (copyWhole).
  std::optional<Directory> source;
  Looks before;  // the folder as its copy began
};

// How the held source folder looks now.
Looks looksOf(const Crossing& move) {
  Looks looks;
  looks.children = namesFromStart(move.source->descriptor(), move.from);
  std::sort(looks.children.begin(), looks.children.end());
  if (move.rules.emptyingSign) looks.sign = move.rules.emptyingSign(*move.source, move.name);
  return looks;
}

// Looks at both ends: `to` must not exist, and `from` is a folder or not.
void lookAtBothEnds(Crossing& move) {
  struct stat st {};
  if (::fstatat(move.destination.directory.get(), move.destination.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    raiseMove(move.from, move.to, EEXIST);
  if (::fstatat(move.parent.descriptor(), move.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    raiseMove(move.from, move.to);
  move.folder = S_ISDIR(st.st_mode);
  move.mode = st.st_mode & 07777;
}

// Holds a source folder open as it is before its copy. What is left of a
// folder that another move is emptying where it stands (or a killed one
// was) is never copied: it is no whole folder.
void holdSource(Crossing& move) {
  lookAtBothEnds(move);
  if (!move.folder) return;
  move.source.emplace(heldAs(Descriptor(::openat(move.parent.descriptor(), move.name.c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                             move.from, move.from, move.to));
  (void)tryLock(*move.source);
  if (!leadsTo(move.parent, move.name, *move.source)) raiseMove(move.from, move.to, ENOENT);
  move.before = looksOf(move);
  if (move.rules.isRemains && move.rules.isRemains(*move.source, move.name)) raiseMove(move.from, move.to, EAGAIN);
}

// Makes the whole copy under a hidden name beside `to` and renames it into
// place; a failed copy is removed again. Whoever removes the source folder
// meanwhile (a second installer moving it at the same time) either takes it
// out of its place, or empties it where it stands, its sign showing first.
// Either shows once the copy is made, and then the copy may lack what went
// first and is not kept. Whatever takes the folder away later does so after
// this copy was whole.
void copyWhole(const Crossing& move) {
  const int toDirectory = move.destination.directory.get();
  std::string partial;
  bool created = false;
  // Held until the copy has its real name: until then it is a partial copy
  // that a clean-up must not take for a killed installer's.
  Descriptor copyLock;
  try {
    if (move.folder) {
      CopyFolder copy = makeCopyFolder(toDirectory, move.destination.name, move.rules, move.from, move.to);
      partial = std::move(copy.name);
      copyLock = std::move(copy.folder);
      created = true;
      copyChildren(move.source->descriptor(), copyLock.get(), move.from, move.to);
      if (::fchmod(copyLock.get(), move.mode) != 0) raiseMove(move.from, move.to);
      if (!leadsTo(move.parent, move.name, *move.source) || looksOf(move) != move.before)
        raiseMove(move.from, move.to, EAGAIN);
    } else {
      partial = move.rules.hiddenName(move.destination.name);
      copyItem(move.parent.descriptor(), move.name, toDirectory, partial, move.from, move.to, created);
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

// Renames the source, still held, to its hidden name beside itself: out of
// its place in one step. 0, or why not (ENOENT when its name no longer
// leads to the folder copied).
int takeOut(const Crossing& move, const std::string& hidden) {
  if (move.folder && !leadsTo(move.parent, move.name, *move.source)) return ENOENT;
  return renameExclusively(move.parent, move.name, hidden);
}

// The source stays whole where it was, so must nothing else change: the copy
// goes again, and why the source could not leave its place is told.
[[noreturn]] void keepSourceInPlace(const Crossing& move, int why) {
  try {
    removeAt(move.destination.directory.get(), move.destination.name, move.to, true);
  } catch (const SystemError&) {
  }
  raiseMove(move.from, move.to, why);
}

// A test's planted removal fault on the source: its removal after its copy
// fails as a real one would.
void enterRemoval(const Crossing& move) {
  if (const std::optional<int> error = plantedError(Operation::remove, move.from))
    raise(texts::kShown.cannotRemove, move.from, *error);
}

// Puts a source folder that could not be removed back as it was: whole
// where it was, from its whole copy, which then goes again, so that nothing
// changed (SourceKept, with the removal's own error). When even that fails,
// the copy stays whole at `to` and the removal's error is told.
[[noreturn]] void putBack(const Crossing& move, const SystemError& failure, bool emptiedInPlace) {
  const int toDirectory = move.destination.directory.get();
  try {
    const Descriptor copy(
        ::openat(toDirectory, move.destination.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy.valid()) raiseMove(move.to, move.from);
    restoreFrom(copy.get(), move.source->descriptor(), move.from, move.to);
    if (emptiedInPlace && move.rules.unmark) move.rules.unmark(move.parent, move.name, *move.source);
    removeAt(toDirectory, move.destination.name, move.to, true);
  } catch (const SystemError&) {
    raiseMove(move.from, move.to, failure.code());
  }
  throw SourceKept(failure);
}

// Has the source folder emptied where it stands, by its rules, for a file
// system that cannot rename it, its whole copy being at `to`; what cannot go
// is put back whole. A removal stopped, or a name gone meanwhile, means
// someone else is emptying it too: its whole copy is at `to`.
void emptyWhereItStands(const Crossing& move) {
  try {
    enterRemoval(move);
    move.rules.emptyInPlace(move.parent, move.name, *move.source, move.destination.name);
  } catch (const FolderTaken&) {
    raiseMove(move.from, move.to, EAGAIN);
  } catch (const SystemError& error) {
    if (error.code() == ENOENT) raiseMove(move.from, move.to, EAGAIN);
    putBack(move, error, true);
  }
}

// Removes the source under its hidden name `hidden`. With keepSourceWhole,
// a folder that resists goes back under its own name and is put back whole;
// otherwise what is left stays under the hidden name, for a clean-up.
void removeTakenOut(const Crossing& move, const std::string& hidden) {
  const int fromDirectory = move.parent.descriptor();
  try {
    enterRemoval(move);
    removeAt(fromDirectory, hidden, move.from, false);
  } catch (const SystemError& error) {
    if (!move.keepSourceWhole || !move.folder) raiseMove(move.from, move.to, error.code());
    if (renameExclusive(fromDirectory, hidden.c_str(), fromDirectory, move.name.c_str()) != 0)
      raiseMove(move.from, move.to, error.code());
    putBack(move, error, false);
  }
}

// The copy is made under a hidden name beside `to` and renamed into place
// only once it is whole, so that `to` appears in one step as a rename would
// make it: nobody else (a second mover, a program reading `to`) ever finds a
// partial copy there, takes it for the real thing or writes into it
// meanwhile. The source leaves its place the same way, by one rename to a
// hidden name beside it, before it is removed: a removal that stops halfway
// (a read-only folder, a mount inside) then leaves its remains under that
// name, never a half-emptied folder where the source was. Only where the
// file system refuses to rename the source folder at all (EXDEV within
// itself: an overlay without redirect_dir) is it emptied in its place, its
// whole copy being at `to` by then.
void moveAcrossFileSystems(Crossing& move) {
  holdSource(move);
  copyWhole(move);
  const std::string hidden = move.rules.hiddenName(move.name);
  const int refused = takeOut(move, hidden);
  if (refused == 0) return removeTakenOut(move, hidden);
  if (refused == EXDEV && move.folder && move.rules.emptyInPlace) return emptyWhereItStands(move);
  keepSourceInPlace(move, refused);
}

// Moves `source` (the place of `from`) to `to`: a rename, or across file
// systems.
void moveBetween(Place source, const path& from, const path& to, const CrossingRules& rules, bool keepSourceWhole) {
  if (source.error != 0) raiseMove(from, to, source.error);
  Place destination = placeOf(to);
  if (destination.error != 0) raiseMove(from, to, destination.error);
  if (renameExclusive(source.directory.get(), source.name.c_str(), destination.directory.get(),
                      destination.name.c_str()) == 0)
    return;
  if (errno != EXDEV) raiseMove(from, to);
  Crossing move(heldAs(std::move(source.directory), deletingLastComponent(from), from, to), std::move(source.name),
                std::move(destination), from, to, rules, keepSourceWhole);
  moveAcrossFileSystems(move);
}

// The move's planted faults, on either end.
void enterMove(const path& from, const path& to) {
  runBeforeEachOperation(Operation::move, from);
  if (const std::optional<int> error = plantedError(Operation::move, from)) raiseMove(from, to, *error);
  if (const std::optional<int> error = plantedError(Operation::move, to)) raiseMove(from, to, *error);
}

}  // namespace

void move(const path& from, const path& to, const CrossingRules& rules) {
  enterMove(from, to);
  moveBetween(placeOf(from), from, to, rules, false);
}

void move(const Directory& directory, const std::string& name, const path& to, const CrossingRules& rules) {
  const path from = directory.location() / name;
  enterMove(from, to);
  moveBetween(placeAt(directory, name), from, to, rules, false);
}

void moveAside(const path& from, const path& to, const CrossingRules& rules) {
  enterMove(from, to);
  moveBetween(placeOf(from), from, to, rules, true);
}

bool removeIfEmpty(const path& folder) noexcept {
  try {
    const Place place = placeOf(folder);
    return place.error == 0 && ::unlinkat(place.directory.get(), place.name.c_str(), AT_REMOVEDIR) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace vostrel::fm
