// What the dialogue needs from Linux: the running applications and the
// payload archive that ships beside the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vostrel {

// One running process as the dialogue sees it. Either part may be unknown
// (another user's process hides its executable).
struct RunningApplication {
  std::optional<std::string> identifier;  // the executable's resolved path
  std::optional<std::string> name;        // the process name, as in `ps -o comm`
};

// Every process listed in /proc at the time of the call, in ascending process
// id order. Processes that end while they are read are left out; never fails
// (an unreadable /proc gives an empty list).
std::vector<RunningApplication> runningApplications();

// Whether `application` is a Blender: its identifier, lower-cased, contains
// "blender", or else its name, lower-cased, is exactly "blender".
// "/opt/Blender-5.2/blender" => yes; name "Blender" => yes; name
// "Blender Launcher" with identifier "/usr/bin/python3" => no.
bool isBlender(const RunningApplication& application);

// The resolved path of this program (/proc/self/exe); nothing when it cannot
// be read.
std::optional<std::filesystem::path> programPath();

// The payload resource "Vostrel-<version>" + ".zip" that belongs to the program at
// `program`: <program's folder>/../share/vostrel-installer/Vostrel-<version>.zip,
// the same relative place in the build tree and in an installed tree. Nothing
// when no regular file is there.
std::optional<std::filesystem::path> payloadBeside(const std::filesystem::path& program);

}  // namespace vostrel
