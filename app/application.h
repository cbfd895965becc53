// The application as the desktop and the toolkit know it: its name, display
// name, version, desktop entry and icon.
#pragma once

namespace vostrel {

// Names the running application and gives its windows the installer's icon
// (applicationIcon, app/icon.h) where the system shows one
// (app/window_icon.h); makes the boxes' accessory lists known to screen
// readers by their names (nameAccessoryLists, app/alert.h). Needs a
// QApplication and comes before the first list is made.
void setUpApplication();

}  // namespace vostrel
