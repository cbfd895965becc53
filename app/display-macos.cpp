#include "app/display.h"

namespace vostrel {

// Qt's macOS platform (cocoa) always has a screen to draw on: a logged-in
// user's session, where an application bundle is started, has one.
std::optional<std::string> whyNoDisplay(int, char**) { return std::nullopt; }

}  // namespace vostrel
