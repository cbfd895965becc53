// The dialogue's stand-in for the macOS link check (scripts/macos_compile.sh).
// The check links the real app/main.cpp with the product's objects that need
// no Qt, for which there is no macOS build here; this stands where the Qt
// dialogue would, and asks the platform lookups what the dialogue asks, so
// that each of them must be defined, with the signature its header states,
// for the program to link.
#include <algorithm>

#include "app/display.h"
#include "app/gui.h"
#include "app/platform.h"

namespace vostrel {

int gui(int argc, char** argv) {
  if (whyNoDisplay(argc, argv)) return 1;
  const auto running = runningApplications();
  const bool blender = std::any_of(running.begin(), running.end(), isBlender);
  return payloadLocation() && !blender ? 0 : 1;
}

}  // namespace vostrel
