// The dialogue's lookups on Linux: the process list and the program's own
// path from /proc.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include "app/platform.h"

namespace vostrel {

namespace {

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

std::optional<std::filesystem::path> programPath() {
  const auto link = readLink("/proc/self/exe");
  if (!link) return std::nullopt;
  return std::filesystem::path(*link);
}

std::optional<std::filesystem::path> payloadLocation() {
  const std::optional<std::filesystem::path> program = programPath();
  if (!program) return std::nullopt;
  return payloadBeside(*program);
}

}  // namespace vostrel
