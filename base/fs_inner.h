// What the pieces of the file-system layer share among themselves (fs.cpp on
// paths, fs_held.cpp on held directories, fs_walk.cpp the link-free ways,
// fs_remove.cpp removal, fs_listing.cpp a held folder's listing, fs_hooks.cpp
// the test hooks, and move.cpp, dirlock.cpp): the test-only hooks every
// operation passes and the link-free way to the item a write acts on. Errors
// are told in the catalogue's sentence of the failed operation (base/texts.h).
// Internal to the layer.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/descriptor.h"
#include "base/fs.h"
#include "base/fs_test_hooks.h"
#include "base/placeholders.h"

namespace vostrel::fm::inner {

// The error a test planted for `operation` on `item`, if any.
std::optional<int> plantedError(Operation operation, const path& item);

// Runs the test's hook, if any, for an operation about to run.
void runBeforeEachOperation(Operation operation, const path& item);

// The start of every operation that may fail: lets the test's hook run,
// then throws the planted error when a test asked `operation` to fail on
// `item`.
void enter(Operation operation, const Text<2>& cannot, const path& item);

// The same for an operation that answers "not there" instead of failing:
// false when a planted fault stands for the failed system call.
bool enterQuietly(Operation operation, const path& item);

[[noreturn]] void raise(const Text<2>& cannot, const path& item, int code);
[[noreturn]] void raise(const Text<2>& cannot, const path& item);  // errno
// A failed move names both of its ends.
[[noreturn]] void raiseMove(const path& from, const path& to, int code);
[[noreturn]] void raiseMove(const path& from, const path& to);  // errno

// Whether a test asked for the component walk in every case.
bool componentWalk();

// `text` without its trailing slashes, "/" kept as it is.
std::string withoutTrailingSlashes(std::string text);

// mkdirat with exact permissions: mkdirat's mode passes through the umask, so
// the bits are set again afterwards. A directory whose mode cannot be set is
// taken away again rather than left with the wrong permissions; a link
// swapped in for it meanwhile is the guard's refusal. False when mkdirat
// failed (errno set).
bool makeDirectoryAt(int parent, const std::string& name, const path& shown, std::optional<mode_t> permissions);

// Opens `name` in `parent` for reading, as a folder, never through a link.
int openReadableAt(int parent, const char* name);

// Reads an open file whole; only regular files are read at all (a device
// could never end). Errors name `shown`.
std::string readOpen(const Descriptor& fd, const path& shown, std::optional<std::uint64_t> limit);

// The names in an open directory, "." and ".." left out. Takes ownership of
// `fd`. Errors name `shown`.
std::vector<std::string> names(int fd, const path& shown);

// Whether the folder `name` in `parent` (described by `st`, `parent` by
// `parentStat`) is the top of another mount: another device, or a mount of
// the same file system bound there.
bool crossesMount(int parent, const char* name, const struct stat& parentStat, const struct stat& st);

// Thrown by a removal whose `stillOurs` said no: it stops at once, whatever
// it has not removed yet staying where it is.
struct RemovalStopped {};

// Removes `name` in `parent` and everything below it, never through a link
// and never into another mount (module comment of fs.h). With `reclaim`, a
// folder of the owner's that lacks the owner's read, write or search bit
// gets them back before it is entered. With `stillOurs`, it is asked before
// every single removal and the whole removal stops (RemovalStopped) the
// first time it says no. Errors name `shown`.
void removeAt(int parent, const std::string& name, const path& shown, bool reclaim,
              const std::function<bool()>& stillOurs = {});

// Whether the open folder `folder` may hold the top of another mount
// anywhere below it: true when one is found, and when some folder below
// cannot be looked into.
bool mayHoldMount(int folder);

// removeOwn on a folder held open (fs.h). With `checked`, every removal
// inside first asks whether `name` in `parent` still leads to `item`, and
// the first no stops it: the way a clean-up empties what it took for a
// leftover, so that it never goes on deleting in a folder that its name no
// longer leads to.
void removeHeld(const Directory& parent, const std::string& name, const Directory& item, bool checked);

// Opens the directory at `path` (absolute, or relative to the working
// directory) with the system's anchor flags, only to act inside it with *at()
// calls, without following a symbolic link in any component: ELOOP when one
// is met. In one call where the system can (fs_system.h), otherwise by
// walking the path one component at a time, as also when a test asks for the
// walk (setComponentWalk). A descriptor, or -1 with errno set.
int openDirectoryNoLinks(const char* path);

// Opens `name` in the directory `parent` with the anchor flags and
// O_NOFOLLOW: ELOOP when it is a link.
int openDirectoryAt(int parent, const char* name);

// Whether `name` in `directory` is itself a symbolic link.
bool isLink(int directory, const char* name);

// renameat that never replaces: EEXIST when `toName` exists in
// `toDirectory`. Where the file system has no such rename, it looks first and
// then renames. 0, or -1 with errno set.
int renameExclusive(int fromDirectory, const char* fromName, int toDirectory, const char* toName);

// Where a write acts: the directory that holds the item, opened without
// following a link in any component, and the item's last name in it. `error`
// is the errno value when the directory cannot be opened, or EINVAL when the
// path names nothing a write could act on ("/", ".", ".."). A link on the way
// is refused with the guard's message.
struct Place {
  Descriptor directory;
  std::string name;
  int error = 0;
};
// "/a/b" => (open "/a", "b"), "b" => (open ".", "b").
Place placeOf(const path& item);
// "sub/file" below `directory` => (open directory/sub, "file"); "file" =>
// (a copy of directory's own descriptor, "file").
Place placeAt(const Directory& directory, const path& relative);

}  // namespace vostrel::fm::inner
