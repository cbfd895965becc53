#include "app/command_line.h"

#include <unistd.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/gui.h"
#include "app/session.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "base/version.h"
#include "base/write.h"
#include "engine/engine.h"

namespace vostrel {

namespace {

constexpr const char* kMacLayout = "macos";

enum class Action { dialogue, help, version, list, install, uninstall };

// The layout the program reads unless told otherwise: on a Mac the Mac
// layout itself, so that its installer runs exactly the design's way.
Layout defaultLayout() { return std::string_view(systemLayoutName()) == kMacLayout ? Layout::macos : Layout::system; }

struct Request {
  Action action = Action::dialogue;
  Layout layout = defaultLayout();
  std::string version;  // of --install and --uninstall
  std::optional<std::string> place;  // of --place: one folder, as --list prints it
};

// The layouts this system reads, its own first.
std::vector<std::string> layoutNames() {
  std::vector<std::string> names{systemLayoutName()};
  if (names.front() != kMacLayout) names.emplace_back(kMacLayout);
  return names;
}

// The usage in Chinese, then in English after a blank line.
std::string usage() {
  const std::string own = systemLayoutName();
  const bool macOnly = own == kMacLayout;
  const std::string layoutsChinese = macOnly ? std::string() : texts::kShown.usageLayouts(own);
  const std::string layoutsEnglish = macOnly ? std::string() : texts::kEnglishBeside.usageLayouts(own);
  return texts::kShown.usage(kProductVersion, layoutsChinese) + "\n" +
         texts::kEnglishBeside.usage(kProductVersion, layoutsEnglish);
}

// What is wrong with the command line, in Chinese and in English.
// What is wrong, in the catalogue's language and in English beside it.
struct UsageError {
  std::string shown;
  std::string english;
};

std::optional<Layout> layoutNamed(const std::string& name) {
  if (name == kMacLayout) return Layout::macos;
  if (name == systemLayoutName()) return Layout::system;
  return std::nullopt;
}

// A version as --list prints it, major.minor without leading zeros; a usage
// error otherwise, which says how to write it.
std::string versionOf(const std::string& text) {
  const std::optional<std::pair<std::int64_t, std::int64_t>> parsed = Engine::version(text);
  if (parsed && canonicalVersion(*parsed) == text) return text;
  const std::string given = printable(text);
  if (parsed)
    throw UsageError{texts::kShown.versionForm(given, canonicalVersion(*parsed)),
                     texts::kEnglishBeside.versionForm(given, canonicalVersion(*parsed))};
  throw UsageError{texts::kShown.versionNoForm(given, kMinimumBlenderText),
                   texts::kEnglishBeside.versionNoForm(given, kMinimumBlenderText)};
}

// "--layout macos" and "--layout=macos" alike.
std::string valueOf(const std::vector<std::string>& arguments, std::size_t& i, const std::string& option) {
  const std::string& argument = arguments[i];
  if (argument.size() > option.size() && argument.starts_with(option + "=")) return argument.substr(option.size() + 1);
  if (i + 1 >= arguments.size())
    throw UsageError{texts::kShown.missingValue(option), texts::kEnglishBeside.missingValue(option)};
  return arguments[++i];
}

bool isOption(const std::string& argument, const std::string& option) {
  return argument == option || argument.starts_with(option + "=");
}

Request parse(const std::vector<std::string>& arguments) {
  Request request;
  bool actionGiven = false;
  auto act = [&](Action action, const std::string& argument) {
    if (actionGiven)
      throw UsageError{texts::kShown.notCombinable(printable(argument)),
                       texts::kEnglishBeside.notCombinable(printable(argument))};
    actionGiven = true;
    request.action = action;
  };
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      act(Action::help, argument);
    } else if (argument == "--version") {
      act(Action::version, argument);
    } else if (argument == "--list") {
      act(Action::list, argument);
    } else if (isOption(argument, "--install")) {
      act(Action::install, "--install");
      request.version = versionOf(valueOf(arguments, i, "--install"));
    } else if (isOption(argument, "--uninstall")) {
      act(Action::uninstall, "--uninstall");
      request.version = versionOf(valueOf(arguments, i, "--uninstall"));
    } else if (isOption(argument, "--place")) {
      request.place = valueOf(arguments, i, "--place");
    } else if (isOption(argument, "--layout")) {
      const std::string name = printable(valueOf(arguments, i, "--layout"));
      const std::optional<Layout> layout = layoutNamed(name);
      if (!layout) {
        std::string known;
        for (const std::string& each : layoutNames()) known += (known.empty() ? "" : ", ") + each;
        throw UsageError{texts::kShown.unknownLayout(name, known), texts::kEnglishBeside.unknownLayout(name, known)};
      }
      request.layout = *layout;
    } else {
      throw UsageError{texts::kShown.unknownOption(printable(argument)),
                       texts::kEnglishBeside.unknownOption(printable(argument))};
    }
  }
  // A place is chosen only for an installation or an uninstallation.
  if (request.place && request.action != Action::install && request.action != Action::uninstall)
    throw UsageError{texts::kShown.placeWithoutInstall(), texts::kEnglishBeside.placeWithoutInstall()};
  return request;
}

