#include "app/dialogue.h"

#include <QComboBox>
#include <QString>

#include <algorithm>
#include <exception>

#include "app/alert.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/texts.h"
#include "base/version.h"
#include "engine/engine.h"

namespace vostrel {

namespace {

constexpr int kListWidth = 520;
constexpr int kListHeight = 30;

// The version choice; the index of the chosen target, or nothing on cancel.
// `leftOut`: the places discovery refused, each said on a line of its own
// below the choice's text.
std::optional<size_t> chooseTarget(const std::vector<Target>& targets, const std::vector<Target>& leftOut) {
  QComboBox list;
  list.setObjectName("versions");
  list.setAccessibleName(QString::fromUtf8(texts::kShown.versionListName()));
  list.setFixedSize(kListWidth, kListHeight);
  for (const Target& target : targets) list.addItem(QString::fromStdString(target.label()));
  list.setCurrentIndex(0);
  std::string text = texts::kShown.choiceText(kMinimumBlenderText, kProductVersion);
  for (const Target& refused : leftOut)
    text += "\n" + texts::kShown.placeLeftOut(refused.root.string(), refused.refusal);
  if (alert(texts::kShown.nameAndVersion(kDisplayName, kProductVersion), text,
            {texts::kShown.nextButton(), texts::kShown.cancelButton()}, &list, AlertStyle::standard) != kFirstButton) {
    return std::nullopt;
  }
  return static_cast<size_t>(list.currentIndex());
}

// Every step of the dialogue up to the last box; a refusal or failure leaves
// as an exception for the error box.
void runAllSteps(const DialogueInputs& inputs) {
  refuseCustomScripts(inputs);

  const Engine engine = engineFor(inputs);
  const std::vector<Target> found = engine.discover();
  // A place discovery refused is not offered; the others are, and the
  // choice says why that one is missing.
  std::vector<Target> targets;
  std::vector<Target> leftOut;
  for (const Target& target : found) (target.refusal.empty() ? targets : leftOut).push_back(target);
  if (const std::optional<std::string> nothing = engine.nothingToOffer(targets)) {
    if (!leftOut.empty() && targets.empty() && !found.empty()) fail(leftOut.front().refusal);
    fail(*nothing);
  }

  const std::optional<size_t> chosen = chooseTarget(targets, leftOut);
  if (!chosen) return;
  const Target target = targets.at(*chosen);
  engine.checkTarget(target);

  const std::filesystem::path destination = target.place().addon;
  const std::vector<RunningApplication> running = inputs.runningApplications();
  const bool blender = std::any_of(running.begin(), running.end(), isBlender);
  const std::string plan = fm::fileExists(destination) ? texts::kShown.backupPlan() : texts::kShown.firstInstall();
  const std::string blenderNote = blender ? texts::kShown.blenderRunning() : texts::kShown.blenderMaybeRunning();
  const std::string confirmation = texts::kShown.confirmText(target.version, destination.string(), plan, blenderNote);
  if (alert(texts::kShown.confirmTitle(kProductVersion), confirmation,
            {texts::kShown.confirmButton(), texts::kShown.cancelButton()}) != kFirstButton)
    return;

  const std::optional<std::filesystem::path> payload = inputs.payload();
  if (!payload) fail(texts::kShown.noPayload());
  const std::optional<std::filesystem::path> backup = engine.install(target, *payload, true);

  alert(texts::kShown.doneTitle(), doneText(destination, backup));
}

}  // namespace

void dialogue(const DialogueInputs& inputs) noexcept {
  std::exception_ptr error;
  try {
    runAllSteps(inputs);
    return;
  } catch (...) {
    error = std::current_exception();
  }
  try {
    const auto [title, problem] = errorBox(error);
    alert(title, problem);
  } catch (...) {
    // Nothing is left to tell the user with; the dialogue still ends normally.
  }
}

}  // namespace vostrel
