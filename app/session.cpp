#include "app/session.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "archive/extractor.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/texts.h"
#include "base/version.h"
#include "engine/engine.h"

namespace vostrel {

namespace {

// An environment variable's value as an absolute folder; nothing when it is
// unset, empty or relative (the XDG rule: such a value is ignored).
std::optional<std::filesystem::path> absoluteFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fm::standardized(value);
}

Surroundings systemSurroundings() {
  Surroundings surroundings;
  surroundings.configHome = absoluteFolder("XDG_CONFIG_HOME");
  surroundings.dataHome = absoluteFolder("XDG_DATA_HOME");
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      if (!folder.empty() && folder.front() == '/') surroundings.searchPath.emplace_back(std::string(folder));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return surroundings;
}

}  // namespace

std::string doneText(const std::filesystem::path& destination, const std::optional<std::filesystem::path>& backup) {
  const std::string backupNote = backup ? texts::kShown.backupNote(backup->string()) : std::string();
  return texts::kShown.doneText(kProductVersion, destination.string(), backupNote);
}

void refuseCustomScripts(const DialogueInputs& inputs) {
  const std::optional<std::string> scripts = inputs.environment("BLENDER_USER_SCRIPTS");
  if (!scripts || scripts->empty()) return;
  // The sentence sends the user to the add-on's own ZIP. A Mac user finds it
  // in the bundle; on Linux nothing shows it, so the Linux layout says where
  // it is (below /usr/share when installed from the package).
  const bool linuxLayout = inputs.layout == Layout::system && std::string_view(systemLayoutName()) != "macos";
  if (linuxLayout && inputs.payload) {
    if (const std::optional<std::filesystem::path> zip = inputs.payload())
      fail(texts::kShown.customScriptsWithZip(texts::kShown.customScripts(), fm::standardized(*zip).string()));
  }
  fail(texts::kShown.customScripts());
}

Engine engineFor(const DialogueInputs& inputs) {
  const std::filesystem::path home = inputs.home();
  return Engine{home, inputs.app, kExtractor, inputs.layout, inputs.surroundings()};
}

std::vector<Target> placesOf(const std::vector<Target>& targets, const std::string& version,
                             const std::optional<std::string>& place) {
  std::vector<Target> places;
  for (const Target& target : targets)
    if (target.version == version && (!place || target.root.string() == *place)) places.push_back(target);
  if (places.empty()) fail(texts::kShown.notDetected(kMinimumBlenderText));
  return places;
}

Target firstAccepted(const Engine& engine, const std::vector<Target>& places) {
  std::exception_ptr first;
  for (const Target& place : places) {
    try {
      engine.checkTarget(place);
      return place;
    } catch (const InstallError&) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  fail(texts::kShown.notDetected(kMinimumBlenderText));
}

namespace {

// The place the command line acts on: the first place of `version` (or the
// one `place` names) that the target check accepts.
Target commandLineTarget(const Engine& engine, const std::string& version, const std::optional<std::string>& place) {
  const std::vector<Target> targets = engine.discover();
  if (const std::optional<std::string> nothing = engine.nothingToOffer(targets)) fail(*nothing);
  return firstAccepted(engine, placesOf(targets, version, place));
}

}  // namespace

std::pair<std::string, std::string> installWithoutBoxes(const DialogueInputs& inputs, const std::string& version,
                                                        const std::optional<std::string>& place) {
  refuseCustomScripts(inputs);
  const Engine engine = engineFor(inputs);
  const Target chosen = commandLineTarget(engine, version, place);

  const std::optional<std::filesystem::path> payload = inputs.payload();
  if (!payload) fail(texts::kShown.noPayload());
  const std::optional<std::filesystem::path> backup = engine.install(chosen, *payload, true);
  return {texts::kShown.doneTitle(), doneText(chosen.place().addon, backup)};
}

std::pair<std::string, std::string> uninstallWithoutBoxes(const DialogueInputs& inputs, const std::string& version,
                                                          const std::optional<std::string>& place) {
  refuseCustomScripts(inputs);
  const Engine engine = engineFor(inputs);
  const Target chosen = commandLineTarget(engine, version, place);
  const std::filesystem::path entry = engine.uninstall(chosen);
  return {texts::kShown.removedTitle(), texts::kShown.removedText(chosen.place().addon.string(), entry.string())};
}

std::pair<std::string, std::string> errorBox(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const InstallError& caught) {
    return {texts::kShown.errorTitle(), caught.message};
  } catch (const SystemError& caught) {
    // A failed system call (the file-system layer, the extractor's launch,
    // the random source) already reads as a finished sentence of ours.
    return {texts::kShown.errorTitle(), caught.what()};
  } catch (...) {
    return {texts::kShown.errorTitle(), texts::kShown.unexpectedError()};
  }
}

DialogueInputs processInputs(Layout layout) {
  DialogueInputs inputs;
  inputs.layout = layout;
  inputs.home = fm::homeDirectory;
  if (layout == Layout::system) {
    inputs.home = [] {
      const std::filesystem::path home = fm::homeDirectory();
      return fm::realPath(home).value_or(home);
    };
    inputs.surroundings = systemSurroundings;
  }
  inputs.environment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  inputs.runningApplications = runningApplications;
  inputs.payload = payloadLocation;
  return inputs;
}

}  // namespace vostrel
