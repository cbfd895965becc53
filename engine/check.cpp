#include <limits.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/zip.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/guard.h"
#include "base/texts.h"
#include "engine/backup_name.h"
#include "engine/engine.h"
#include "engine/leftovers.h"
#include "engine/pattern.h"

namespace vostrel {

namespace {

// The length of the longest path an installation into `place` hands the
// system whole: a backup entry, named as install() names it, in the backup
// folder (every such name has the same length). Everything deeper is reached
// relative to an open folder. A root so long that this path no longer fits
// in PATH_MAX would make the system's answers lie ("not there" for an add-on
// that is), so such a version is refused at once.
std::size_t longestPath(const AddonPlace& place) {
  return (place.backups / backupEntryName(std::chrono::system_clock::now())).string().size();
}

// The most of an existing __init__.py that is read to identify it. The
// payload unpacks to no more than the validator admits in all, so no copy of
// this add-on ever had a larger one: a larger file is unidentified without
// being read, and a huge one cannot take the installer's memory.
constexpr auto kMaxIdentifierSize = static_cast<std::uint64_t>(kMaxUncompressedTotal);

// Either quote may open or close each piece; the name may carry " Local".
// The two patterns are fixed; failing to compile them is a build fault.
constexpr std::string_view kNamePattern = R"(['"]name['"]\s*:\s*['"]Vostrel(?: Local)?['"])";
constexpr std::string_view kAuthorPattern = R"(['"]author['"]\s*:\s*['"]Vostrel['"])";

// The user's name, as sudo -u takes it: the password database's name, or "#"
// and the number for a user without one.
std::string userName(uid_t user) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return "#" + std::to_string(user);
}

// The version's user folder, or where it is still to be made the folder it
// would be made in, must belong to the user this installer runs as. Run as
// root with another user's HOME (sudo -E), it would otherwise leave folders
// and files there that their user can neither replace nor remove, and that
// user's next installation would fail on them.
void requireOwnUserFolder(const std::filesystem::path& root) {
  std::filesystem::path folder = root;
  while (!vostrel::exists(folder) && folder.has_relative_path()) folder = folder.parent_path();
  const uid_t owner = fm::attributes(folder).owner;
  const uid_t self = ::geteuid();
  if (owner == self) return;
  const std::string name = userName(owner);
  const std::string word = name.starts_with('#') ? "'" + name + "'" : name;
  fail(texts::kShown.otherUsersFolder(name, userName(self), folder.string(), word));
}

bool identifiesAddOn(std::string_view text) {
  static const Pattern name(kNamePattern);
  static const Pattern author(kAuthorPattern);
  return text.find("bl_info") != std::string_view::npos && name.foundIn(text) && author.foundIn(text);
}

}  // namespace

void Engine::checkTarget(const Target& target) const {
  if (!supported(target.version)) fail(texts::kShown.notDetected(kMinimumBlenderText));

  // Only the exact per-user location of that version will do; "." and ".."
  // that lead to the same place are fine. From here on the check works on
  // the target's place, the one install() writes to. The Mac layout has one
  // place per version and says so before it looks; elsewhere a version may
  // have several (Blender's own folders, its Flatpak's, its Snap's), and
  // the place must be one that discovery finds for it.
  const AddonPlace place = target.place();
  const std::filesystem::path& root = place.root;
  const bool oneRootPerVersion = layout == Layout::macos;
  if (oneRootPerVersion && root.string() != fm::standardized(base() / target.version).string())
    fail(texts::kShown.notDetected(kMinimumBlenderText));
  if (longestPath(place) >= PATH_MAX) fail(texts::kShown.pathTooLong(root.string()));

  const std::vector<Target> found = discover();
  const auto discovered = std::find_if(found.begin(), found.end(), [&](const Target& t) {
    return t.version == target.version && (oneRootPerVersion || t.place().root == root);
  });
  if (discovered == found.end()) fail(texts::kShown.notDetected(kMinimumBlenderText));
  if (!discovered->refusal.empty()) fail(discovered->refusal);

  const std::filesystem::path& addons = place.addons;
  const std::filesystem::path& addOn = place.addon;
  safeChain(addOn);
  requireOwnUserFolder(root);

  for (const std::filesystem::path& directory : {root, root / "scripts", addons}) {
    if (!vostrel::exists(directory)) continue;
    if (fm::attributes(directory).type != fm::FileType::directory) fail(texts::kShown.notDirectory(directory.string()));
  }

  if (!vostrel::exists(addOn)) return;
  if (fm::attributes(addOn).type != fm::FileType::directory) fail(texts::kShown.notPlainDirectory());

  // What a killed update left of the old add-on while emptying it in its
  // place (a file system that cannot rename it): the installation clears
  // these remains first, without a new backup, but only when the entry its
  // mark names holds all of them. A mark alone proves nothing (a run killed
  // before it named its entry, a file edited since, backups deleted, a mark
  // planted in someone's own folder): anything else is identified as usual.
  if (heldByItsEntry(addOn, place.backups)) return;

  const std::filesystem::path identifier = addOn / "__init__.py";
  safeChain(identifier);
  std::string text;
  try {
    text = fm::readText(identifier, kMaxIdentifierSize);
  } catch (const SystemError&) {
    fail(texts::kShown.unidentified());
  }
  if (!identifiesAddOn(text)) fail(texts::kShown.unidentified());
}

bool identifiesVostrel(std::string_view text) { return identifiesAddOn(text); }

}  // namespace vostrel
