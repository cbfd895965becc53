// What the file-system layer asks of each system, one file per system:
// base/fs-linux.cpp and base/fs-macos.cpp. Internal to the layer (fs.cpp).
//
// Each call answers as the system call it wraps: a descriptor or 0, or -1
// with errno set.
#pragma once

#include <sys/types.h>

namespace vostrel::fm::system {

// Opens the directory at `path` (absolute, or relative to the working
// directory) only to act inside it with *at() calls, without following a
// symbolic link in any component: ELOOP when one is met. Close-on-exec. Where
// the system allows it, neither read nor search permission on the directory
// itself is needed to open it.
int openDirectory(const char* path);

// Opens `name` in the directory `parent` the same way, for the walk below.
int openDirectoryAt(int parent, const char* name);

// renameat that never replaces: EEXIST when `toName` exists in `toDirectory`.
int renameExclusive(int fromDirectory, const char* fromName, int toDirectory, const char* toName);

// Sets the permission bits of `name` in `directory`, the item itself: ELOOP
// when it is a symbolic link, which is never followed.
int setMode(int directory, const char* name, mode_t mode);

// Shared by both systems, in fs.cpp: opens `path` by walking from "/" (or the
// working directory) one component at a time with openDirectoryAt, so that no
// component can be a link. The way on a kernel that cannot resolve a whole
// path without links in one call, or that refuses to.
int walkToDirectory(const char* path);

// Whether a test asked for the walk in every case (fm::setComponentWalk).
bool componentWalkForced();

}  // namespace vostrel::fm::system
