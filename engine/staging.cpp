#include "engine/staging.h"

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/dirlock.h"
#include "base/error.h"
#include "base/texts.h"
#include "engine/leftovers.h"

namespace vostrel {

namespace {

using std::filesystem::path;

constexpr mode_t kStagingPermissions = 0700;
// How many fresh names a staging directory may take: a name is given up when
// a clean-up took the folder before it was locked, or when a rival took the
// name first.
constexpr int kStagingAttempts = 8;

// The temporary directory, opened; its errors name it, never the staging
// directory that was to be made there.
fm::Directory openTemporary(const path& temporary) {
  try {
    return fm::openDirectory(temporary);
  } catch (const SystemError& error) {
    throw SystemError(texts::kShown.cannotUseTemporary, temporary, error.code());
  }
}

}  // namespace

Staging::Staging(const path& temporary) : temporary_(openTemporary(temporary)) {
  // The folder is made under a name ending in ".new", locked, and only then
  // given its real name. A clean-up may take a ".new" folder it finds
  // unlocked; its maker then starts again under a fresh name.
  int lastError = EEXIST;
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    const std::string name = stagingName();
    const std::string unlocked = unlockedStagingName(name);
    std::optional<fm::Directory> made;
    try {
      made.emplace(fm::createDirectoryAt(temporary_, unlocked, kStagingPermissions));
    } catch (const SystemError& error) {
      // EEXIST: the name is taken. EAGAIN: a rival swapped its own folder in
      // under the name before it was opened. ENOENT: a clean-up took the
      // folder before it was opened (or the temporary directory is gone,
      // which the last attempt then reports).
      lastError = error.code();
      if (lastError == EEXIST || lastError == EAGAIN || lastError == ENOENT) continue;
      // ENOTSUP: the folder was made, but not with its owner or mode (and
      // removed again); EPERM: the mode could not even be set. Either way no
      // folder there can be private.
      if (lastError == ENOTSUP || lastError == EPERM)
        throw SystemError(texts::kShown.cannotUseTemporary, temporary, lastError,
                          texts::kShown.temporaryCannotBePrivate());
      throw SystemError(texts::kShown.cannotUseTemporary, temporary, lastError);
    }
    const auto giveUp = [&] {
      try {
        fm::removeOwn(temporary_, unlocked, *made);
      } catch (const SystemError&) {
      }
    };
    // Busy: a clean-up holds it and is removing it. Locked, but the name
    // leads elsewhere: a clean-up had it first and took it away.
    if (fm::tryLock(*made) == fm::LockState::busy || !fm::leadsTo(temporary_, unlocked, *made)) continue;
    try {
      fm::rename(temporary_, unlocked, name);
    } catch (const SystemError& error) {
      lastError = error.code();
      giveUp();
      // ENOENT: a clean-up took it before the lock. EEXIST: the real name is
      // taken.
      if (lastError == ENOENT || lastError == EEXIST) continue;
      throw SystemError(texts::kShown.cannotUseTemporary, temporary, lastError);
    }
    name_ = name;
    directory_.emplace(std::move(*made).at(temporary / name));
    requireInPlace();
    return;
  }
  throw SystemError(texts::kShown.cannotUseTemporary, temporary, lastError);
}

Staging::~Staging() {
  try {
    fm::removeOwn(temporary_, name_, *directory_);
  } catch (const SystemError&) {
  } catch (const InstallError&) {
  }
}

void Staging::requireInPlace() const {
  if (!fm::leadsTo(temporary_, name_, *directory_)) fail(texts::kShown.stagingReplaced(temporary_.location().string()));
}

}  // namespace vostrel
