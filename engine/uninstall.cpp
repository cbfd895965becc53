// Engine::uninstall: the add-on moved out of a Blender version's add-ons into
// a backup entry, for a fleet that removes it from many machines. Nothing is
// deleted: the backup entry holds the whole add-on, as the one an
// installation makes of an old copy.
#include <filesystem>

#include "base/error.h"
#include "base/guard.h"
#include "base/signals.h"
#include "base/texts.h"
#include "engine/engine.h"
#include "engine/leftovers.h"
#include "engine/set_aside.h"

namespace vostrel {

std::filesystem::path Engine::uninstall(const Target& target) const {
  // A request to end acts only once the add-on is whole in one of its two
  // places; a file-size limit is a failed write, told, not a silent end.
  const TerminationHold hold;
  const FileSizeLimitAsError fileSizeLimit;

  // The installation's own check: the place discovery found, no link on the
  // way, the user's own folder, and an add-on that identifies itself.
  checkTarget(target);
  const AddonPlace place = target.place();
  if (!vostrel::exists(place.addon)) fail(texts::kShown.nothingToRemove(place.addon.string()));

  // What moves across file systems killed installers left goes first, as
  // before an installation; a copy a living installer is making is locked.
  removeAbandonedPartials(place.addons, place.backups);
  return moveIntoBackup(place.backups, place.addon);
}

}  // namespace vostrel
