#include <limits.h>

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
#include "base/move.h"
#include "engine/backup_name.h"
#include "engine/engine.h"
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

bool identifiesAddOn(std::string_view text) {
  static const Pattern name(kNamePattern);
  static const Pattern author(kAuthorPattern);
  return text.find("bl_info") != std::string_view::npos && name.foundIn(text) && author.foundIn(text);
}

}  // namespace

void Engine::checkTarget(const Target& target) const {
  if (!supported(target.version)) fail(texts::kNotDetected(kMinimumBlenderText));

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
    fail(texts::kNotDetected(kMinimumBlenderText));
  if (longestPath(place) >= PATH_MAX) fail(texts::kPathTooLong(root.string()));

  const std::vector<Target> found = discover();
  const auto discovered = std::find_if(found.begin(), found.end(), [&](const Target& t) {
    return t.version == target.version && (oneRootPerVersion || t.place().root == root);
  });
  if (discovered == found.end()) fail(texts::kNotDetected(kMinimumBlenderText));
  if (!discovered->refusal.empty()) fail(discovered->refusal);

  const std::filesystem::path& addons = place.addons;
  const std::filesystem::path& addOn = place.addon;
  safeChain(addOn);

  for (const std::filesystem::path& directory : {root, root / "scripts", addons}) {
    if (!vostrel::exists(directory)) continue;
    if (fm::attributes(directory).type != fm::FileType::directory) fail(texts::kNotDirectory(directory.string()));
  }

  if (!vostrel::exists(addOn)) return;
  if (fm::attributes(addOn).type != fm::FileType::directory) fail(texts::kNotPlainDirectory);

  // What a killed update left of the old add-on while emptying it in its
  // place (a file system that cannot rename it): its whole copy is in a
  // backup entry, and the installation clears these remains first.
  if (fm::isMovedAway(addOn)) return;

  const std::filesystem::path identifier = addOn / "__init__.py";
  safeChain(identifier);
  std::string text;
  try {
    text = fm::readText(identifier, kMaxIdentifierSize);
  } catch (const SystemError&) {
    fail(texts::kUnidentified);
  }
  if (!identifiesAddOn(text)) fail(texts::kUnidentified);
}

bool identifiesVostrel(std::string_view text) { return identifiesAddOn(text); }

}  // namespace vostrel
