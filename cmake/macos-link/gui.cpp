// The boxes' stand-in for the macOS link check (scripts/macos_compile.sh).
// The check links the real app/main.cpp, the real command line and the
// session it runs on with the product's other objects that need no Qt, for
// which there is no macOS build here; this stands where the one entry point
// that opens the boxes would, gui() (app/gui.h). Like the real one, it asks
// the display probe first, so that its macOS half must be defined, with the
// signature its header states, for the program to link.
#include <optional>
#include <string>

#include "app/display.h"
#include "app/gui.h"

namespace vostrel {

int gui(int argc, char** argv, Layout) {
  const std::optional<std::string> why = whyNoDisplay(argc, argv);
  return why ? 1 : 0;
}

}  // namespace vostrel
