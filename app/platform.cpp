#include "app/platform.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>

#include "base/fs.h"
#include "base/version.h"

namespace vostrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kResourceFolder = "share/vostrel-installer";
constexpr const char* kIdentifierKey = "CFBundleIdentifier";

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string payloadName() { return std::string(kPayloadStem) + "." + kPayloadExtension; }

std::optional<fs::path> regularFile(const fs::path& candidate) {
  struct stat info {};
  if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return candidate;
}

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

}  // namespace

bool isBlender(const RunningApplication& application) {
  if (application.identifier && lowered(*application.identifier).find("blender") != std::string::npos) return true;
  return application.name && lowered(*application.name) == "blender";
}

std::optional<fs::path> payloadBeside(const fs::path& program) {
  return regularFile(program.parent_path().parent_path() / kResourceFolder / payloadName());
}

std::optional<fs::path> enclosingBundle(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path bundle = contents.parent_path();
  const std::string name = bundle.filename().string();
  if (!executable.has_filename() || macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
  // Bundle extensions are matched without regard to case, as the Finder does.
  if (name.size() <= 4 || lowered(name.substr(name.size() - 4)) != ".app") return std::nullopt;
  return bundle;
}

std::optional<std::string> bundleIdentifier(std::string_view infoPlist) {
  if (infoPlist.empty() || infoPlist.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(infoPlist.size());
  // plist_from_xml and plist_from_bin keep one signature across libplist's
  // versions; plist_from_memory gained a parameter in 2.3.
  plist_t parsed = nullptr;
  if (plist_is_binary(infoPlist.data(), length))
    plist_from_bin(infoPlist.data(), length, &parsed);
  else
    plist_from_xml(infoPlist.data(), length, &parsed);
  const Plist root(parsed);
  if (root == nullptr || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t entry = plist_dict_get_item(root.get(), kIdentifierKey);
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(entry, &text);
  if (text == nullptr) return std::nullopt;
  std::string value(text);
  std::free(text);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> identifierOf(const fs::path& executable) {
  const std::optional<fs::path> bundle = enclosingBundle(executable);
  if (!bundle) return std::nullopt;
  try {
    return bundleIdentifier(fm::readFile(*bundle / "Contents/Info.plist"));
  } catch (const std::exception&) {
    // Another user's bundle may be unreadable: the application is still
    // listed, by its name alone.
    return std::nullopt;
  }
}

std::optional<fs::path> payloadInBundle(const fs::path& program) {
  const std::optional<fs::path> bundle = enclosingBundle(program);
  if (!bundle) return std::nullopt;
  return regularFile(*bundle / "Contents/Resources" / payloadName());
}

}  // namespace vostrel
