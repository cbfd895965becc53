#include "app/display.h"

#include "base/texts.h"

namespace vostrel {

// Qt's macOS platform (cocoa) always has a screen to draw on: a logged-in
// user's session, where an application bundle is started, has one.
std::optional<std::string> whyNoDisplay(int, char**) { return std::nullopt; }

std::string noDisplayLine() {
  return texts::kShown.noDisplay("") + texts::kEnglishBeside.noDisplay(texts::kEnglishBeside.noDisplayReasonMac(),
                                                                        texts::kEnglishBeside.noDisplayInsteadMac());
}

}  // namespace vostrel
