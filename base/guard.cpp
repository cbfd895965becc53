#include "base/guard.h"

#include <string>

#include "base/error.h"
#include "base/fs.h"

namespace vostrel {

bool exists(const std::filesystem::path& location) { return fm::fileExists(location); }

void safeChain(const std::filesystem::path& location) {
  // Walk from the location up to the top, one component at a time, and look
  // at each component itself. A trailing "/" would make the system resolve a
  // final link, so it is dropped first.
  std::string text = location.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text == "/") return;
  std::filesystem::path p = text;
  for (;;) {
    if (p.empty()) return;
    try {
      if (fm::attributes(p).type == fm::FileType::symbolicLink) fail("路径包含符号链接，已停止：" + p.string());
    } catch (const SystemError&) {
      // Nothing there yet, or not ours to look at: the guard passes over what
      // it cannot see and checks what exists above it.
    }
    p = fm::deletingLastComponent(p);
    if (p.string() == "/") return;
  }
}

}  // namespace vostrel
