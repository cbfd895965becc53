#include "app/platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include "base/version.h"

namespace vostrel {

namespace {

constexpr const char* kResourceFolder = "share/vostrel-installer";

std::optional<std::string> readLink(const std::string& link) {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::optional<std::string> readName(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool allDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

}  // namespace

std::vector<RunningApplication> runningApplications() {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return {};

  std::vector<std::pair<long, RunningApplication>> found;
  while (const dirent* entry = readdir(proc.get())) {
    if (!allDigits(entry->d_name)) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    RunningApplication application{readLink(folder + "/exe"), readName(folder + "/comm")};
    // A process that ended between the listing and the reads leaves nothing.
    if (!application.identifier && !application.name) continue;
    found.emplace_back(std::stol(entry->d_name), std::move(application));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<RunningApplication> result;
  result.reserve(found.size());
  for (auto& [pid, application] : found) result.push_back(std::move(application));
  return result;
}

bool isBlender(const RunningApplication& application) {
  if (application.identifier && lowered(*application.identifier).find("blender") != std::string::npos) return true;
  return application.name && lowered(*application.name) == "blender";
}

std::optional<std::filesystem::path> programPath() {
  const auto link = readLink("/proc/self/exe");
  if (!link) return std::nullopt;
  return std::filesystem::path(*link);
}

std::optional<std::filesystem::path> payloadBeside(const std::filesystem::path& program) {
  const std::filesystem::path candidate = program.parent_path().parent_path() / kResourceFolder /
                                          (std::string(kPayloadStem) + "." + kPayloadExtension);
  struct stat info {};
  if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return candidate;
}

}  // namespace vostrel
