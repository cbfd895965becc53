// The file-system layer: every read and write of the installer goes through
// these functions (the process-wide file manager, `fm`).
//
// Contract for the whole header: paths are absolute, without a trailing "/".
// An operation either does all it says or throws SystemError (base/error.h)
// naming the operation, the path and the system's reason. "Not there" answers
// (fileExists, isDirectory, realPath) are results, not errors.
//
// Every write (createDirectory, move in base/move.h, remove, removeOwn,
// setPermissions, createSymbolicLink, writeFile) acts through a descriptor of
// the directory that holds its item, opened without following a symbolic
// link in any component, and never follows a link as its last component
// either. A link met on the way, even one swapped in after the path guard
// looked, stops the write with the guard's own refusal, InstallError
// texts::kShown.linkRefused (base/texts.h) naming the linked component (refuseLink
// below). Reads follow links, except those relative to a Directory, which
// never follow one.
//
// No removal ever crosses into another file system: a folder whose device
// differs from its parent's, or that is the root of a mount of its own (a
// bind mount), is left where it is, as `rm --one-file-system` leaves it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/descriptor.h"

namespace vostrel::fm {

using std::filesystem::path;

enum class FileType { regular, directory, symbolicLink, other };

struct Attributes {
  FileType type;
  mode_t permissions;  // the permission bits only (07777)
  uid_t owner = 0;     // the user the item belongs to
};

// A directory held open, reached without following a link in any component of
// its path: whatever is renamed or swapped in on that path afterwards, the
// operations below that take a Directory act in this very folder. Opened
// for reading, so that it can also be listed, locked (base/dirlock.h) or be a
// program's working directory.
class Directory {
public:
  // Device and inode: what the folder is, whatever its name.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
  };

  Directory(Descriptor descriptor, path location, Identity identity)
      : descriptor_(std::move(descriptor)), location_(std::move(location)), identity_(identity) {}
  int descriptor() const { return descriptor_.get(); }
  // Where it was opened: the path its messages name.
  const path& location() const { return location_; }
  Identity identity() const { return identity_; }
  // The same folder, known by another path since it was renamed.
  Directory at(path location) && { return Directory(std::move(descriptor_), std::move(location), identity_); }

private:
  Descriptor descriptor_;
  path location_;
  Identity identity_;
};

// Called once by the program before anything else touches the disk. The
// layer holds no state besides the test-only settings (base/fs_test_hooks.h),
// so binding only clears them: the program always starts with real
// operations.
void bind();

// The item itself (lstat): a final symbolic link is described, not followed.
// Throws when nothing is there or it cannot be examined.
Attributes attributes(const path& item);

// True when something is there; a final link is followed, so a dangling link
// reads as absent.
bool fileExists(const path& item);

// Every entry of `directory`, hidden ones too, in no promised order.
std::vector<path> contents(const path& directory);

// Whether the entry itself is a directory (a link is not resolved); nothing
// when it cannot be examined.
std::optional<bool> isDirectory(const path& entry);

// Without `intermediates`: fails when the item exists or its parent is
// missing. With it: an existing directory is fine, and every directory made
// on the way gets `permissions`. The permissions are exact whatever the umask;
// without them a directory gets the process default (0777 less the umask).
void createDirectory(const path& directory, bool intermediates,
                     std::optional<mode_t> permissions = std::nullopt);

// Moving a file or a whole tree, across file systems too: fm::move and
// fm::moveAside (base/move.h).

// Removes a file, a link or a whole tree (links are removed, never followed;
// mounts are left, see above). Fails when nothing is there, and when `item`
// is itself a mount point (EXDEV).
void remove(const path& item);

// remove, for a working directory this program made itself (staging,
// sandbox): each folder gets its owner's read, write and search bits back
// before it is entered, so that a folder left without them (an extractor
// under a umask of 0777 makes folders of mode 000) cannot keep it. Nothing
// outside `item` is touched.
void removeOwn(const path& item);

// Sets exactly these permission bits on the item itself; a link is refused,
// never followed.
void setPermissions(const path& item, mode_t permissions);

// $TMPDIR when set and not empty, else the system's temporary folder of
// this user (macOS: the per-user one below /var/folders; Linux: /tmp). It
// may lie below a link.
path temporaryDirectory();

// The canonical path: no links, no "." or "..". Nothing when it cannot be
// resolved (for example when the item does not exist).
std::optional<path> realPath(const path& item);

// "/a/b" => "/a", "/a" => "/", "a/b" => "a", "a" => "".
path deletingLastComponent(const path& item);

// "/a/./b//c/../d" => "/a/b/d": ".", ".." and empty components folded away
// lexically, without looking at the disk; no trailing "/".
path standardized(const path& item);

// ---------------------------------------------------------------------------
// Directories held open, and what is done relative to them. A `relative`
// path names an item below the directory ("sub/file.txt"); every
// component of it is opened without following a link, and a link met stops
// the operation with the guard's refusal naming directory.location() /
// relative. Errors name that path too.

