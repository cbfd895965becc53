// The rules the Linux display probe (display-linux.cpp) follows, apart from
// the probe itself so that they can be held against Qt's own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vostrel {

// A process environment variable by name; nothing when it is not set.
using Variable = std::function<std::optional<std::string>(const char* name)>;

// The platform plugins Qt 6.4's QGuiApplication tries for these arguments,
// in its order, lower-cased and without their ":options": "-platform" (or
// "--platform") from the arguments, else a non-empty QT_QPA_PLATFORM, else
// "xcb", after "wayland" when WAYLAND_DISPLAY is set (even empty) or
// XDG_SESSION_TYPE is "wayland". A list such as "wayland;xcb" is tried in
// order, the first that starts wins.
// {"app"}, nothing set => {"xcb"}; QT_QPA_PLATFORM "Wayland-EGL:x=1;xcb" =>
// {"wayland-egl", "xcb"}; {"app", "-platform", "offscreen"} => {"offscreen"}.
std::vector<std::string> qtPlatforms(const std::vector<std::string>& arguments, const Variable& variable);

}  // namespace vostrel
