#include "base/guard.h"

#include <optional>

#include "base/fs.h"

namespace vostrel {

bool exists(const std::filesystem::path& location) { return fm::fileExists(location); }

void safeChain(const std::filesystem::path& location) {
  if (const std::optional<std::filesystem::path> link = fm::deepestLink(location)) fm::refuseLink(*link);
}

}  // namespace vostrel
