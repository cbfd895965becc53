#include "base/guard.h"

#include <string>

#include "base/error.h"
#include "base/fs.h"

namespace vostrel {

namespace {

constexpr const char* kLinkRefused = "路径包含符号链接，已停止：";

std::string withoutTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool exists(const std::filesystem::path& location) { return fm::fileExists(location); }

void safeChain(const std::filesystem::path& location) {
  // Walk from the location up to the top, one component at a time, and look
  // at each component itself. A trailing "/" would make the system resolve a
  // final link, so it is dropped first.
  const std::string text = withoutTrailingSlashes(location.string());
  if (text == "/") return;
  std::filesystem::path p = text;
  for (;;) {
    if (p.empty()) return;
    try {
      if (fm::attributes(p).type == fm::FileType::symbolicLink) fail(kLinkRefused + p.string());
    } catch (const SystemError&) {
      // Nothing there yet, or not ours to look at: the guard passes over what
      // it cannot see and checks what exists above it.
    }
    p = fm::deletingLastComponent(p);
    if (p.string() == "/") return;
  }
}

void refuseLink(const std::filesystem::path& location) {
  safeChain(location);
  fail(kLinkRefused + withoutTrailingSlashes(location.string()));
}

}  // namespace vostrel
