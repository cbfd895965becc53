// The file-system layer: every read and write of the installer goes through
// these functions (the process-wide file manager, `fm`).
//
// Contract for the whole header: paths are absolute, without a trailing "/".
// An operation either does all it says or throws SystemError (engine/error.h)
// naming the operation, the path and the system's reason. "Not there" answers
// (fileExists, isDirectory, realPath) are results, not errors.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vostrel::fm {

using std::filesystem::path;

enum class FileType { regular, directory, symbolicLink, other };

struct Attributes {
  FileType type;
  mode_t permissions;  // the permission bits only (07777)
};

// Called once by the program before anything else touches the disk. The
// layer holds no state besides the test-only fault list, so binding only
// clears that list: the program always starts with real operations.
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

// Moves a file or a whole tree; fails when `to` exists, an empty directory
// included. Across file systems it copies (links as links, modes kept) under
// a hidden name beside `to`, renames the whole copy into place, then removes
// the source; a failed copy is removed and the source stays whole.
// Devices, pipes and sockets are not copied (ENOTSUP). Should the source
// resist removal after a complete copy, the copy stays at `to` and the
// removal's error is thrown: both are whole, nothing is lost.
void move(const path& from, const path& to);

// Removes a file, a link or a whole tree (links are removed, never followed).
// Fails when nothing is there.
void remove(const path& item);

// Sets exactly these permission bits (a final link is followed, as chmod does).
void setPermissions(const path& item, mode_t permissions);

// $TMPDIR when set and not empty, else /tmp. It may lie below a link.
path temporaryDirectory();

// The canonical path: no links, no "." or "..". Nothing when it cannot be
// resolved (for example when the item does not exist).
std::optional<path> realPath(const path& item);

// "/a/b" => "/a", "/a" => "/", "a/b" => "a", "a" => "".
path deletingLastComponent(const path& item);

// "/a/./b//c/../d" => "/a/b/d": ".", ".." and empty components folded away
// lexically, without looking at the disk; no trailing "/".
path standardized(const path& item);

// Makes a symbolic link at `link` whose target is `target`'s path text.
void createSymbolicLink(const path& link, const path& target);

// Whole-file read; a final link is followed. Fails for a missing or
// unreadable item, a directory (EISDIR) or anything else that is not a
// regular file (EINVAL: a pipe or device would block or never end).
std::string readFile(const path& file);

// The size in bytes of what readFile would read (a final link is followed),
// so that a caller can refuse a file before reading it whole. Fails as
// readFile does: for a missing item, a directory (EISDIR) or anything else
// that is not a regular file (EINVAL).
std::uint64_t fileSize(const path& file);

// readFile, then fails (EILSEQ) unless the bytes are valid UTF-8 (utf8.h).
// A planted "readFile" fault applies here too.
std::string readText(const path& file);

// Writes the file whole, replacing earlier content (not atomically). A new
// file gets 0666 less the umask.
void writeFile(const path& file, std::string_view bytes);

// $HOME when set and absolute, else the password database's entry.
path homeDirectory();

// A private working directory (staging, sandbox) that goes, with all that is
// still in it, on every way out of the scope that made it, success included.
// A failed removal is dropped: it must not hide the caller's own result.
class RemovedOnExit {
public:
  explicit RemovedOnExit(path item) : item_(std::move(item)) {}
  ~RemovedOnExit() {
    try {
      fm::remove(item_);
    } catch (...) {
    }
  }
  RemovedOnExit(const RemovedOnExit&) = delete;
  RemovedOnExit& operator=(const RemovedOnExit&) = delete;
  const path& location() const { return item_; }

private:
  path item_;
};

// Test-only faults. While set, an operation named `operation` (the function
// names above: "move", "createDirectory", "remove", "setPermissions",
// "readFile", "writeFile", "attributes", "contents", "createSymbolicLink")
// fails with `error` instead of running when any of its path arguments equals
// `path`. Plain data, so a test can make a step fail that running as root
// would otherwise let through. The installer itself never sets any.
struct Fault {
  std::string operation;
  std::filesystem::path path;
  int error;
};
void setFaults(std::vector<Fault> faults);

}  // namespace vostrel::fm
