// What starting a program asks of each system, one file per system:
// archive/runner-linux.cpp and archive/runner-macos.cpp. Internal to the
// layer (runner.cpp).
#pragma once

#include <spawn.h>

#include <optional>
#include <string>

namespace vostrel::runner::system {

// What the started program gets of the installer's descriptors beyond its
// standard input and output and the standard error `run` hands over: on
// macOS nothing (POSIX_SPAWN_CLOEXEC_DEFAULT closes the rest in the child,
// whatever a library opened without close-on-exec); on Linux no setting is
// added.
// 0, or the errno value that says why the setting could not be made.
int handOverOnly(posix_spawnattr_t& attributes, posix_spawn_file_actions_t& actions);

// Makes a pipe whose two ends close on exec: ends[0] reads, ends[1] writes.
// 0, or the errno value that says why there is none.
int closeOnExecPipe(int (&ends)[2]);

// The system's name of `signal` with its "SIG": "SIGXFSZ" for SIGXFSZ.
// Nothing for a number the system names no signal (Linux: a real-time
// signal; macOS: one outside 1 to NSIG - 1).
std::optional<std::string> signalName(int signal);

}  // namespace vostrel::runner::system
