// The installer's private working place: the staging directory one
// installation unpacks and proves the add-on in. The lock it holds on it
// tells it from what a killed installer left, which the next installation
// clears (engine/leftovers.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/fs.h"

namespace vostrel {

// The staging directory of one installation: stagingName()
// (engine/leftovers.h) in `temporary` (the resolved temporary directory),
// 0700, held open and locked for as long as this object lives, and emptied
// and removed when it goes (a failed removal is dropped). From its creation on it is reached
// only through its descriptor (directory()): whoever may rename entries of
// the temporary directory can move it or swap its name for a link, but can
// neither lead the installer's reads and writes elsewhere nor slip other
// content in.
//
// Throws SystemError texts::kShown.cannotUseTemporary on `temporary` (base/texts.h)
// when it cannot be made there (with the reason
// texts::kShown.temporaryCannotBePrivate when the file system keeps no owner or
// mode, as exFAT and FAT), and InstallError texts::kShown.stagingReplaced naming
// `temporary` when its name was swapped the moment it got it.
class Staging {
public:
  explicit Staging(const std::filesystem::path& temporary);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // The staging directory's path, for messages only.
  const std::filesystem::path& location() const { return directory_->location(); }
  const fm::Directory& directory() const { return *directory_; }

  // Throws the InstallError above when the staging directory's name no
  // longer leads to the folder made (device and inode): someone moved it.
  void requireInPlace() const;

private:
  fm::Directory temporary_;
  std::string name_;
  std::optional<fm::Directory> directory_;
};

}  // namespace vostrel
