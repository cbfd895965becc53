#include "app/platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "base/version.h"

namespace vostrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kResourceFolder = "share/vostrel-installer";

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<fs::path> regularFile(const fs::path& candidate) {
  struct stat info {};
  if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return candidate;
}

}  // namespace

bool isBlender(const RunningApplication& application) {
  if (application.identifier && lowered(*application.identifier).find("blender") != std::string::npos) return true;
  return application.name && lowered(*application.name) == "blender";
}

std::optional<fs::path> payloadBeside(const fs::path& program) {
  return regularFile(program.parent_path().parent_path() / kResourceFolder / kPayloadFileName);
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

std::optional<fs::path> payloadInBundle(const fs::path& program) {
  const std::optional<fs::path> bundle = enclosingBundle(program);
  if (!bundle) return std::nullopt;
  return regularFile(*bundle / "Contents/Resources" / kPayloadFileName);
}

}  // namespace vostrel
