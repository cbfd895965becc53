// What the dialogue needs from the system: the running applications and the
// payload archive that ships with the program. The lookups themselves differ
// per system (platform-linux.cpp, platform-macos.cpp); the rules they apply
// are here, the same everywhere, so that both are tested on any system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vostrel {

// One running process as the dialogue sees it. Either part may be unknown
// (another user's process hides its executable; a macOS program outside an
// application bundle has no bundle identifier).
struct RunningApplication {
  // Linux: the executable's resolved path. macOS: the bundle identifier the
  // system's list of running applications gives the process (NSWorkspace).
  std::optional<std::string> identifier;
  std::optional<std::string> name;  // the process name, as in `ps -o comm`
};

// ---- Per system ----------------------------------------------------------

// Every running process in ascending process id order (Linux: /proc; macOS:
// libproc, with NSWorkspace's bundle identifiers, so that no file of another
// application is opened). Processes that end while they are read are left
// out; never fails (a list that cannot be read is empty).
std::vector<RunningApplication> runningApplications();

// The resolved path of this program (Linux: /proc/self/exe; macOS:
// _NSGetExecutablePath); nothing when it cannot be read.
std::optional<std::filesystem::path> programPath();

// Where the payload of this program lies: payloadBeside (Linux) or
// payloadInBundle (macOS) of programPath(). Nothing when it is missing; the
// working directory is never looked at.
std::optional<std::filesystem::path> payloadLocation();

// ---- The same on every system ----------------------------------------------

// Whether `application` is a Blender: its identifier, lower-cased, contains
// "blender", or else its name, lower-cased, is exactly "blender".
// "/opt/Blender-5.2/blender" => yes; name "Blender" => yes; name
// "Blender Launcher" with identifier "/usr/bin/python3" => no.
bool isBlender(const RunningApplication& application);

// The payload resource "Vostrel-<version>" + ".zip" that belongs to the program at
// `program`: <program's folder>/../share/vostrel-installer/Vostrel-<version>.zip,
// the same relative place in the build tree and in an installed tree. Nothing
// when no regular file is there.
std::optional<std::filesystem::path> payloadBeside(const std::filesystem::path& program);

// The application bundle whose main executable `executable` is: the folder
// named "*.app" above Contents/MacOS/<executable>. Nothing for any other
// place, also for other files inside a bundle.
// "/Applications/Blender.app/Contents/MacOS/Blender" => "/Applications/Blender.app";
// "/Applications/Blender.app/Contents/Resources/python3" => nothing.
std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path& executable);

// The payload resource of the bundled program at `program`:
// <bundle>/Contents/Resources/Vostrel-<version>.zip. Nothing when the
// program is not a bundle's main executable or no regular file is there.
std::optional<std::filesystem::path> payloadInBundle(const std::filesystem::path& program);

}  // namespace vostrel
