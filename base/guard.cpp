#include "base/guard.h"

#include "base/fs.h"

namespace vostrel {

bool exists(const std::filesystem::path& location) { return fm::fileExists(location); }

void safeChain(const std::filesystem::path& location) {
  if (fm::deepestLink(location)) fm::refuseLink(location);
}

}  // namespace vostrel
