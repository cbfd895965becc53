#include "app/display.h"

namespace vostrel {

// Qt's macOS platform (cocoa) always has a screen to draw on: a logged-in
// user's session, where an application bundle is started, has one.
bool displayAvailable(int, char**) { return true; }

}  // namespace vostrel
