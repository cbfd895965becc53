// The installer's private working places and what a killed installer leaves
// of them. A termination signal waits until an installation has cleaned up
// (base/signals.h), but SIGKILL or a power cut cannot wait: the next
// installation clears what is left, and a lock held by every installer while
// it lives tells what is left from what is still in use.
#pragma once

#include <filesystem>
#include <optional>

#include "base/fs.h"

namespace vostrel {

// The staging directory of one installation: "Vostrel-stage-" + a UUID
// string in `temporary` (the resolved temporary directory), 0700, locked for
// as long as this object lives and removed with all that is in it when it
// goes (a failed removal is dropped). Throws the platform's error when it
// cannot be made.
class Staging {
public:
  explicit Staging(const std::filesystem::path& temporary);
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const std::filesystem::path& location() const { return removed_->location(); }

private:
  struct Lock {
    Lock() = default;
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    int fd = -1;
  };
  Lock lock_;
  // Declared after the lock, so the directory goes while it is still held
  // and no cleaner ever races its owner.
  std::optional<fm::RemovedOnExit> removed_;
};

// Removes from `temporary` every staging directory that no living installer
// holds: only real directories of exactly the staging naming, owned by this
// user, that it can lock itself; links are never followed. Never throws.
void removeAbandonedStaging(const std::filesystem::path& temporary);

// Held by an installation while it may copy an add-on into `addons` (the
// target's "scripts/addons") under the hidden ".vostrel.partial-" + UUID name
// that a move across file systems uses. Made after the target check, it first
// removes the partial copies that killed installers left there, when no other
// installer is placing an add-on there right now. `hold` takes the hold once
// the folder exists, for an installation that made it itself. Never throws.
class PlacementLock {
public:
  explicit PlacementLock(std::filesystem::path addons);
  ~PlacementLock();
  PlacementLock(const PlacementLock&) = delete;
  PlacementLock& operator=(const PlacementLock&) = delete;
  void hold();

private:
  std::filesystem::path addons_;
  int lock_ = -1;
};

}  // namespace vostrel
