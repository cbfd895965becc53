// The dialogue's stand-in for the macOS link check (scripts/macos_compile.sh).
// The check links the real app/main.cpp and the real command line with the
// product's objects that need no Qt, for which there is no macOS build here;
// this stands where the Qt dialogue would. It asks the platform lookups what
// the dialogue asks, so that each of them must be defined, with the
// signature its header states, for the program to link; the dialogue's
// steps the command line calls are stood in for with the engine's own
// values.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/dialogue.h"
#include "app/display.h"
#include "app/gui.h"
#include "app/platform.h"

namespace vostrel {

int gui(int argc, char** argv, Layout) {
  if (whyNoDisplay(argc, argv)) return 1;
  const auto running = runningApplications();
  const bool blender = std::any_of(running.begin(), running.end(), isBlender);
  return payloadLocation() && !blender ? 0 : 1;
}

DialogueInputs processInputs(Layout layout) {
  DialogueInputs inputs;
  inputs.layout = layout;
  inputs.runningApplications = [] { return runningApplications(); };
  inputs.payload = [] { return payloadLocation(); };
  return inputs;
}

Engine engineFor(const DialogueInputs& inputs) {
  return Engine{inputs.home ? inputs.home() : std::filesystem::path("/"), inputs.app};
}

void refuseCustomScripts(const DialogueInputs&) {}

std::pair<std::string, std::string> installWithoutBoxes(const DialogueInputs& inputs, const std::string& version,
                                                        const std::optional<std::string>&) {
  const Engine engine = engineFor(inputs);
  for (const Target& target : engine.discover())
    if (target.version == version) engine.checkTarget(target);
  return {};
}

std::pair<std::string, std::string> uninstallWithoutBoxes(const DialogueInputs& inputs, const std::string& version,
                                                          const std::optional<std::string>&) {
  const Engine engine = engineFor(inputs);
  for (const Target& target : engine.discover())
    if (target.version == version) engine.uninstall(target);
  return {};
}

std::pair<std::string, std::string> errorBox(std::exception_ptr) { return {}; }

}  // namespace vostrel
