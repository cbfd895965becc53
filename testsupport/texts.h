// The texts the tests expect the installer to say: the catalogue it reads
// (base/texts.h), filled with the values the tests use. The minimum Blender
// version, 5.2, and the add-on's version, 0.3.0, are written here as the
// tests' own figures, not read from the product, so that a wrong figure in a
// sentence fails a test. The catalogue's words are held to the tests' own
// copy (testsupport/messages.h) by base/texts_test.cpp.
//
// A test that expects one text filled with its own values calls the
// catalogue, kShown.notDirectory(path.string()); what stands here is what
// several tests expect alike: the texts with fixed figures and those made of
// several texts.
#pragma once

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/texts.h"
#include "testsupport/messages.h"

namespace vostrel::testing::texts {

using vostrel::texts::kEnglishBeside;
using vostrel::texts::kShown;

inline constexpr char kMinimumVersion[] = "5.2";
inline constexpr char kAddonVersion[] = "0.3.0";

// Stands for what a test cannot know in a text it expects: what an extractor
// wrote, the name of the backup entry a race left.
inline constexpr char kAnything[] = "\x01";

// Whether `message` is `expected` with anything, or nothing, in place of
// each kAnything.
inline bool saidBy(const std::string& message, const std::string& expected) {
  std::vector<std::string> pieces{""};
  for (const char c : expected) {
    if (c == kAnything[0])
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  if (pieces.size() == 1) return message == expected;
  if (message.size() < pieces.front().size() + pieces.back().size() || !message.starts_with(pieces.front()) ||
      !message.ends_with(pieces.back()))
    return false;
  std::size_t at = pieces.front().size();
  const std::size_t end = message.size() - pieces.back().size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    at = message.find(pieces[i], at);
    if (at == std::string::npos || at + pieces[i].size() > end) return false;
    at += pieces[i].size();
  }
  return true;
}

// Whether `message` is `text` with any value.
inline bool saidBy(const std::string& message, const Text<1>& text) { return saidBy(message, text(kAnything)); }

// Refusals of the target.
inline const std::string kNotDetected = kShown.notDetected(kMinimumVersion);

// Where discovery found a version: the source of a Target, on a Mac.
inline const std::string kUser = kShown.foundUserConfiguration();
inline const std::string kUserBelow = kShown.foundBelowMinimum(kUser, kMinimumVersion);
inline const std::string kBoth = kUser + kShown.foundSeparator() + kShown.foundApplication();
inline const std::string kApp = kShown.foundFirstTime(kShown.foundApplication());

// What the Linux layout says when it offers nothing to install into.
inline const std::string kNothingFoundLinux = kShown.nothingFoundLinux(kMinimumVersion);
inline std::string allBelowMinimum(const std::string& versions) {
  return kShown.allBelowMinimum(kMinimumVersion, versions);
}

// The installation's failures that join two texts: the add-on's place, empty
// when the installation looked, filled meanwhile by another installation that
// finished first; a temporary folder whose file system keeps no owner or mode
// (exFAT, FAT); the temporary folder the system would not let it use; an
// Info.plist that is no property list at all.
inline std::string placeTakenByAnother(const std::filesystem::path& addon) {
  return kShown.cannotPlaceAddon(addon.string(), kShown.addonPlacedByAnother());
}
inline std::string temporaryNotPrivate(const std::filesystem::path& temporary) {
  return kShown.cannotUseTemporary(temporary.string(), kShown.temporaryCannotBePrivate());
}
inline std::string useTemporary(const std::filesystem::path& temporary, int code) {
  return kShown.cannotUseTemporary(temporary.string(), std::strerror(code));
}
inline std::string notAPropertyList(const std::filesystem::path& plist) {
  return kShown.cannotParsePropertyList(plist.string(), kShown.notAPropertyList());
}

// The dialogue's boxes and the command line's lines. The display name is not
// the catalogue's (base/version.h reads it from the build): the tests take it
// from their copy.
inline const std::string kCopiedDisplayName(copy::kElsewhere[0].text);
inline const std::string kChoiceTitle = kShown.nameAndVersion(kCopiedDisplayName, kAddonVersion);
inline const std::string kChoiceText = kShown.choiceText(kMinimumVersion, kAddonVersion);
inline const std::string kConfirmTitle = kShown.confirmTitle(kAddonVersion);
// The success box's text: the add-on's place, and the backup entry when the
// old add-on was backed up.
inline std::string doneTextOf(const std::filesystem::path& addon,
                              const std::optional<std::filesystem::path>& backup = {}) {
  return kShown.doneText(kAddonVersion, addon.string(), backup ? kShown.backupNote(backup->string()) : "");
}
// The Linux layout's BLENDER_USER_SCRIPTS refusal, with where the add-on's
// own ZIP is.
inline std::string customScriptsWithZip(const std::filesystem::path& zip) {
  return kShown.customScriptsWithZip(kShown.customScripts(), zip.string());
}
// The one line on standard error when no window can be shown (Linux).
inline const std::string kNoDisplayLine =
    kShown.noDisplay(kShown.noDisplayInsteadLinux()) +
    kEnglishBeside.noDisplay(kEnglishBeside.noDisplayReasonLinux(), kEnglishBeside.noDisplayInsteadLinux());

// A Blender user folder of another user's: its owner, the user the installer
// runs as, the folder; an owner without a name is "#" and the number, quoted
// for the shell in the sudo command.
inline std::string otherUsersFolder(const std::string& owner, const std::string& self,
                                    const std::filesystem::path& folder) {
  const std::string word = owner.starts_with('#') ? "'" + owner + "'" : owner;
  return kShown.otherUsersFolder(owner, self, folder.string(), word);
}

}  // namespace vostrel::testing::texts
