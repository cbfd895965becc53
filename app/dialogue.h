// The installer dialogue: the fixed series of boxes from the environment
// check to the final report, over the real engine.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"

namespace vostrel {

// Everything the dialogue takes from the world around it. The program fills
// it from its own process (systemSetting); a test fills it with a fake home,
// environment, process list and payload.
struct Setting {
  // The user's home directory, asked for only once the environment has
  // passed: a process without one gets the error box, not an abort.
  std::function<std::filesystem::path()> home;
  std::filesystem::path app{"/Applications/Blender.app"};  // where a Blender bundle would be
  // The value of an environment variable; nothing when it is not set, which
  // is not the same as set and empty.
  std::function<std::optional<std::string>(const std::string& name)> environment;
  // The running applications, asked for once the target is chosen.
  std::function<std::vector<RunningApplication>()> runningApplications;
  // The payload archive, looked for after the final confirmation; nothing
  // when the installer lacks it.
  std::function<std::optional<std::filesystem::path>()> payload;
};

// This process's setting: fm::homeDirectory(), "/Applications/Blender.app",
// the process environment, and the system's running applications and payload
// location (platform.h).
Setting systemSetting();

// Runs the dialogue once, from the BLENDER_USER_SCRIPTS check to the success
// or error box. Needs a QApplication. Never throws: every failure ends in the
// one error box, and cancelling either choice ends it without a write.
void dialogue(const Setting& setting) noexcept;

}  // namespace vostrel
