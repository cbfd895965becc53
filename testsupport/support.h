// Helpers shared by the tests: private temporary folders, whole-tree
// snapshots to prove that "nothing changed" or "nothing was lost", and an
// environment variable set for one scope.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/placeholders.h"

namespace vostrel::fm {
struct CrossingRules;
}

namespace vostrel::testing {

// A fresh folder below the resolved temporary directory, removed with all its
// content when the object goes away.
class TempDir {
public:
  TempDir();
  // The same, below `parent` instead (resolved first).
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder passes to the new object; the moved-from one removes nothing.
  TempDir(TempDir&& other) noexcept;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
  std::filesystem::path path_;
};

// A fresh TempDir in /dev/shm (a tmpfs on most systems) when that lies on
// another file system than `than` and can be written; nothing otherwise.
// Moves between the two are copies, not renames.
std::optional<TempDir> folderOnAnotherFileSystem(const std::filesystem::path& than);

// Creates the parent folders as needed and writes `bytes` to `file`.
void writeFileWithParents(const std::filesystem::path& file, std::string_view bytes);

// The whole content of `file`; throws std::runtime_error when it cannot be read.
std::string readWholeFile(const std::filesystem::path& file);

// The entries of `folder`, by name, in the order the system lists them;
// none when it cannot be read (not there, say).
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// One item of a snapshot: its type ('f' file, 'd' directory, 'l' link, '?'),
// its permission bits and its content (a file's bytes, a link's target).
struct Item {
  char type;
  mode_t mode;
  std::string content;
  bool operator==(const Item&) const = default;
};

// Readable failure output: type, octal mode and the content's size.
void PrintTo(const Item& item, std::ostream* out);

// Every item at and below `root`, keyed by its path relative to `root` ("" for
// the root itself); links are recorded, never followed. An absent root gives
// an empty snapshot.
using Snapshot = std::map<std::string, Item>;
Snapshot snapshot(const std::filesystem::path& root);

// `tree` without the items at and below `prefix` (a relative path).
Snapshot without(Snapshot tree, const std::string& prefix);

// A tree with everything a move or a removal must handle: nested folders,
// unusual modes, an empty folder, links relative, absolute and dangling.
void plantTree(const std::filesystem::path& root);

// The rules of base's moves (base/move.h) in the base layer's own tests,
// which know nothing of what is moved: hidden names of the tests' own form,
// "." + name + ".moving-" + a UUID string, and nothing else (no emptying
// where a folder stands). The add-on's own rules are engine/leftovers.h's.
const fm::CrossingRules& plainMoves();

// The catalogue's sentence a failed operation is told in (base/texts.h): on
// one item, or a move's between two.
using FailedSentence = std::variant<Text<2>, Text<3>>;

// Runs `operation`, which must throw SystemError told in `cannot` of `item`
// (and `destination`, for a move) with the system's reason for `code`, and
// must leave everything below `root` as it was.
void expectFailure(const std::filesystem::path& root, const std::function<void()>& operation,
                   const FailedSentence& cannot, const std::filesystem::path& item, int code,
                   const std::filesystem::path& destination = {});

// Sets the environment variable `name` to `value` (unsets it for nullptr)
// while the object lives, and then puts back what was there before.
class ScopedEnvironment {
public:
  ScopedEnvironment(std::string name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Sets it to `value` again (unsets it for nullptr); the destructor still
  // puts back what was there before the object was made.
  void set(const char* value) const;

private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vostrel::testing