// Opens `directory` (a link in any component is refused). A folder this
// process may search but not read is opened only to act inside it: it can
// then be neither listed, nor locked, nor a program's working directory.
Directory openDirectory(const path& directory);

// Makes `name` in `parent`, a new folder of this user's with exactly
// `permissions`, and opens it. Fails when something is there already
// (EEXIST), with EAGAIN when what could be opened under the name right
// after it was made is not the folder just made (a rival swapped it), and
// with ENOTSUP, the folder removed again, when its file system does not
// keep the owner or the mode (exFAT, FAT).
Directory createDirectoryAt(const Directory& parent, const std::string& name, mode_t permissions);

// For a clean-up: `name` in `parent` opened, when it is a real folder of
// this user's on the same mount as `parent`; its owner's read, write and
// search bits are given back first when it lacks them. Nothing otherwise (a
// link, a file, someone else's folder, a mount point, gone). On Linux a
// mount there is told without asking its file system anything, so that one
// that never answers cannot make a clean-up wait.
std::optional<Directory> openOwnDirectoryAt(const Directory& parent, const std::string& name);

// Whether `name` in `parent` still is `item` (device and inode), the name
// itself, never a link's target.
bool leadsTo(const Directory& parent, const std::string& name, const Directory& item);

// Renames `from` to `to` inside `parent`, never replacing: fails with EEXIST
// when `to` exists. The error names parent / from.
void rename(const Directory& parent, const std::string& from, const std::string& to);

// removeOwn for a folder held open: everything in `item` goes through its
// descriptor, then `item` itself from `parent`, only while `name` there still
// leads to it (otherwise the emptied folder stays where someone put it).
void removeOwn(const Directory& parent, const std::string& name, const Directory& item);

std::string readFile(const Directory& directory, const path& relative,
                     std::optional<std::uint64_t> limit = std::nullopt);
void setPermissions(const Directory& directory, const path& relative, mode_t permissions);
// The names in directory / relative ("" for the directory itself).
std::vector<std::string> contents(const Directory& directory, const path& relative);
std::optional<bool> isDirectory(const Directory& directory, const path& relative);

// The names in the folder open as `folder`, "." and ".." left out: all of
// them, whatever read that descriptor before (the listing reads a duplicate
// of it from the start). No test hook runs and no planted fault applies: it
// is how the moves, the clean-ups and their looks below a folder they hold
// list it, none of them an operation of its own. Errors
// (texts::kShown.cannotListDirectory) name `shown`.
std::vector<std::string> namesFromStart(int folder, const path& shown);

// ---------------------------------------------------------------------------
// Links met on the way

// The deepest component at or above `location` that is a symbolic link (the
// item itself, a final link not followed); nothing when there is none.
// Components that do not exist or cannot be examined are passed over; "/" is
// never looked at.
std::optional<path> deepestLink(const path& location);

// Throws InstallError texts::kShown.linkRefused naming the deepest linked
// component at or above `location`, or `location` itself when the link is
// gone again by the time this looks (a write meets a link through the
// kernel, which does not say where).
[[noreturn]] void refuseLink(const path& location);

// Makes a symbolic link at `link` whose target is `target`'s path text.
void createSymbolicLink(const path& link, const path& target);

// Whole-file read; a final link is followed. Fails for a missing or
// unreadable item, a directory (EISDIR) or anything else that is not a
// regular file (EINVAL: a pipe or device would block or never end). With
// `limit`, a file of more bytes fails (EFBIG) without being read.
std::string readFile(const path& file, std::optional<std::uint64_t> limit = std::nullopt);

// The size in bytes of what readFile would read (a final link is followed),
// so that a caller can refuse a file before reading it whole. Fails as
// readFile does: for a missing item, a directory (EISDIR) or anything else
// that is not a regular file (EINVAL).
std::uint64_t fileSize(const path& file);

// readFile, then fails (EILSEQ) unless the bytes are valid UTF-8 (utf8.h).
// A planted readFile fault applies here too.
std::string readText(const path& file, std::optional<std::uint64_t> limit = std::nullopt);

// Writes the file whole, replacing earlier content (not atomically). A new
// file gets 0666 less the umask.
void writeFile(const path& file, std::string_view bytes);

// $HOME when set and absolute, else the password database's entry. Its
// failure names "~".
path homeDirectory();

// A private working directory (staging, sandbox) that goes, with all that is
// still in it, on every way out of the scope that made it, success included.
// A failed removal is dropped: it must not hide the caller's own result.
class RemovedOnExit {
public:
  explicit RemovedOnExit(path item) : item_(std::move(item)) {}
  ~RemovedOnExit() {
    try {
      fm::removeOwn(item_);
    } catch (...) {
    }
  }
  RemovedOnExit(const RemovedOnExit&) = delete;
  RemovedOnExit& operator=(const RemovedOnExit&) = delete;
  const path& location() const { return item_; }

private:
  path item_;
};

}  // namespace vostrel::fm