// A refusal or failure, as the error box would show it; under another title
// where the command was no installation.
int refused(std::exception_ptr error, const std::optional<std::string>& title = std::nullopt) {
  const auto [boxTitle, text] = errorBox(error);
  writeAll(STDERR_FILENO, title.value_or(boxTitle) + "\n" + text + "\n");
  return kRefused;
}

// One line per target, in discovery's order: version, whether the target
// check accepts it, label, user folder, the Vostrel already there (its
// version, "unknown" for a `vostrel` that is not this add-on, or empty) and,
// when it is not installable, why. Then, when nothing is installable, the
// sentence the error box would show, on standard error, and status 1.
int list(const DialogueInputs& inputs) {
  try {
    refuseCustomScripts(inputs);
    const Engine engine = engineFor(inputs);
    const std::vector<Target> targets = engine.discover();
    std::string lines;
    std::optional<std::string> firstRefusal;
    bool installable = false;
    for (const Target& target : targets) {
      std::string why;
      try {
        engine.checkTarget(target);
        installable = true;
      } catch (...) {
        why = errorBox(std::current_exception()).second;
        if (!firstRefusal) firstRefusal = why;
      }
      lines += target.version + "\t" + (why.empty() ? "installable" : "not-installable") + "\t" + target.label() + "\t" +
               target.place().root.string() + "\t" + addonThere(target) + (why.empty() ? "" : "\t" + why) + "\n";
    }
    writeAll(STDOUT_FILENO, lines);
    if (const std::optional<std::string> nothing = engine.nothingToOffer(targets)) {
      writeAll(STDERR_FILENO, *nothing + "\n");
      return kRefused;
    }
    if (!installable) {
      writeAll(STDERR_FILENO, *firstRefusal + "\n");
      return kRefused;
    }
    return kSucceeded;
  } catch (...) {
    return refused(std::current_exception());
  }
}

int install(const DialogueInputs& inputs, const std::string& version, const std::optional<std::string>& place) {
  try {
    const auto [title, text] = installWithoutBoxes(inputs, version, place);
    writeAll(STDOUT_FILENO, title + "\n" + text + "\n");
    return kSucceeded;
  } catch (...) {
    return refused(std::current_exception());
  }
}

int uninstall(const DialogueInputs& inputs, const std::string& version, const std::optional<std::string>& place) {
  try {
    const auto [title, text] = uninstallWithoutBoxes(inputs, version, place);
    writeAll(STDOUT_FILENO, title + "\n" + text + "\n");
    return kSucceeded;
  } catch (...) {
    return refused(std::current_exception(), texts::kShown.removeErrorTitle());
  }
}

}  // namespace

int commandLine(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  Request request;
  try {
    request = parse(arguments);
  } catch (const UsageError& error) {
    writeAll(STDERR_FILENO, texts::kShown.usageError(error.shown) + texts::kEnglishBeside.usageError(error.english));
    return kUsageError;
  }
  switch (request.action) {
    case Action::help:
      writeAll(STDOUT_FILENO, usage());
      return kSucceeded;
    case Action::version:
      writeAll(STDOUT_FILENO, texts::kShown.versionLines(kProductVersion, kCopyright));
      return kSucceeded;
    case Action::list:
      return list(processInputs(request.layout));
    case Action::install:
      return install(processInputs(request.layout), request.version, request.place);
    case Action::uninstall:
      return uninstall(processInputs(request.layout), request.version, request.place);
    case Action::dialogue:
      break;
  }
  return gui(argc, argv, request.layout);
}

}  // namespace vostrel
