// What one run of the installer takes from the world and does without a
// box: the inputs of this process, the engine over them, the refusal of a
// custom scripts folder, the installation and uninstallation the command line
// asks for, and the words of the success and error boxes. Needs no toolkit,
// so that the command line (app/command_line.cpp) runs and links without Qt;
// the boxes themselves are the dialogue's (app/dialogue.h).
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform.h"
#include "engine/engine.h"

namespace vostrel {

// Everything the dialogue takes from the world around it. The program fills
// it from its own process (processInputs); a test fills it with a fake home,
// environment, process list and payload.
struct DialogueInputs {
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
  // Which layout of Blender's folders the engine reads, and what the
  // system's own layout reads besides the home (asked for with the home).
  Layout layout = Layout::macos;
  std::function<Surroundings()> surroundings = [] { return Surroundings{}; };
};

// This process's inputs for `layout`: fm::homeDirectory(),
// "/Applications/Blender.app", the process environment, and the system's
// running applications and payload location (platform.h). For the system's
// own layout the home is resolved (a home reached through a link, such as
// /home on some systems, would make the guard refuse every folder in it),
// and the surroundings come from $XDG_CONFIG_HOME, $XDG_DATA_HOME and $PATH.
DialogueInputs processInputs(Layout layout = Layout::macos);

// The engine the dialogue and the command line work with: the inputs'
// home, application, layout and surroundings.
Engine engineFor(const DialogueInputs& inputs);

// The refusal of a non-empty BLENDER_USER_SCRIPTS (an InstallError), before
// anything is looked at. In the Linux layout it also says where the add-on's
// own ZIP is, which it asks the user to install by hand (the inputs' payload,
// when there is one).
void refuseCustomScripts(const DialogueInputs& inputs);

// The places discovery found for exactly `version` ("5.2", not "5.2.0"),
// in its order; with `place`, only the one whose folder is exactly that text,
// as --list prints it. Throws texts::kShown.notDetected when there is none.
std::vector<Target> placesOf(const std::vector<Target>& targets, const std::string& version,
                             const std::optional<std::string>& place = std::nullopt);

// The first of `places` the target check accepts. When it accepts none,
// throws the first one's refusal: the place the user would have got.
Target firstAccepted(const Engine& engine, const std::vector<Target>& places);

// The installation of `version` without any box, for the command line: the
// first place discovery offers for exactly that version that the check
// accepts (or exactly `place`), installed with the consent the command gave.
// Returns the success box's title and text; throws what the error box would
// show.
std::pair<std::string, std::string> installWithoutBoxes(const DialogueInputs& inputs, const std::string& version,
                                                        const std::optional<std::string>& place = std::nullopt);

// The uninstallation of `version` for the command line: the add-on of the
// place installWithoutBoxes would choose moved into a new backup entry
// (Engine::uninstall). Returns the title and text of its success; throws
// what the error box would show.
std::pair<std::string, std::string> uninstallWithoutBoxes(const DialogueInputs& inputs, const std::string& version,
                                                          const std::optional<std::string>& place = std::nullopt);

// The success box's text for an installation into `destination`, with the
// backup entry's path when one was made.
std::string doneText(const std::filesystem::path& destination, const std::optional<std::filesystem::path>& backup);

// The error box's title and what it shows for an error the dialogue
// caught: an InstallError's message, a platform error's sentence, or a
// sentence of ours for anything else.
std::pair<std::string, std::string> errorBox(std::exception_ptr error);

}  // namespace vostrel
