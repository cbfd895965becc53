// The install engine's values: the Blender versions it may install into and
// the engine that discovers, checks and installs.
//
// Locations are absolute std::filesystem::path values without a trailing "/".
// Every refusal is an InstallError with its finished message; errors of the
// file-system layer pass through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/extractor.h"

namespace vostrel {

// The add-on's minimum Blender version in its canonical text. Nothing else in
// the program spells it.
inline constexpr char kMinimumBlenderText[] = "5.2";

// The same version as a pair, read from the text when the program is
// compiled: "5.2" => (5, 2). A text that is not two numbers without leading
// zeros joined by one "." does not compile.
inline constexpr std::pair<std::int64_t, std::int64_t> kMinimumBlender = [] {
  std::pair<std::int64_t, std::int64_t> version{0, 0};
  std::int64_t* part = &version.first;
  std::size_t digits = 0;
  for (const char* c = kMinimumBlenderText; *c != '\0'; ++c) {
    if (*c == '.' && part == &version.first && digits > 0) {
      part = &version.second;
      digits = 0;
    } else if (*c >= '0' && *c <= '9' && !(digits == 1 && *part == 0)) {
      *part = *part * 10 + (*c - '0');
      ++digits;
    } else {
      throw "kMinimumBlenderText is not <major>.<minor>";
    }
  }
  if (part != &version.second || digits == 0) throw "kMinimumBlenderText is not <major>.<minor>";
  return version;
}();

// The add-on's folder name below a version's "scripts/addons".
inline constexpr char kAddonName[] = "vostrel";

// Where the add-on of one Blender version goes, all derived from the
// version's user directory in one place, so that the place a check proved is
// the place an installation writes:
// "/h/Blender/5.2/./" => root "/h/Blender/5.2",
// addons "/h/Blender/5.2/scripts/addons", addon ".../scripts/addons/vostrel",
// backups "/h/Blender/5.2/vostrel_backups".
struct AddonPlace {
  std::filesystem::path root;     // the user directory, standardised
  std::filesystem::path addons;   // root + "scripts/addons"
  std::filesystem::path addon;    // addons + "vostrel"
  std::filesystem::path backups;  // root + "vostrel_backups"
};

// One installable Blender version: its canonical version text ("5.2"), its
// per-user directory and a label of where it was found. On Linux one version
// may stand more than once, each time with another user directory (that of
// Blender's own folders, of its Flatpak, of its Snap).
struct Target {
  std::string version;
  std::filesystem::path root;
  std::string source;
  // Why this place is refused whatever the check finds in it (a link on its
  // way, another user's folder or mount), as the refusal's message; empty
  // when it is not. Discovery lists a refused place beside the others.
  std::string refusal{};

  // The version list's line: texts::kShown.targetLabel (base/texts.h) with the
  // version and the source.
  std::string label() const;
  // The add-on's place below root, with "." and ".." folded lexically.
  AddonPlace place() const;
};

// Which way Blender's folders are laid out where the engine looks.
enum class Layout {
  // The Mac's: ~/Library/Application Support/Blender/<version> and the
  // application bundle `app`. Readable on every system, so that the whole
  // flow runs and is tested anywhere.
  macos,
  // This system's own (engine/layout-<system>.cpp): on Linux, Blender's XDG
  // folders, its Flatpak and Snap folders and the installed Blenders; on a
  // Mac, the Mac's again.
  system,
};

// The name of this system's own layout on the command line: "linux" on
// Linux, "macos" on a Mac.
const char* systemLayoutName();

// What the system's own layout reads besides the home folder. The program
// takes it from its environment once; a test gives its own, with a fake
// root for the system's folders.
struct Surroundings {
  std::optional<std::filesystem::path> configHome;  // $XDG_CONFIG_HOME, when set and absolute
  std::optional<std::filesystem::path> dataHome;    // $XDG_DATA_HOME, when set and absolute
  std::vector<std::filesystem::path> searchPath;    // the absolute folders of $PATH, in order
  std::filesystem::path root{"/"};                  // where /usr, /snap and /var are
};

struct Engine {
  const std::filesystem::path home;  // the user's home directory
  const std::filesystem::path app;   // the Blender application bundle (the Mac layout)
  // The program that unpacks the payload, handed the platform extractor's
  // arguments (extractCommand). The installer and the self-test always use
  // the platform's tool; a test may put a stand-in here that changes what was
  // unpacked, to show that the proof after extraction catches it.
  const std::filesystem::path extractor = kExtractor;
  const Layout layout = Layout::macos;
  const Surroundings surroundings{};

  // home + "Library/Application Support/Blender", computed on each use.
  std::filesystem::path base() const;

  // "5.2" => (5, 2); "05.02.1rc" => (5, 2); "5.100", "1.9", "5" => nothing.
  static std::optional<std::pair<std::int64_t, std::int64_t>> version(std::string_view text);
  // version(text) >= (5, 2)
  static bool supported(std::string_view text);

  // The installable versions, "5.2" first, then newest first, of the
  // engine's layout. Read-only. The Mac layout:
  // Throws InstallError when the base or a version directory lies below a
  // link; SystemError when the base cannot be listed or Info.plist cannot be
  // read, and SystemError texts::kShown.cannotParsePropertyList on Info.plist,
  // with the reason texts::kShown.notAPropertyList (base/texts.h), when it is not a
  // property list at all (a platform error, never an InstallError). A
  // property list of another shape is ignored.
  // The Linux layout: see engine/layout-linux.cpp; a user directory below a
  // link is refused as on the Mac.
  std::vector<Target> discover() const;

  // The sentence for the error box when `targets` (discover's answer) offer
  // nothing to install into; nothing when they do. The Mac layout: only an
  // empty list. The Linux layout also a list of versions that all lie below
  // the minimum, for which it says so instead of asking to open Blender.
  std::optional<std::string> nothingToOffer(const std::vector<Target>& targets) const;

  // Returns only when `target` may receive the add-on. Read-only. Throws
  // InstallError with the refusal's message, or passes on an error of
  // discover() or of an attribute read. After the location test it works on
  // the standardised root, the one it has proved: base() / version in the
  // Mac layout, the root of a target discovery found in the system's.
  void checkTarget(const Target& target) const;

  // Installs the add-on from the archive at `payload`; returns the backup
  // entry when an existing add-on was moved aside.
  std::optional<std::filesystem::path> install(const Target& target,
                                               const std::filesystem::path& payload,
                                               bool confirmed) const;

  // Moves the add-on out of `target`'s place into a new entry of its backup
  // folder, the way install() moves an old one aside, and returns that
  // entry; nothing is ever deleted. The same check as install() first (an
  // unidentified `vostrel` is refused); InstallError texts::kShown.nothingToRemove
  // when the place holds no add-on.
  std::filesystem::path uninstall(const Target& target) const;
};

// Whether the text of an add-on's __init__.py identifies it as this add-on
// (engine/check.cpp): its bl_info names Vostrel as name and author.
bool identifiesVostrel(std::string_view text);

// What already stands in `target`'s add-on place, for a list a script
// reads (engine/discover.cpp): nothing ("") when no `vostrel` is there or
// the place is refused, the version its bl_info names ("0.3.0") when it
// identifies itself as this add-on, kUnknownAddon otherwise. Read-only.
inline constexpr char kUnknownAddon[] = "unknown";
std::string addonThere(const Target& target);

// The canonical text of a parsed version: (5, 10) => "5.10".
std::string canonicalVersion(std::pair<std::int64_t, std::int64_t> version);

}  // namespace vostrel
