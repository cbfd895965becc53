// Whether the dialogue can show a window at all, asked before Qt starts for
// real (display-linux.cpp, display-macos.cpp).
#pragma once

namespace vostrel {

// Linux: a platform plugin was chosen, or DISPLAY or WAYLAND_DISPLAY is set,
// and Qt's platform starts with these arguments (tried in a child process,
// since Qt aborts a process whose platform fails). macOS: always, as Qt's
// macOS platform always has a screen.
bool displayAvailable(int argc, char** argv);

}  // namespace vostrel
