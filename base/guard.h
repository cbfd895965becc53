// The path-chain guard: nothing the installer reads or writes may lie at or
// below a symbolic link.
#pragma once

#include <filesystem>

#include "base/fs.h"

namespace vostrel {

// Whether something is at `location`, as the installer asks it before every
// read and write: stat(2) of the path succeeds. A final link is followed, so
// a dangling link reads as absent (safeChain still catches the link), and
// anything stat cannot answer (no search permission on a folder above it, a
// name too long) reads as absent too. Never fails, unlike
// std::filesystem::exists, which throws for every answer but "not there".
// Call it as vostrel::exists: with a path argument, an unqualified call also
// finds std::filesystem::exists by argument-dependent lookup and is
// ambiguous.
bool exists(const std::filesystem::path& location);

// Throws InstallError texts::kShown.linkRefused (base/texts.h) naming the deepest
// linked component when `location` or any directory above it is a symbolic
// link. Components that do not exist or cannot be examined are passed over;
// "/" is never looked at. `location` may name something that does not exist
// yet.
void safeChain(const std::filesystem::path& location);

}  // namespace vostrel
